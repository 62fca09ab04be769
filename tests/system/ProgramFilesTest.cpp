// SPDX-License-Identifier: MIT
#include "system/ProgramFiles.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

struct JoinPathCase {
    const char* Name;
    std::vector<std::string> Pieces;
    std::string Expected;
};

// A delimiter goes in unless the text so far already ends with one; how the next piece begins is
// not looked at. So "/toys/" and "tmp.avi" share one, while "a" and "/b" end up with two. An empty
// piece still gets its delimiter, and a single piece passes through untouched.
TEST(JoinPath, JoinsPiecesWithOneDelimiter) {
    const JoinPathCase Cases[] = {
        {"folder and file", {"/toys", "tmp.avi"}, "/toys/tmp.avi"},
        {"folder with delimiter", {"/toys/", "tmp.avi"}, "/toys/tmp.avi"},
        {"three pieces", {"a", "b", "c"}, "a/b/c"},
        {"single piece unchanged", {"x"}, "x"},
        {"single piece keeps its delimiter", {"x/"}, "x/"},
        {"empty list", {}, ""},
        {"empty first piece", {"", "f"}, "/f"},
        {"leading delimiter stays", {"a", "/b"}, "a//b"},
        {"empty last piece", {"a", ""}, "a/"},
    };
    for (const auto& Case : Cases) EXPECT_EQ(JoinPath(Case.Pieces), Case.Expected) << Case.Name;
}

