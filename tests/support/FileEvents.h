// SPDX-License-Identifier: MIT
#pragma once
// Counts what happens to a file of one name, as its folder sees it: opens, or replacements (a file
// created under the name or renamed to it). The folder reports each before the call that does it
// returns.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

// inotify's events that replace a file.
constexpr uint32_t FileReplaced = IN_CREATE | IN_MOVED_TO;

class TFileEvents {
public:
    TFileEvents(const std::string& Folder, std::string Name, uint32_t Events)
        : FWatch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), FName(std::move(Name)) {
        inotify_add_watch(FWatch, Folder.c_str(), Events);
    }
    ~TFileEvents() { close(FWatch); }
    TFileEvents(const TFileEvents&) = delete;
    TFileEvents& operator=(const TFileEvents&) = delete;

    // The events so far, after waiting up to Wait for more.
    int Count(std::chrono::milliseconds Wait = std::chrono::milliseconds(0)) {
        pollfd Ready{FWatch, POLLIN, 0};
        if (poll(&Ready, 1, static_cast<int>(Wait.count())) <= 0) return FCount;
        alignas(inotify_event) char Events[4096];
        ssize_t Length;
        while ((Length = read(FWatch, Events, sizeof Events)) > 0)
            for (ssize_t At = 0; At < Length;) {
                const auto* Event = reinterpret_cast<const inotify_event*>(Events + At);
                if (Event->len && std::string(Event->name) == FName) ++FCount;
                At += static_cast<ssize_t>(sizeof(inotify_event) + Event->len);
            }
        return FCount;
    }

private:
    int FWatch;
    std::string FName;
    int FCount = 0;
};
