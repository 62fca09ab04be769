// SPDX-License-Identifier: MIT
#include "base/WorkerThread.h"

#include <algorithm>
#include <utility>

namespace {

// A wait spins this long before it sleeps: longer than a step's moves and depth sort at 2000
// balls, so that the next force pass finds the worker awake, where waking a sleeping processor
// of a virtual machine takes tens of microseconds each way.
constexpr std::chrono::microseconds SpinTime{200};

} // namespace

TWorkerThread::TWorkerThread() : FThread([this](std::stop_token Stop) { Run(Stop); }) {}

TWorkerThread::~TWorkerThread() = default;

TWorkerThread::TJob TWorkerThread::Post(int32_t PieceCount, std::function<void(int32_t)> DoPiece) {
    auto State = std::make_unique<TJobState>(TJobState{std::move(DoPiece), 0, PieceCount, 0, nullptr});
    {
        const std::lock_guard Lock(FMutex);
        FJobs.push_back(State.get());
        ++FChanges;
    }
    FChanged.notify_all();
    return TJob(*this, std::move(State));
}

void TWorkerThread::Share(int32_t PieceCount, std::function<void(int32_t)> DoPiece) {
    Post(PieceCount, std::move(DoPiece)).Finish();
}

TWorkerThread::TJob::TJob(TJob&& Other) noexcept : FWorker(Other.FWorker), FState(std::move(Other.FState)) {}

TWorkerThread::TJob::~TJob() {
    if (!FState) return;
    std::unique_lock Lock(FWorker->FMutex);
    FState->NextPiece = FState->EndPiece;
    FWorker->Withdraw(*FState, Lock);
}

void TWorkerThread::TJob::Finish() {
    const std::unique_ptr<TJobState> Job = std::move(FState);
    std::unique_lock Lock(FWorker->FMutex);
    while (Job->PiecesLeft()) FWorker->DoNextPiece(*Job, Lock, TEnd::Back);
    // Rather than wait for the worker's pieces, this thread does those of older jobs meanwhile; newer
    // ones are left to the worker, which has them to go on with once this job is done.
    const auto OlderPiecesLeft = [&] { return FWorker->NewestWithPiecesLeft(Job.get()); };
    while (Job->PiecesInHand > 0) {
        if (TJobState* Other = OlderPiecesLeft())
            FWorker->DoNextPiece(*Other, Lock, TEnd::Back);
        else
            FWorker->Await(Lock, {}, [&] { return Job->PiecesInHand == 0 || OlderPiecesLeft(); });
    }
    FWorker->Withdraw(*Job, Lock);
    if (Job->Error) std::rethrow_exception(Job->Error);
}

// Waits for the pieces of Job in the worker's hand, then takes the job off its list.
void TWorkerThread::Withdraw(TJobState& Job, std::unique_lock<std::mutex>& Lock) {
    Await(Lock, {}, [&Job] { return Job.PiecesInHand == 0; });
    FJobs.erase(std::find(FJobs.begin(), FJobs.end(), &Job));
}

void TWorkerThread::DoNextPiece(TJobState& Job, std::unique_lock<std::mutex>& Lock, TEnd End) {
    const int32_t Piece = End == TEnd::Front ? Job.NextPiece++ : --Job.EndPiece;
    ++Job.PiecesInHand;
    Lock.unlock();
    std::exception_ptr Error;
    try {
        Job.DoPiece(Piece);
    } catch (...) {
        Error = std::current_exception();
    }
    Lock.lock();
    if (Error && !Job.Error) Job.Error = Error;
    --Job.PiecesInHand;
    ++FChanges;
}

template <typename TReady>
bool TWorkerThread::Await(std::unique_lock<std::mutex>& Lock, std::stop_token Stop, TReady Ready) {
    const auto SpinEnd = std::chrono::steady_clock::now() + SpinTime;
    const auto Spinning = [&] { return !Stop.stop_requested() && std::chrono::steady_clock::now() < SpinEnd; };
    // Every change comes under the lock, so none is missed between the spin and the sleep.
    while (!Ready() && Spinning()) {
        const uint32_t Seen = FChanges.load(std::memory_order_relaxed);
        Lock.unlock();
        while (FChanges.load(std::memory_order_relaxed) == Seen && Spinning()) std::this_thread::yield();
        Lock.lock();
    }
    return FChanged.wait(Lock, Stop, Ready);
}

TWorkerThread::TJobState* TWorkerThread::NewestWithPiecesLeft(const TJobState* Before) const {
    const auto End = Before ? std::find(FJobs.begin(), FJobs.end(), Before) : FJobs.end();
    const auto Found = std::find_if(std::make_reverse_iterator(End), FJobs.rend(),
                                    [](const TJobState* Job) { return Job->PiecesLeft(); });
    return Found == FJobs.rend() ? nullptr : *Found;
}

void TWorkerThread::Run(std::stop_token Stop) {
    std::unique_lock Lock(FMutex);
    while (Await(Lock, Stop, [this] { return NewestWithPiecesLeft() != nullptr; })) {
        DoNextPiece(*NewestWithPiecesLeft(), Lock, TEnd::Front);
        FChanged.notify_all();
    }
}
