// SPDX-License-Identifier: MIT
#pragma once
// How much more memory this process may take before the system refuses it or ends the process.

#include <cstdint>
#include <optional>
#include <string_view>

// The smallest of what the system reports available, what the address-space limit leaves and
// what the control group's memory limits leave, in bytes.
int64_t AvailableMemory();

// Makes every thread allocate from the one heap, which grows only as it is used: a heap per thread
// reserves its whole size at once, and memory taken inside that reserve goes unseen by the count
// of address space above. Called before any thread starts.
void UseOneHeap();

// Hands memory freed inside the heap back to the system, so a freed recording no longer counts
// as the process's.
void ReleaseFreeMemory();

// The pieces, each read from the text of its file; empty where the text does not say.
// "MemAvailable:" of /proc/meminfo.
std::optional<int64_t> MeminfoAvailable(std::string_view Meminfo);
// "VmSize:" of /proc/self/status, the address space in use.
std::optional<int64_t> StatusAddressSpace(std::string_view Status);
// What a control group's memory.max leaves above memory.current, counting the page cache its
// memory.stat calls inactive_file as free: the kernel drops that before it refuses memory.
std::optional<int64_t> GroupMemoryLeft(std::string_view Max, std::string_view Current, std::string_view Stat);
// The group path of the unified hierarchy in /proc/self/cgroup ("0::/a/b" gives "/a/b").
std::optional<std::string_view> UnifiedGroupPath(std::string_view Cgroup);
