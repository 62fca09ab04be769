// SPDX-License-Identifier: MIT
#include "system/RaiseChannel.h"
#include "support/LocalSockets.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"
#include "support/TestUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The fallback runtime folder's name for this user in the temporary folder Temporary.
std::string FallbackFolderIn(const std::string& Temporary) {
    // canonical resolves links and throws for a folder that does not exist, so Temporary has to be
    // there first. The name is that of the effective user.
    return fs::canonical(Temporary).string() + "/runtime-" + getpwuid(geteuid())->pw_name;
}

// The kind and mode of what Name holds itself, a link too.
mode_t ModeOf(const std::string& Name) {
    // Zeroed first: when lstat fails because nothing is there, the result is 0, which equals none
    // of the modes the tests expect.
    struct stat Info {};
    lstat(Name.c_str(), &Info);
    return Info.st_mode;
}

} // namespace

// A runtime folder named that is not the user's own counts as none, as Qt counts it: the channel
// goes to the private folder in the temporary folder then.
TEST(RaiseChannelTest, TheChannelLivesInTheNamedRuntimeFolderOnlyWhenItIsTheUsersOwn) {
    const TTempFolder Runtime{"tumblewisp-runtime"};
    const std::string Folder = Runtime.Path();
    // The fallback is steered into the test's own folder, so no case touches the real temporary
    // folder.
    const TScopedVariable Temporary("TMPDIR", Folder);
    const std::string Fallback = FallbackFolderIn(Folder) + "/Tumblewisp.socket";
    const TTestUser Other;
    struct TCase {
        const char* Name;
        std::optional<std::string> Variable;
        // Puts in place what the variable names, just before the channel's name is asked for.
        std::function<void()> Prepare;
        std::string Expected;
    };
    const TCase Cases[] = {
        {"the user's own folder", Folder, [] {}, Folder + "/Tumblewisp.socket"},
        {"no folder named", std::nullopt, [] {}, Fallback},
        {"an empty name", "", [] {}, Fallback},
        {"a relative name", "run", [] {}, Fallback},
        {"a folder that is not there", Folder + "/missing", [] {}, Fallback},
        {"a file", Folder + "/file", [&] { std::ofstream(Folder + "/file") << "x"; }, Fallback},
        {"a folder others may write", Folder + "/shared", [&] {
             fs::create_directory(Folder + "/shared");
             // The mode is set in a step of its own, since the umask trims the mode of a newly
             // made folder.
             chmod((Folder + "/shared").c_str(), 01777);
         }, Fallback},
        {"a folder of another user", Folder + "/other", [&] {
             fs::create_directory(Folder + "/other");
             // A failed ASSERT leaves only this lambda, not the test: the failure is recorded and
             // the loop goes on.
             ASSERT_EQ(chown((Folder + "/other").c_str(), Other.Uid(), Other.Gid()), 0);
         }, Fallback},
    };
    for (const TCase& Case : Cases) {
        // Giving a folder away needs a second user; where none could be had, this one case is left
        // out and the others still run.
        if (!Other.Exists() && std::string(Case.Name) == "a folder of another user") continue;
        Case.Prepare();
        const TScopedVariable Variable("XDG_RUNTIME_DIR", Case.Variable);
        EXPECT_EQ(RaiseChannelName("Tumblewisp"), Case.Expected) << Case.Name;
    }
    EXPECT_FALSE(fs::exists(Folder + "/missing")) << "a named folder was made";
}

// Without a runtime folder named, the channel lives in runtime-USER of the temporary folder: made
// private when missing, and refused, untouched, when someone planted something else there.
TEST(RaiseChannelTest, TheFallbackFolderIsMadePrivateAndAPlantedOneIsRefused) {
    const TTestUser Other;
    // chmod follows the creation because the umask would take bits away, and the refused modes
    // have to be exact.
    const auto MakeFolder = [](const std::string& Name, mode_t Mode) {
        fs::create_directory(Name);
        chmod(Name.c_str(), Mode);
    };
    struct TCase {
        const char* Name;
        std::function<void(const std::string&)> Plant;
        bool Accepted;
        mode_t Mode;  // the kind and mode of what the name holds afterwards
    };
    // Accepted is a folder, not a link, that belongs to this user and has mode 0700. Even 0711,
    // where others may enter but not list, is refused.
    const TCase Cases[] = {
        {"nothing", [](const std::string&) {}, true, S_IFDIR | 0700},
        {"the user's private folder", [&](const std::string& Name) { MakeFolder(Name, 0700); }, true, S_IFDIR | 0700},
        {"a folder others may read", [&](const std::string& Name) { MakeFolder(Name, 0755); }, false, S_IFDIR | 0755},
        {"a folder others may enter", [&](const std::string& Name) { MakeFolder(Name, 0711); }, false, S_IFDIR | 0711},
        {"a folder everyone may write", [&](const std::string& Name) { MakeFolder(Name, 01777); }, false, S_IFDIR | 01777},
        {"a private folder of another user", [&](const std::string& Name) {
             MakeFolder(Name, 0700);
             ASSERT_EQ(chown(Name.c_str(), Other.Uid(), Other.Gid()), 0);
         }, false, S_IFDIR | 0700},
        {"a link to a private folder of the user's", [&](const std::string& Name) {
             // The target would be accepted if it were named directly, so the refusal is due to
             // the link alone. Linux reports links with mode 0777; finding that afterwards shows
             // that the link was not replaced by a folder.
             MakeFolder(Name + "-target", 0700);
             fs::create_directory_symlink(Name + "-target", Name);
         }, false, S_IFLNK | 0777},
        {"a file", [](const std::string& Name) {
             std::ofstream(Name) << "x";
             chmod(Name.c_str(), 0600);
         }, false, S_IFREG | 0600},
    };
    const TScopedVariable NoRuntimeFolder("XDG_RUNTIME_DIR", std::nullopt);
    for (const TCase& Case : Cases) {
        if (!Other.Exists() && std::string(Case.Name) == "a private folder of another user") continue;
        // A new temporary folder for each case: the fallback's name is free until Plant puts
        // something there.
        const TTempFolder Temporary{"tumblewisp-tmp"};
        const TScopedVariable TemporaryFolder("TMPDIR", Temporary.Path());
        const std::string Fallback = FallbackFolderIn(Temporary.Path());
        Case.Plant(Fallback);
        EXPECT_EQ(RaiseChannelName("Tumblewisp"),
                  Case.Accepted ? std::optional(Fallback + "/Tumblewisp.socket") : std::nullopt)
            << Case.Name;
        // Checked after the call, so it also shows that a refused folder was not tightened: one
        // planted with 0755 must still have 0755, not 0700.
        EXPECT_EQ(ModeOf(Fallback), Case.Mode) << Case.Name;
    }
}

