// SPDX-License-Identifier: MIT
#include "base/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(WorkerThread, RunsEveryTaskInTurnOnOneThreadOfItsOwn) {
    TWorkerThread Worker;
    std::vector<std::thread::id> Runners;
    std::vector<int> Order;
    for (int Task = 0; Task < 50; ++Task) {
        Worker.Start([&, Task] {
            Runners.push_back(std::this_thread::get_id());
            Order.push_back(Task);
        });
        Worker.Wait();
    }
    ASSERT_EQ(Order.size(), 50u);
    for (int Task = 0; Task < 50; ++Task) EXPECT_EQ(Order[static_cast<size_t>(Task)], Task);
    EXPECT_NE(Runners.front(), std::this_thread::get_id());
    for (const std::thread::id Runner : Runners) EXPECT_EQ(Runner, Runners.front()) << "a thread made per task";
}

TEST(WorkerThread, WaitThrowsWhatTheTaskThrewAndTheNextTaskRuns) {
    TWorkerThread Worker;
    Worker.Start([] { throw std::runtime_error("paint failed"); });
    EXPECT_THROW(
        {
            try {
                Worker.Wait();
            } catch (const std::runtime_error& Error) {
                EXPECT_STREQ(Error.what(), "paint failed");
                throw;
            }
        },
        std::runtime_error);
    bool Ran = false;
    Worker.Start([&] { Ran = true; });
    EXPECT_NO_THROW(Worker.Wait());
    EXPECT_TRUE(Ran);
}

// The caller's data that a task uses may go right after the worker: the task in hand ends first.
TEST(WorkerThread, ATaskHandedOverRunsToItsEndBeforeTheWorkerGoes) {
    for (int Round = 0; Round < 100; ++Round) {
        std::atomic<bool> Done = false;
        {
            TWorkerThread Worker;
            Worker.Start([&] { Done = true; });
        }
        ASSERT_TRUE(Done) << "round " << Round;
    }
}

} // namespace
