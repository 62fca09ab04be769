// SPDX-License-Identifier: MIT
#pragma once
// A thread started once that runs the tasks it is handed, one at a time: work shared every tick or
// frame costs a wake-up, not a thread's creation.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TWorkerThread {
public:
    TWorkerThread();
    // Lets the task in hand finish, then ends the thread.
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Hands Task to the thread; the task before it must have been waited for.
    void Start(std::function<void()> Task);
    // Returns once the task handed last is done, and throws what it threw.
    void Wait();

private:
    void Run(std::stop_token Stop);

    std::mutex FMutex;
    std::condition_variable_any FChanged;  // a task handed over, or the last one done
    std::function<void()> FTask;
    bool FBusy = false;
    std::exception_ptr FError;
    std::jthread FThread;  // last: it starts once the rest exists and is joined before any of it goes
};
