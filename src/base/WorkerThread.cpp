// SPDX-License-Identifier: MIT
#include "base/WorkerThread.h"

#include <algorithm>
#include <utility>

TWorkerThread::TWorkerThread() : FThread([this](std::stop_token Stop) { Run(Stop); }) {}

TWorkerThread::~TWorkerThread() = default;

TWorkerThread::TJob TWorkerThread::Post(int32_t PieceCount, std::function<void(int32_t)> DoPiece) {
    auto State = std::make_unique<TJobState>(TJobState{std::move(DoPiece), PieceCount, 0, 0, nullptr});
    {
        const std::lock_guard Lock(FMutex);
        FJobs.push_back(State.get());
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
    FState->NextPiece = FState->PieceCount;
    FWorker->Withdraw(*FState, Lock);
}

void TWorkerThread::TJob::Finish() {
    const std::unique_ptr<TJobState> Job = std::move(FState);
    std::unique_lock Lock(FWorker->FMutex);
    while (Job->NextPiece < Job->PieceCount) FWorker->DoNextPiece(*Job, Lock);
    // Rather than wait for the worker's pieces, this thread does those of older jobs meanwhile; newer
    // ones are left to the worker, which has them to go on with once this job is done.
    while (Job->PiecesInHand > 0) {
        if (TJobState* Other = FWorker->NewestWithPiecesLeft(Job.get()))
            FWorker->DoNextPiece(*Other, Lock);
        else
            FWorker->FChanged.wait(Lock);
    }
    FWorker->Withdraw(*Job, Lock);
    if (Job->Error) std::rethrow_exception(Job->Error);
}

// Waits for the pieces of Job in the worker's hand, then takes the job off its list.
void TWorkerThread::Withdraw(TJobState& Job, std::unique_lock<std::mutex>& Lock) {
    FChanged.wait(Lock, [&Job] { return Job.PiecesInHand == 0; });
    FJobs.erase(std::find(FJobs.begin(), FJobs.end(), &Job));
}

void TWorkerThread::DoNextPiece(TJobState& Job, std::unique_lock<std::mutex>& Lock) {
    const int32_t Piece = Job.NextPiece++;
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
}

TWorkerThread::TJobState* TWorkerThread::NewestWithPiecesLeft(const TJobState* Before) const {
    const auto End = Before ? std::find(FJobs.begin(), FJobs.end(), Before) : FJobs.end();
    const auto Found = std::find_if(std::make_reverse_iterator(End), FJobs.rend(),
                                    [](const TJobState* Job) { return Job->NextPiece < Job->PieceCount; });
    return Found == FJobs.rend() ? nullptr : *Found;
}

void TWorkerThread::Run(std::stop_token Stop) {
    std::unique_lock Lock(FMutex);
    while (FChanged.wait(Lock, Stop, [this] { return NewestWithPiecesLeft() != nullptr; })) {
        DoNextPiece(*NewestWithPiecesLeft(), Lock);
        FChanged.notify_all();
    }
}
