// SPDX-License-Identifier: MIT
#include "base/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <chrono>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls Condition until it holds or a generous time limit passes.
template <typename TCondition>
bool Eventually(TCondition Condition) {
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > Deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(WorkerThread, SharesEveryPieceOnceWithOneThreadOfItsOwn) {
    TWorkerThread Worker;
    std::mutex Lock;
    std::set<std::thread::id> Runners;
    for (int Job = 0; Job < 50; ++Job) {
        std::vector<int> TimesDone(64, 0);
        Worker.Share(64, [&](int32_t Piece) {
            std::this_thread::sleep_for(50us);  // long enough for the worker to take some
            const std::lock_guard Guard(Lock);
            ++TimesDone[static_cast<size_t>(Piece)];
            Runners.insert(std::this_thread::get_id());
        });
        for (const int Times : TimesDone) ASSERT_EQ(Times, 1) << "job " << Job;
    }
    EXPECT_EQ(Runners.size(), 2u) << "the worker took no piece, or a thread was made per job";
    EXPECT_EQ(Runners.count(std::this_thread::get_id()), 1u);
}

TEST(WorkerThread, FinishThrowsWhatAPieceThrewAndTheNextJobRuns) {
    TWorkerThread Worker;
    EXPECT_THROW(
        {
            try {
                Worker.Share(8, [](int32_t Piece) {
                    if (Piece == 5) throw std::runtime_error("paint failed");
                });
            } catch (const std::runtime_error& Error) {
                EXPECT_STREQ(Error.what(), "paint failed");
                throw;
            }
        },
        std::runtime_error);
    std::atomic<int> Done = 0;
    EXPECT_NO_THROW(Worker.Share(8, [&](int32_t) { ++Done; }));
    EXPECT_EQ(Done, 8);
}

// A world's halves stay on their threads from phase to phase, and with them the balls in each
// thread's cache: the worker takes the first piece of a job and the poster the last.
TEST(WorkerThread, TheWorkerTakesTheFirstPieceAndThePosterTheLast) {
    TWorkerThread Worker;
    std::atomic<bool> FirstStarted = false;
    std::thread::id RanOn[2];
    Worker.Share(2, [&](int32_t Piece) {
        RanOn[Piece] = std::this_thread::get_id();
        if (Piece == 0) FirstStarted = true;
        if (Piece == 1) ASSERT_TRUE(Eventually([&] { return FirstStarted.load(); }));
    });
    EXPECT_NE(RanOn[0], std::this_thread::get_id());
    EXPECT_EQ(RanOn[1], std::this_thread::get_id());
}

// The force pass posted while the worker paints must not wait for the whole paint.
TEST(WorkerThread, TakesThePiecesOfTheNewestJobFirst) {
    TWorkerThread Worker;
    std::mutex Lock;
    std::vector<std::pair<char, int32_t>> OnWorker;
    std::atomic<bool> OldStarted = false;
    std::atomic<bool> NewPosted = false;
    const auto Record = [&](char Job, int32_t Piece) {
        const std::lock_guard Guard(Lock);
        OnWorker.emplace_back(Job, Piece);
    };
    TWorkerThread::TJob Old = Worker.Post(3, [&](int32_t Piece) {
        Record('o', Piece);
        OldStarted = true;
        if (Piece == 0) {
            ASSERT_TRUE(Eventually([&] { return NewPosted.load(); }));
        }
    });
    ASSERT_TRUE(Eventually([&] { return OldStarted.load(); }));
    TWorkerThread::TJob New = Worker.Post(2, [&](int32_t Piece) { Record('n', Piece); });
    NewPosted = true;
    ASSERT_TRUE(Eventually([&] {
        const std::lock_guard Guard(Lock);
        return OnWorker.size() == 5;
    }));
    New.Finish();
    Old.Finish();
    const std::vector<std::pair<char, int32_t>> Expected = {{'o', 0}, {'n', 0}, {'n', 1}, {'o', 1}, {'o', 2}};
    EXPECT_EQ(OnWorker, Expected);
}

// The tick waiting for the worker's half of the force pass paints a band of the frame before
// meanwhile; the bands of a newer frame are left to the worker.
TEST(WorkerThread, WhileTheWorkerHoldsAPieceTheFinisherDoesOlderJobs) {
    TWorkerThread Worker;
    const std::thread::id Finisher = std::this_thread::get_id();
    std::atomic<bool> Release = false;
    std::atomic<bool> BlockerInHand = false;
    std::atomic<int> OlderDone = 0;
    TWorkerThread::TJob Blocker = Worker.Post(1, [&](int32_t) {
        BlockerInHand = true;
        ASSERT_TRUE(Eventually([&] { return Release.load(); }));
    });
    ASSERT_TRUE(Eventually([&] { return BlockerInHand.load(); }));
    TWorkerThread::TJob Older = Worker.Post(4, [&](int32_t) {
        EXPECT_EQ(std::this_thread::get_id(), Finisher);
        ++OlderDone;
    });
    std::atomic<bool> HeldInHand = false;
    TWorkerThread::TJob Held = Worker.Post(1, [&](int32_t) {
        HeldInHand = true;
        ASSERT_TRUE(Eventually([&] { return OlderDone == 4; }));
    });
    Release = true;
    ASSERT_TRUE(Eventually([&] { return HeldInHand.load(); }));
    Held.Finish();
    EXPECT_EQ(OlderDone, 4);
    Older.Finish();
    Blocker.Finish();
}

// A job given up (an error on the posting thread) may take what its pieces use with it.
TEST(WorkerThread, AJobGoneRunsNoMorePieces) {
    TWorkerThread Worker;
    std::atomic<bool> Gone = false;
    std::atomic<int> RanAfterGoing = 0;
    std::atomic<int> Started = 0;
    {
        TWorkerThread::TJob Job = Worker.Post(1000, [&](int32_t) {
            ++Started;
            std::this_thread::sleep_for(100us);
            if (Gone) ++RanAfterGoing;
        });
        ASSERT_TRUE(Eventually([&] { return Started > 0; }));
    }
    Gone = true;
    Worker.Share(2, [](int32_t) {});
    EXPECT_EQ(RanAfterGoing, 0);
    EXPECT_LT(Started, 1000);
}

} // namespace
