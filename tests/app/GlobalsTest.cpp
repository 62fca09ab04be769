/*
 * Checks the path helpers against tables of literal inputs and results, then compares the running
 * executable's own paths with the target of /proc/self/exe.
 */
#include "Globals.h"

#include <gtest/gtest.h>

#include <filesystem>

struct JoinPathCase {
    const char* Name;
    std::vector<std::string> Pieces;
    std::string Expected;
};

// Only the end of the text on the left decides whether a delimiter is added: "/toys/" gets none,
// while "a" before "/b" gives "a//b".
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

// The base name ends at the first dot after the last delimiter, so "my.swarm.exe" gives "my.INI"
// and the dot in "/toys.d/" does not count.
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
    const std::string Folder = GetExeFolder();
    // Folder is read before this move, so a result that followed the current folder would differ
    // afterwards; the move lasts for the rest of the process.
    std::filesystem::current_path("/");
    EXPECT_EQ(GetExeFolder(), Folder);
    EXPECT_EQ(Folder, Exe.parent_path().string() + "/");
    // stem() cuts at the last dot, which matches the first-dot rule while the test executable's
    // name holds at most one.
    EXPECT_EQ(GetIniFileName(), Folder + Exe.stem().string() + ".INI");
}
