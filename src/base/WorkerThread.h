// SPDX-License-Identifier: MIT
#pragma once
// A second thread started once that shares jobs with the thread that posts them: work shared every
// tick or frame costs a wake-up, not a thread's creation.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TWorkerThread {
    struct TJobState;

public:
    // A job of pieces that may be done in any order, each by either thread.
    class TJob {
    public:
        TJob(TJob&& Other) noexcept;
        TJob& operator=(TJob&&) = delete;
        // Unfinished, the pieces nobody has taken are dropped and those in hand run to their end.
        ~TJob();
        // Does the pieces nobody has taken on this thread, waits for those the worker has, and
        // throws what the first failing piece threw.
        void Finish();

    private:
        friend TWorkerThread;
        TJob(TWorkerThread& Worker, std::unique_ptr<TJobState> State) : FWorker(&Worker), FState(std::move(State)) {}
        TWorkerThread* FWorker;
        std::unique_ptr<TJobState> FState;  // null once finished
    };

    TWorkerThread();
    // The jobs posted must be finished or gone first; the piece in hand runs to its end.
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Hands over a job of PieceCount pieces, DoPiece(0) to DoPiece(PieceCount - 1). The worker
    // takes its pieces in order as soon as it is free, those of the newest job first, so a job
    // posted while an older one is under way is not held up behind it; the poster, finishing,
    // takes them from the last one back.
    [[nodiscard]] TJob Post(int32_t PieceCount, std::function<void(int32_t Piece)> DoPiece);
    // Post and Finish: both threads do the job, and it is done when this returns.
    void Share(int32_t PieceCount, std::function<void(int32_t Piece)> DoPiece);

private:
    struct TJobState {
        std::function<void(int32_t)> DoPiece;
        int32_t NextPiece;  // the pieces nobody has taken: NextPiece to EndPiece - 1
        int32_t EndPiece;
        bool PiecesLeft() const { return NextPiece < EndPiece; }
        int32_t PiecesInHand = 0;
        std::exception_ptr Error;
    };

    void Run(std::stop_token Stop);
    // The newest job with pieces nobody has taken, of those posted before Before if given.
    TJobState* NewestWithPiecesLeft(const TJobState* Before = nullptr) const;
    // The worker takes a job's pieces from the front and the poster from the back, so a job of two
    // halves gives each thread the same half every time, and the data it left in its cache.
    enum class TEnd { Front, Back };
    // Takes the next piece of Job from End and does it with the lock let go meanwhile.
    void DoNextPiece(TJobState& Job, std::unique_lock<std::mutex>& Lock, TEnd End);
    void Withdraw(TJobState& Job, std::unique_lock<std::mutex>& Lock);
    // Waits, with Lock held on return, until Ready holds or Stop is requested; returns Ready().
    template <typename TReady>
    bool Await(std::unique_lock<std::mutex>& Lock, std::stop_token Stop, TReady Ready);

    std::mutex FMutex;
    std::condition_variable_any FChanged;  // a job posted, or a piece done
    std::atomic<uint32_t> FChanges = 0;    // bumped under FMutex with each of those, for waits that spin
    std::vector<TJobState*> FJobs;  // posted and not yet finished, oldest first
    std::jthread FThread;  // last: it starts once the rest exists and is joined before any of it goes
};