// The temporary folder is TMPDIR with its links resolved, as Qt names it; one that is not there
// gives no channel.
TEST(RaiseChannelTest, TheFallbackFolderFollowsTheTemporaryFolder) {
    const TTempFolder Temporary{"tumblewisp-tmp"};
    const std::string Link = Temporary.Path() + "/link";
    fs::create_directory_symlink(Temporary.Path(), Link);
    const TScopedVariable NoRuntimeFolder("XDG_RUNTIME_DIR", std::nullopt);
    {
        // The link leads to the folder it lies in, and a slash is added. The expected name is
        // built from the resolved path, so neither the link nor the slash may show up in the
        // result.
        const TScopedVariable Linked("TMPDIR", Link + "/");
        EXPECT_EQ(RaiseChannelName("Tumblewisp"), FallbackFolderIn(Temporary.Path()) + "/Tumblewisp.socket");
    }
    const TScopedVariable Missing("TMPDIR", Temporary.Path() + "/missing");
    EXPECT_EQ(RaiseChannelName("Tumblewisp"), std::nullopt);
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
        // Kept open while the request is sent; it is what fills the queue of the listener that has
        // no room.
        TSocket Waiting;
    };
    struct TCase {
        const char* Name;
        std::function<THeld()> Make;
        bool Sent;
        std::string Received;
    };
    // Binds the name and listens on it as this user. No one accepts, so a connection waits in the
    // queue until ReceivedByNextConnection looks at it.
    const auto Listening = [&](int Backlog) {
        THeld Held{BoundSocket(Name), TSocket()};
        listen(Held.Listener.Handle(), Backlog);
        return Held;
    };
    // A socket's name stays in the file system after the socket is closed. The ended listener is
    // therefore a bound socket dropped at once: the name is there, but nobody answers.
    const TCase Cases[] = {
        {"nothing", [] { return THeld(); }, false, ""},
        {"a plain file", [&] { std::ofstream(Name) << RaiseRequest; return THeld(); }, false, ""},
        {"a folder", [&] { fs::create_directory(Name); return THeld(); }, false, ""},
        {"a socket left by an ended listener", [&] { BoundSocket(Name); return THeld(); }, false, ""},
        {"a socket that does not listen", [&] { return THeld{BoundSocket(Name), TSocket()}; }, false, ""},
        {"a datagram socket", [&] { return THeld{BoundSocket(Name, SOCK_DGRAM), TSocket()}; }, false, ""},
        {"a listener whose queue is full", [&] {
             // On Linux a backlog of 0 still lets one connection wait. ConnectTo takes that place,
             // so the next connection would have to wait, and the request must fail instead of
             // blocking.
             THeld Held = Listening(0);
             Held.Waiting = ConnectTo(Name);
             return Held;
         }, false, ""},
        {"a listener of another user", [&] {
             THeld Held{BoundSocket(Name), TSocket()};
             // The name was bound by this user, so its file's owner does not give the other user
             // away; Linux reports for the peer whoever called listen. EXPECT is used because
             // ASSERT cannot stand in a function that returns a value.
             EXPECT_TRUE(ListenAsUser(Held.Listener, Other.Uid(), Other.Gid(), 4));
             return Held;
         }, false, ""},
        {"a listener of this user", [&] { return Listening(4); }, true, RaiseRequest},
    };
    for (const TCase& Case : Cases) {
        if (!Other.Exists() && std::string(Case.Name) == "a listener of another user") continue;
        // Held lives to the end of the round, so the listener is still open while the request is
        // sent and when its queue is read.
        const THeld Held = Case.Make();
        EXPECT_EQ(SendRaiseRequest(Name), Case.Sent) << Case.Name;
        if (Held.Listener.Valid()) {
            // Asked of sockets that should get nothing too: a false return alone would not show
            // that no text reached them.
            EXPECT_EQ(ReceivedByNextConnection(Held.Listener), Case.Received) << Case.Name;
        }
        // bind refuses a name that exists, so the next case needs it gone. remove_all also copes
        // with the folder case and with a name that was never made.
        fs::remove_all(Name);
    }
}

TEST(RaiseChannelTest, ANameTooLongForASocketIsNoChannel) {
    // The name has 205 characters, while a local socket's address on Linux holds 108 bytes. It has
    // to be refused, not cut to a shorter name that might be someone else's.
    EXPECT_FALSE(SendRaiseRequest("/tmp/" + std::string(200, 'x')));
}
