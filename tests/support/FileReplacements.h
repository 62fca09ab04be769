// SPDX-License-Identifier: MIT
#pragma once
// Counts the times a file is replaced, as its folder sees it: a file created under its name or
// renamed to it. The folder reports each before the call that does it returns.

#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

class TFileReplacements {
public:
    TFileReplacements(const std::string& Folder, std::string Name)
        : FWatch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), FName(std::move(Name)) {
        inotify_add_watch(FWatch, Folder.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~TFileReplacements() { close(FWatch); }
    TFileReplacements(const TFileReplacements&) = delete;
    TFileReplacements& operator=(const TFileReplacements&) = delete;

    // The replacements so far.
    int Count() {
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
