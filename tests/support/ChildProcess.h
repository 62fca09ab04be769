// SPDX-License-Identifier: MIT
#pragma once
// What the tests that start a real program share: its environment, its argument lists and the
// wait for its end.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

// This process's environment with each variable of Changes set to its value, or removed where it
// has none, as NAME=VALUE lines.
inline std::vector<std::string> ChildEnvironment(const std::map<std::string, std::optional<std::string>>& Changes) {
    std::vector<std::string> Lines;
    for (char** Entry = environ; *Entry != nullptr; ++Entry) {
        const std::string Text = *Entry;
        if (!Changes.contains(Text.substr(0, Text.find('=')))) Lines.push_back(Text);
    }
    for (const auto& [Name, Value] : Changes)
        if (Value) Lines.push_back(Name + "=" + *Value);
    return Lines;
}

// Texts as exec takes them: pointers into Texts, then a null.
inline std::vector<char*> ExecPointers(std::vector<std::string>& Texts) {
    std::vector<char*> Pointers;
    for (std::string& Text : Texts) Pointers.push_back(Text.data());
    Pointers.push_back(nullptr);
    return Pointers;
}

// The wait status of the child Pid once it has ended, with what it used in Usage when given;
// nothing while it still runs after Limit.
inline std::optional<int> WaitForChild(pid_t Pid, std::chrono::milliseconds Limit, rusage* Usage = nullptr) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    for (;;) {
        int Status = 0;
        if (wait4(Pid, &Status, WNOHANG, Usage) == Pid) return Status;
        if (std::chrono::steady_clock::now() >= Deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
