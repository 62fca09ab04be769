// SPDX-License-Identifier: MIT
#pragma once
// An X server of the test's own, on a display number the server picks itself, so that tests
// running side by side never meet; the test can take it away.

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class TPrivateServer {
public:
    // Options go to Xvfb, such as {"-screen", "0", "7680x4320x24"}. Name() is empty when it did
    // not start.
    explicit TPrivateServer(const std::vector<std::string>& Options = {}) {
        int Ready[2];
        if (pipe(Ready) != 0) return;
        std::vector<std::string> Texts{"Xvfb", "-displayfd", std::to_string(Ready[1]), "-nolisten", "tcp"};
        Texts.insert(Texts.end(), Options.begin(), Options.end());
        std::vector<char*> Argv;
        for (std::string& Text : Texts) Argv.push_back(Text.data());
        Argv.push_back(nullptr);
        if (posix_spawnp(&FPid, "Xvfb", nullptr, nullptr, Argv.data(), environ) != 0) FPid = -1;
        close(Ready[1]);
        char Number[16] = {};
        if (FPid > 0 && read(Ready[0], Number, sizeof Number - 1) > 0) FDisplay = ":" + std::string(Number, std::strcspn(Number, "\n"));
        close(Ready[0]);
    }
    ~TPrivateServer() { Stop(); }
    TPrivateServer(const TPrivateServer&) = delete;
    TPrivateServer& operator=(const TPrivateServer&) = delete;

    // DISPLAY's value once the server is ready.
    const std::string& Name() const { return FDisplay; }
    void Stop() {
        if (FPid <= 0) return;
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
    std::string FDisplay;
};
