// SPDX-License-Identifier: MIT
#include "base/WorkerThread.h"

#include <utility>

TWorkerThread::TWorkerThread() : FThread([this](std::stop_token Stop) { Run(Stop); }) {}

TWorkerThread::~TWorkerThread() = default;

void TWorkerThread::Start(std::function<void()> Task) {
    {
        const std::lock_guard Lock(FMutex);
        FTask = std::move(Task);
        FBusy = true;
    }
    FChanged.notify_all();
}

void TWorkerThread::Wait() {
    std::unique_lock Lock(FMutex);
    FChanged.wait(Lock, [this] { return !FBusy; });
    if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
}

void TWorkerThread::Run(std::stop_token Stop) {
    std::unique_lock Lock(FMutex);
    // A stop request ends the loop only between tasks: a task handed over is always run.
    while (FChanged.wait(Lock, Stop, [this] { return FBusy; })) {
        std::function<void()> Task = std::move(FTask);
        Lock.unlock();
        std::exception_ptr Error;
        try {
            Task();
        } catch (...) {
            Error = std::current_exception();
        }
        Task = nullptr;  // what the task holds goes on this thread, before the waiter goes on
        Lock.lock();
        FError = Error;
        FBusy = false;
        FChanged.notify_all();
    }
}