// The base name ends at the first dot of the file name, so "my.swarm.exe" gives "my.INI" and not
// "my.swarm.INI". Dots in the folder do not count, as "/toys.d/swarm" shows. The folder keeps its
// closing slash and is empty when the name has no slash.
TEST(ApplicationPaths, SettingsFileFollowsTheBaseNameRule) {
    struct Case {
        const char* ExeName;
        const char* Folder;
        const char* IniName;
    };
    const Case Cases[] = {
        {"/toys/Swarm", "/toys/", "/toys/Swarm.INI"},
        {"/toys/Swarm.exe", "/toys/", "/toys/Swarm.INI"},
        {"/toys/my.swarm.exe", "/toys/", "/toys/my.INI"},
        {"/toys.d/swarm", "/toys.d/", "/toys.d/swarm.INI"},
        {"swarm", "", "swarm.INI"},
        {"/swarm", "/", "/swarm.INI"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(ExtractFolder(C.ExeName), C.Folder) << C.ExeName;
        EXPECT_EQ(IniFileNameFor(C.ExeName), C.IniName) << C.ExeName;
    }
}

TEST(ApplicationPaths, ComeFromTheExecutableNotTheCurrentFolder) {
    const std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe");
    // Read before the current folder changes, so that the second call shows whether the answer
    // depends on it.
    const std::string Folder = GetExeFolder();
    std::filesystem::current_path("/");
    EXPECT_EQ(GetExeFolder(), Folder);
    EXPECT_EQ(Folder, Exe.parent_path().string() + "/");
    // stem() takes off only the last extension, while the settings rule cuts at the first dot.
    // Both give the same name as long as the test program's own name has no more than one dot.
    EXPECT_EQ(GetIniFileName(), Folder + Exe.stem().string() + ".INI");
}

namespace {

// A fresh home with its config folder, removed afterwards.
class UserFoldersTest : public testing::Test {
protected:
    UserFoldersTest() {
        // The assignment fills Home and then ConfigHome, in the order of the struct's fields.
        FFolders = {FHome, FHome + "/.config"};
        std::filesystem::create_directories(FFolders.ConfigHome);
    }

    // Makes missing parent folders and overwrites a file that is there. The stream is a temporary
    // that closes at the end of the statement, so the text is in the file before the caller reads
    // it.
    void WriteFile(const std::string& FileName, const std::string& Text) {
        std::filesystem::create_directories(std::filesystem::path(FileName).parent_path());
        std::ofstream(FileName) << Text;
    }

    // Declared before FHome, which is initialised from its path; members are built in the order of
    // declaration.
    TTempFolder FTemporary{"globals"};
    std::string FHome = FTemporary.Path();
    TUserFolders FFolders;
};

} // namespace

TEST_F(UserFoldersTest, WritableProgramFolderKeepsEverythingBesideTheExecutable) {
    // Whether the program folder may be written is passed in, so the test needs no real /toys with
    // certain rights.
    const TProgramFiles Files = ProgramFilesFor("/toys/tumblewisp", true, FFolders);
    EXPECT_EQ(Files.IniToWrite, "/toys/tumblewisp.INI");
    EXPECT_EQ(Files.MovieFolder, "/toys/");
}

TEST_F(UserFoldersTest, ReadOnlyProgramFolderWritesTheSameNameInTheUserSettingsFolder) {
    // The folder below the config home is named "tumblewisp" whatever the executable is called;
    // only the file takes the base name, here "my". No user-dirs.dirs exists in this home, so
    // movies go to the home folder itself.
    const TProgramFiles Files = ProgramFilesFor("/usr/bin/my.swarm", false, FFolders);
    EXPECT_EQ(Files.IniToWrite, FFolders.ConfigHome + "/tumblewisp/my.INI");
    EXPECT_EQ(Files.MovieFolder, FHome);
}

// The "bin" at the end of the executable's folder gives way to "share/tumblewisp", whatever prefix
// stands before it. The file follows the base name rule, so "my.swarm" looks for "my.INI".
TEST(FirstSettings, LieInTheSharedDataFolderOfTheExecutablesPrefix) {
    const std::pair<const char*, const char*> Cases[] = {
        {"/usr/bin/tumblewisp", "/usr/share/tumblewisp/tumblewisp.INI"},
        {"/usr/local/bin/tumblewisp", "/usr/local/share/tumblewisp/tumblewisp.INI"},
        {"/home/u/opt/bin/my.swarm", "/home/u/opt/share/tumblewisp/my.INI"},
    };
    for (const auto& [Exe, Expected] : Cases) EXPECT_EQ(FirstSettingsFileFor(Exe), Expected) << Exe;
}

// Which settings file a program reads, in an install prefix of its own: the file it writes once
// that exists (also when it appeared after the start), else the first settings installed with it,
// never the user's file of another layout.
TEST_F(UserFoldersTest, ReadsItsOwnSettingsElseTheFirstSettingsInstalledWithIt) {
    const std::string Prefix = FHome + "/prefix";
    const std::string Exe = Prefix + "/bin/tumblewisp";
    const std::string Beside = Prefix + "/bin/tumblewisp.INI";
    const std::string User = FFolders.ConfigHome + "/tumblewisp/tumblewisp.INI";
    const std::string First = Prefix + "/share/tumblewisp/tumblewisp.INI";
    // This file stays for all cases, so the first settings can be found in every round and a case
    // that expects another file shows that the other one goes first.
    WriteFile(First, "[Settings]\n");
    struct Case {
        const char* Name;
        bool Writable;
        // The files that exist in this case besides the first settings.
        std::vector<std::string> Present;
        std::string Expected;
    };
    const Case Cases[] = {
        {"read-only, no settings yet", false, {}, First},
        {"read-only, the user's own", false, {User}, User},
        {"read-only, a file beside the executable is not the user's", false, {Beside}, First},
        {"writable, settings beside", true, {Beside, User}, Beside},
        {"writable, no settings yet", true, {User}, First},
    };
    for (const auto& C : Cases) {
        // The names are worked out before the case's files are written. IniToRead must therefore
        // look at the disk when it is called; a choice fixed in ProgramFilesFor would miss them.
        const TProgramFiles Files = ProgramFilesFor(Exe, C.Writable, FFolders);
        for (const std::string& File : C.Present) WriteFile(File, "[Settings]\n");
        EXPECT_EQ(IniToRead(Files), C.Expected) << C.Name;
        // Removed again, as a file left over would be found by the next case: User from the second
        // case would turn up in the third, which expects First.
        for (const std::string& File : C.Present) std::filesystem::remove(File);
    }
}

// Root may write /usr/bin, and a user the prefix of an install of their own: an installed copy
// still never writes beside itself, while a build folder's copy does.
TEST_F(UserFoldersTest, OnlyACopyOutsideAnInstallationKeepsItsFilesBesideItself) {
    const std::string Prefix = FHome + "/prefix";
    // Put where FirstSettingsFileFor points for a program in Prefix + "/bin", and there before
    // IsInstalledCopy is asked. The build folder gets no such file.
    WriteFile(Prefix + "/share/tumblewisp/tumblewisp.INI", "[Settings]\n");
    std::filesystem::create_directories(Prefix + "/bin");
    std::filesystem::create_directories(FHome + "/build");
    struct Case {
        std::string Exe;
        bool Installed;
    };
    // The /usr and /bin entries are judged by name, and no program is put there for the test. A
    // folder below a system one is not enough: "/usr/bin/sub" does not count as installed.
    const Case Cases[] = {
        {"/usr/bin/tumblewisp", true},       {"/usr/local/bin/tumblewisp", true},
        {"/bin/tumblewisp", true},           {"/usr/games/tumblewisp", true},
        {Prefix + "/bin/tumblewisp", true},  {FHome + "/build/tumblewisp", false},
        {"/usr/bin/sub/tumblewisp", false},
    };
    for (const auto& C : Cases) EXPECT_EQ(IsInstalledCopy(C.Exe), C.Installed) << C.Exe;
    // The test made both folders, so both can be written. What tells the two answers apart is the
    // installation, not the rights.
    EXPECT_FALSE(KeepsFilesBeside(Prefix + "/bin/tumblewisp")) << "a writable prefix of the user's own";
    EXPECT_TRUE(KeepsFilesBeside(FHome + "/build/tumblewisp"));
}

TEST_F(UserFoldersTest, ReadOnlyProgramFolderPutsTheMovieInTheVideosFolder) {
    std::filesystem::create_directories(FHome + "/Filme");
    // $HOME in this file stands for the Home of the folders passed in. The fixture does not set
    // the environment's HOME, so taking that one would miss FHome + "/Filme".
    WriteFile(FFolders.ConfigHome + "/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    EXPECT_EQ(ProgramFilesFor("/usr/bin/tumblewisp", false, FFolders).MovieFolder, FHome + "/Filme");
}

TEST_F(UserFoldersTest, VideosFolderIsTheOneUserDirsNamesWhenItExists) {
    // The folder exists for every case. "commented out", "relative" and "not named" can thus fall
    // back to the home folder only because of the line in the file, not because the folder is
    // missing.
    std::filesystem::create_directories(FHome + "/Videos");
    const std::string Absolute = FHome + "/elsewhere";
    std::filesystem::create_directories(Absolute);
    struct Case {
        const char* Name;
        std::string UserDirs;
        std::string Expected;
    };
    const Case Cases[] = {
        {"under home", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n", FHome + "/Videos"},
        {"absolute", "XDG_VIDEOS_DIR=\"" + Absolute + "\"\n", Absolute},
        {"named but missing", "XDG_VIDEOS_DIR=\"$HOME/Missing\"\n", FHome},
        {"commented out", "# XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", FHome},
        {"relative", "XDG_VIDEOS_DIR=\"Videos\"\n", FHome},
        {"not named", "XDG_MUSIC_DIR=\"$HOME/Videos\"\n", FHome},
        {"empty file", "", FHome},
    };
    for (const auto& C : Cases) {
        // Overwrites the file of the case before, so each case sees only its own lines.
        WriteFile(FFolders.ConfigHome + "/user-dirs.dirs", C.UserDirs);
        EXPECT_EQ(VideosFolder(FFolders), C.Expected) << C.Name;
    }
    std::filesystem::remove(FFolders.ConfigHome + "/user-dirs.dirs");
    EXPECT_EQ(VideosFolder(FFolders), FHome) << "no file";
}

TEST(CurrentUserFolders, FollowHomeAndAnAbsoluteConfigHome) {
    struct Case {
        // Without a value the variable is unset, which is not the same as set to an empty text.
        // Both must lead to .config in the home folder, and so must a relative path.
        std::optional<std::string> ConfigHome;
        const char* Expected;
    };
    const Case Cases[] = {{"/elsewhere/config", "/elsewhere/config"}, {std::nullopt, "/home/x/.config"},
                          {"", "/home/x/.config"}, {"relative/config", "/home/x/.config"}};
    const TScopedVariable Home("HOME", "/home/x");
    for (const auto& C : Cases) {
        const TScopedVariable ConfigHome("XDG_CONFIG_HOME", C.ConfigHome);
        const TUserFolders Folders = CurrentUserFolders();
        EXPECT_EQ(Folders.Home, "/home/x");
        EXPECT_EQ(Folders.ConfigHome, C.Expected) << C.ConfigHome.value_or("unset");
    }
}

// With HOME unset the home folder comes from the user database, by the real user id, and not from
// an empty or relative path.
TEST(CurrentUserFolders, WithoutHomeTakeThePasswordEntry) {
    const TScopedVariable Home("HOME", std::nullopt);
    EXPECT_EQ(CurrentUserFolders().Home, getpwuid(getuid())->pw_dir);
}

// SettingsFileToRead is given just the executable's name and has to find out by itself that the
// folder can be written, so this test uses a real one. The executable need not exist: only its
// settings file is made.
TEST(ProgramFilesForOtherPrograms, BesideAProgramInAWritableFolder) {
    const TTempFolder Folder("globals_beside");
    std::ofstream(Folder.Path() + "/tumblewisp.INI") << "[Settings]\n";
    EXPECT_EQ(SettingsFileToRead(Folder.Path() + "/tumblewisp"), Folder.Path() + "/tumblewisp.INI");
}
