// SPDX-License-Identifier: MIT
#include "system/MemoryBudget.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include <malloc.h>
#include <sys/resource.h>

namespace {

constexpr int64_t KiB = 1024;
const char* const GroupRoot = "/sys/fs/cgroup";

std::string ReadText(const std::string& Path) {
    std::ifstream File(Path);
    std::ostringstream Text;
    Text << File.rdbuf();
    return Text.str();
}

// The count at the start of Text. No count of the kernel's is negative: a sign says nothing.
std::optional<int64_t> ParseNumber(std::string_view Text) {
    const size_t Start = Text.find_first_not_of(" \t");
    if (Start == std::string_view::npos) return std::nullopt;
    Text.remove_prefix(Start);
    uint64_t Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    if (Error != std::errc() || End == Text.data() || !std::in_range<int64_t>(Value)) return std::nullopt;
    return static_cast<int64_t>(Value);
}

// The rest of the first line that starts with Prefix.
std::optional<std::string_view> LineAfter(std::string_view Text, std::string_view Prefix) {
    for (size_t Line = 0; Line < Text.size();) {
        const size_t End = std::min(Text.find('\n', Line), Text.size());
        const std::string_view Row = Text.substr(Line, End - Line);
        if (Row.starts_with(Prefix)) return Row.substr(Prefix.size());
        Line = End + 1;
    }
    return std::nullopt;
}

// The number after Key at the start of a line ("Key: 123 kB" or "key 123").
std::optional<int64_t> FieldOf(std::string_view Text, std::string_view Key) {
    const std::optional<std::string_view> Rest = LineAfter(Text, Key);
    return Rest ? ParseNumber(*Rest) : std::nullopt;
}

std::optional<int64_t> KiBField(std::string_view Text, std::string_view Key) {
    const std::optional<int64_t> Value = FieldOf(Text, Key);
    if (!Value || *Value > std::numeric_limits<int64_t>::max() / KiB) return std::nullopt;
    return *Value * KiB;
}

// The address space the limit leaves, if one is set.
std::optional<int64_t> AddressSpaceLeft() {
    rlimit Limit{};
    if (getrlimit(RLIMIT_AS, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const std::optional<int64_t> Used = StatusAddressSpace(ReadText("/proc/self/status"));
    if (!Used) return std::nullopt;
    const int64_t Cap = static_cast<int64_t>(std::min<rlim_t>(Limit.rlim_cur, std::numeric_limits<int64_t>::max()));
    return Cap - *Used;
}

// A group's limit binds its members together with every group above it: the tightest counts.
std::optional<int64_t> GroupsLeft() {
    const std::string Cgroup = ReadText("/proc/self/cgroup");
    const std::optional<std::string_view> Path = UnifiedGroupPath(Cgroup);
    if (!Path) return std::nullopt;
    std::optional<int64_t> Least;
    for (std::string Group(*Path); !Group.empty(); Group.resize(Group.rfind('/'))) {
        const std::string Folder = GroupRoot + Group + "/";
        const std::optional<int64_t> Left = GroupMemoryLeft(ReadText(Folder + "memory.max"), ReadText(Folder + "memory.current"),
                                                            ReadText(Folder + "memory.stat"));
        if (Left && (!Least || *Left < *Least)) Least = Left;
    }
    return Least;
}

} // namespace

std::optional<int64_t> MeminfoAvailable(std::string_view Meminfo) {
    return KiBField(Meminfo, "MemAvailable:");
}

std::optional<int64_t> StatusAddressSpace(std::string_view Status) {
    return KiBField(Status, "VmSize:");
}

std::optional<int64_t> GroupMemoryLeft(std::string_view Max, std::string_view Current, std::string_view Stat) {
    const std::optional<int64_t> Limit = ParseNumber(Max);  // "max" means none
    const std::optional<int64_t> Used = ParseNumber(Current);
    if (!Limit || !Used) return std::nullopt;
    int64_t Left = *Limit - *Used;
    // A cache beyond what any count holds leaves the limit nothing to bind.
    if (__builtin_add_overflow(Left, FieldOf(Stat, "inactive_file ").value_or(0), &Left))
        return std::numeric_limits<int64_t>::max();
    return Left;
}

std::optional<std::string_view> UnifiedGroupPath(std::string_view Cgroup) {
    const std::optional<std::string_view> Path = LineAfter(Cgroup, "0::");
    return Path && Path->starts_with('/') ? Path : std::nullopt;
}

int64_t AvailableMemory() {
    int64_t Least = MeminfoAvailable(ReadText("/proc/meminfo")).value_or(std::numeric_limits<int64_t>::max());
    for (const std::optional<int64_t> Left : {AddressSpaceLeft(), GroupsLeft()})
        if (Left) Least = std::min(Least, *Left);
    return Least;
}

void UseOneHeap() {
    mallopt(M_ARENA_MAX, 1);
}

void ReleaseFreeMemory() {
    malloc_trim(0);
}
