// SPDX-License-Identifier: MIT
#include "app/ProgramStart.h"

#include <gtest/gtest.h>

// Checks how the first command-line argument is read: upper-cased, it decides between a preview
// and no window, while requests for a help or version text are matched exactly as written.
TEST(ProgramStart, FirstArgumentDecidesWhetherTheWindowOpens) {
    struct Case {
        const char* Argument;
        bool Preview;
    };
    // Only a P at the front counts, with or without one leading slash or hyphen, so "pc" asks for
    // a preview and "cp" does not.
    const Case Cases[] = {
        {"", false},        {"/c", false},   {"/C:1234", false}, {"-c", false}, {"config", false},
        {"C", false},       {"/s", false},   {"x", false},       {"/", false},  {"/p", true},
        {"-p", true},       {"preview", true}, {"P", true},       {"/P:99", true}, {"-Preview", true},
        {"cp", false},      {"pc", true},    {"/x", false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(IsPreviewRequest(UpperCaseAscii(C.Argument)), C.Preview) << '"' << C.Argument << '"';
}

TEST(ProgramStart, UpperCasingChangesOnlyAsciiLetters) {
    // The last two bytes are one UTF-8 letter; both lie above 0x7F and must come through
    // unchanged.
    EXPECT_EQ(UpperCaseAscii("/p:abz-\xc3\xa9"), "/P:ABZ-\xc3\xa9");
}

// Exactly these two words ask for a text; any other keeps its screen-saver meaning.
TEST(ProgramStart, OnlyHelpAndVersionWrittenSoAskForAText) {
    EXPECT_TRUE(InformationAsked("--help").has_value());
    EXPECT_TRUE(InformationAsked("--version").has_value());
    for (const char* Other : {"", "--HELP", "-help", "-h", "--h", "--help=1", "--helpme", "--versions", "-version", "-v",
                              "/?", "help"})
        EXPECT_FALSE(InformationAsked(Other).has_value()) << '"' << Other << '"';
}
