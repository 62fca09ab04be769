// SPDX-License-Identifier: MIT
#include "system/RaiseChannel.h"
#include "support/LocalSockets.h"
#include "support/TempFolder.h"
#include "support/TestUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Sets XDG_RUNTIME_DIR while it lives, and puts back what was there.
class TRuntimeFolderVariable {
public:
    explicit TRuntimeFolderVariable(const std::optional<std::string>& Value) {
        if (const char* Old = std::getenv("XDG_RUNTIME_DIR")) FOld = Old;
        Set(Value);
    }
    ~TRuntimeFolderVariable() { Set(FOld); }

private:
    static void Set(const std::optional<std::string>& Value) {
        if (Value)
            setenv("XDG_RUNTIME_DIR", Value->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    std::optional<std::string> FOld;
};

} // namespace

TEST(RaiseChannelTest, TheChannelLivesOnlyInARuntimeFolderOfTheUsersOwn) {
    const TTempFolder Runtime{"tumblewisp-runtime"};
    const std::string Folder = Runtime.Path();
    const TTestUser Other;
    struct TCase {
        const char* Name;
        std::optional<std::string> Variable;
        std::function<void()> Prepare;
        std::optional<std::string> Expected;
    };
    const TCase Cases[] = {
        {"the user's own folder", Folder, [] {}, Folder + "/Tumblewisp.socket"},
        {"no folder named", std::nullopt, [] {}, std::nullopt},
        {"a relative name", "run", [] {}, std::nullopt},
        {"a folder that is not there", Folder + "/missing", [] {}, std::nullopt},
        {"a file", Folder + "/file", [&] { std::ofstream(Folder + "/file") << "x"; }, std::nullopt},
        {"a folder others may write", Folder + "/shared", [&] {
             fs::create_directory(Folder + "/shared");
             chmod((Folder + "/shared").c_str(), 01777);
         }, std::nullopt},
        {"a folder of another user", Folder + "/other", [&] {
             fs::create_directory(Folder + "/other");
             ASSERT_EQ(chown((Folder + "/other").c_str(), Other.Uid(), Other.Gid()), 0);
         }, std::nullopt},
    };
    for (const TCase& Case : Cases) {
        if (!Other.Exists() && std::string(Case.Name) == "a folder of another user") continue;
        Case.Prepare();
        const TRuntimeFolderVariable Variable(Case.Variable);
        EXPECT_EQ(RaiseChannelName("Tumblewisp"), Case.Expected) << Case.Name;
    }
}

// Whatever holds the channel's name, the request goes out without waiting, and only to a listener
// of this user.
TEST(RaiseChannelTest, TheRequestGoesOnlyToAListenerOfThisUser) {
    const TTempFolder Runtime{"tumblewisp-runtime"};
    const std::string Name = Runtime.Path() + "/Tumblewisp.socket";
    const TTestUser Other;
    // What sits at the name: a listener to look into afterwards, and a connection it holds.
    struct THeld {
        TSocket Listener;
        TSocket Waiting;
    };
    struct TCase {
        const char* Name;
        std::function<THeld()> Make;
        bool Sent;
        std::string Received;
    };
    const auto Listening = [&](int Backlog) {
        THeld Held{BoundSocket(Name), TSocket()};
        listen(Held.Listener.Handle(), Backlog);
        return Held;
    };
    const TCase Cases[] = {
        {"nothing", [] { return THeld(); }, false, ""},
        {"a plain file", [&] { std::ofstream(Name) << RaiseRequest; return THeld(); }, false, ""},
        {"a folder", [&] { fs::create_directory(Name); return THeld(); }, false, ""},
        {"a socket left by an ended listener", [&] { BoundSocket(Name); return THeld(); }, false, ""},
        {"a socket that does not listen", [&] { return THeld{BoundSocket(Name), TSocket()}; }, false, ""},
        {"a datagram socket", [&] { return THeld{BoundSocket(Name, SOCK_DGRAM), TSocket()}; }, false, ""},
        {"a listener whose queue is full", [&] {
             THeld Held = Listening(0);
             Held.Waiting = ConnectTo(Name);
             return Held;
         }, false, ""},
        {"a listener of another user", [&] {
             THeld Held{BoundSocket(Name), TSocket()};
             EXPECT_TRUE(ListenAsUser(Held.Listener, Other.Uid(), Other.Gid(), 4));
             return Held;
         }, false, ""},
        {"a listener of this user", [&] { return Listening(4); }, true, RaiseRequest},
    };
    for (const TCase& Case : Cases) {
        if (!Other.Exists() && std::string(Case.Name) == "a listener of another user") continue;
        const THeld Held = Case.Make();
        EXPECT_EQ(SendRaiseRequest(Name), Case.Sent) << Case.Name;
        if (Held.Listener.Valid()) {
            EXPECT_EQ(ReceivedByNextConnection(Held.Listener), Case.Received) << Case.Name;
        }
        fs::remove_all(Name);
    }
}

TEST(RaiseChannelTest, ANameTooLongForASocketIsNoChannel) {
    EXPECT_FALSE(SendRaiseRequest("/tmp/" + std::string(200, 'x')));
}
