// SPDX-License-Identifier: MIT
#include "system/MemoryBudget.h"

#include "support/Sanitizers.h"
#include "support/Files.h"
#include "support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A signed type, so that a difference of two readings, such as memory in use now less memory in
// use at the start, may fall below zero and still compare correctly.
constexpr int64_t MiB = 1024 * 1024;

TEST(MemoryBudgetTest, ReadsTheFieldsOfTheSystemFiles) {
    // MemFree and MemAvailable hold different numbers, so a reader that took the wrong field would
    // give 1000 * 1024 and fail. The system's kB is 1024 bytes.
    const char* const Meminfo = "MemTotal:       16318412 kB\nMemFree:         1000 kB\nMemAvailable:   12000 kB\n";
    EXPECT_EQ(MeminfoAvailable(Meminfo), 12000 * 1024);
    EXPECT_EQ(MeminfoAvailable("MemTotal: 1 kB\n"), std::nullopt);
    EXPECT_EQ(MeminfoAvailable("MemAvailable: lots\n"), std::nullopt);

    // VmPeak stands before VmSize with a larger number: the peak must not be taken for the present
    // size.
    const char* const Status = "Name:\ttumblewisp\nVmPeak:\t  900 kB\nVmSize:\t  812 kB\nVmRSS:\t 20 kB\n";
    EXPECT_EQ(StatusAddressSpace(Status), 812 * 1024);
    // The number itself fits in 63 bits; only the step to bytes overflows, as 99999999999999999 *
    // 1024 is about 1.0e20 against a largest int64_t of about 9.2e18.
    EXPECT_EQ(StatusAddressSpace("VmSize:\t99999999999999999 kB\n"), std::nullopt);  // past 63 bits in bytes
    // No count of the kernel's is negative: such a number says nothing.
    EXPECT_EQ(MeminfoAvailable("MemAvailable: -9223372036854775807 kB\n"), std::nullopt);
    EXPECT_EQ(StatusAddressSpace("VmSize:\t-1 kB\n"), std::nullopt);
}

struct TGroupCase {
    const char* Name;
    const char* Max;
    const char* Current;
    const char* Stat;
    // No value means that no limit can be told, which differs from a negative number: that one
    // says how far the group is over its limit.
    std::optional<int64_t> Left;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const TGroupCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class GroupMemoryLeftTest : public testing::TestWithParam<TGroupCase> {};

// The result is limit - use + inactive_file. CacheCountsAsFree gives 100000 - 90000 + 20000 =
// 30000, so active_file adds nothing. A negative cache is ignored (100 - 10 = 90), and a sum
// beyond the type stays at INT64_MAX instead of wrapping.
TEST_P(GroupMemoryLeftTest, LimitLessUseWithReclaimableCacheFree) {
    const TGroupCase& Case = GetParam();
    EXPECT_EQ(GroupMemoryLeft(Case.Max, Case.Current, Case.Stat), Case.Left);
}

INSTANTIATE_TEST_SUITE_P(Groups, GroupMemoryLeftTest,
    testing::Values(
        TGroupCase{"NoLimit", "max\n", "5000\n", "", std::nullopt},
        TGroupCase{"NoFiles", "", "", "", std::nullopt},
        TGroupCase{"Limited", "100000\n", "40000\n", "anon 30000\nfile 10000\n", 60000},
        TGroupCase{"CacheCountsAsFree", "100000\n", "90000\n", "active_file 7000\ninactive_file 20000\n", 30000},
        TGroupCase{"AlreadyOver", "100000\n", "100500\n", "", -500},
        TGroupCase{"NegativeLimit", "-9223372036854775808\n", "1\n", "", std::nullopt},
        TGroupCase{"NegativeUse", "100\n", "-9223372036854775807\n", "", std::nullopt},
        TGroupCase{"NegativeCache", "100\n", "10\n", "inactive_file -9223372036854775807\n", 90},
        TGroupCase{"CacheBeyondAnyLimit", "9223372036854775807\n", "0\n", "inactive_file 9223372036854775807\n",
                   INT64_MAX}),
    [](const testing::TestParamInfo<TGroupCase>& Info) { return std::string(Info.param.Name); });

// Only the line that begins with "0::" names the unified group. Lines of numbered hierarchies are
// passed over, and without a "0::" line there is no path.
TEST(MemoryBudgetTest, FindsTheUnifiedGroupPath) {
    EXPECT_EQ(UnifiedGroupPath("0::/user.slice/session-2.scope\n"), "/user.slice/session-2.scope");
    EXPECT_EQ(UnifiedGroupPath("12:memory:/old\n0::/\n"), "/");
    EXPECT_EQ(UnifiedGroupPath("12:memory:/old\n"), std::nullopt);
}

// Under an address-space limit the budget is what the limit leaves: allocating it nearly all
// succeeds, and the budget shrinks by what was taken.
TEST(MemoryBudgetTest, AddressSpaceLimitBoundsTheBudget) {
    // The limit is set in a child, as it would otherwise bind every later test in this process. A
    // failed expectation in the child would not reach the parent's results, so the child answers
    // with exit codes.
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        const int64_t Before = AvailableMemory();
        const int64_t Used = StatusAddressSpace(FileContents("/proc/self/status")).value_or(0);
        // Only the soft limit is lowered. With 200 MiB of address space in use it becomes 264 MiB,
        // which leaves 64 MiB.
        const rlimit Limit{static_cast<rlim_t>(Used + 64 * MiB), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &Limit) != 0) _exit(10);
        const int64_t Budget = AvailableMemory();
        // The process may map a little more between reading its size and asking for the budget, so
        // up to 4 MiB may be missing, but there can never be more than the limit leaves.
        if (Budget > 64 * MiB || Budget < 60 * MiB) _exit(11);
        if (Before < Budget) _exit(12);
        // Mapped directly: a heap might serve it from room it already holds.
        const size_t Taken = static_cast<size_t>(Budget - 4 * MiB);
        // With a budget of 63 MiB this maps 59 MiB and leaves 4, below the 5 MiB checked next. The
        // pages are not touched: address space is what the limit counts.
        void* Block = mmap(nullptr, Taken, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (Block == MAP_FAILED) _exit(14);
        if (AvailableMemory() > 5 * MiB) _exit(13);
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // program, which would otherwise run or appear twice.
        _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    // The exit code means something only after a normal exit; a child ended by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "10: no limit set, 11: budget not the limit's, 12: budget grew, "
                                         "13: budget kept the block, 14: allocation failed";
}

// Small blocks freed under one that stays: the heap cannot shrink from the top, yet the freed
// pages go back to the system.
TEST(MemoryBudgetTest, FreedHeapMemoryGoesBackToTheSystem) {
    if (UnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
    // Memory already free in the heap is given back first, so that it does not count in Start and
    // hide pages kept later.
    ReleaseFreeMemory();
    const int64_t Start = ResidentBytes();
    std::vector<std::unique_ptr<char[]>> Blocks;
    // 4000 blocks of 16 KiB are 62.5 MiB, far above the 8 MiB allowed to remain at the end. Blocks
    // this small come from the heap and not from mappings of their own, which would go back to the
    // system as soon as they are freed.
    for (int I = 0; I < 4000; ++I) {
        Blocks.push_back(std::make_unique<char[]>(16 * 1024));
        std::fill_n(Blocks.back().get(), 16 * 1024, 'x');
    }
    auto Pin = std::make_unique<char[]>(1024);
    Blocks.clear();
    ReleaseFreeMemory();
    EXPECT_LT(ResidentBytes() - Start, 8 * MiB);
}

} // namespace
