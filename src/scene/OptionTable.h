// SPDX-License-Identifier: MIT
#pragma once
// The companions' options as tables, one row an option, as the sliders have theirs: the command
// line is read from the rows, and --help, the man pages' options and XScreenSaver's settings page
// are written from them.

#include "scene/CommandLine.h"
#include "scene/SceneSettings.h"
#include "base/Errors.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// An option's value as the command line gave it, read as what the option takes; errors name the option.
struct TOptionValue {
    std::string Option;  // "--seed", however it was written
    std::string Text;    // empty for a switch

    int64_t Whole(int64_t Min, int64_t Max) const { return ParseWholeNumber(Option, Text, Min, Max); }
};

// One option of a program whose command line is read into a TTarget.
template <class TTarget>
struct TOptionRow {
    std::string_view Names;   // as --help shows them: "--seed", "-h, --help"; empty: the slider options
    std::string_view Value;   // what it takes, as --help names it: "N", "FILE"; empty for a switch
    void (*Set)(TTarget&, const TOptionValue&);  // reads the value and puts it where it goes
    std::string_view Help;    // its text in --help, later lines indented to the first's column
    std::string_view Manual;  // its entry in the man page, in roff
    std::string_view Heading = {};  // --help's lines above it
    std::string_view Page = {};     // its entry on XScreenSaver's settings page
};

// A row's names one by one: "-h, --help" is "-h" and "--help".
inline std::vector<std::string_view> OptionNames(std::string_view Names) {
    std::vector<std::string_view> Each;
    for (size_t Start = 0; Start < Names.size();) {
        const size_t Comma = std::min(Names.find(", ", Start), Names.size());
        Each.push_back(Names.substr(Start, Comma - Start));
        Start = Comma + 2;
    }
    return Each;
}

// Whether Names ("-h, --help") holds Option as TCommandLine names it ("--h").
inline bool NamesHold(std::string_view Names, const std::string& Option) {
    return std::ranges::any_of(OptionNames(Names), [&](std::string_view Name) {
        return Option == "--" + std::string(Name.substr(Name.find_first_not_of('-')));
    });
}

template <class TTarget>
bool RowHolds(const TOptionRow<TTarget>& Row, const std::string& Option) {
    return Row.Names.empty() ? SliderOf(Option).has_value() : NamesHold(Row.Names, Option);
}

// Reads Arguments (without the program's name) into Target by the first row that holds each
// option; an argument that is no option goes to Operand, or is refused when there is none.
template <class TTarget>
void ReadOptions(const std::vector<std::string>& Arguments, std::span<const TOptionRow<TTarget>> Rows, TTarget& Target,
                 void (*Operand)(std::type_identity_t<TTarget>&, const std::string&) = nullptr) {
    TCommandLine Line(Arguments);
    while (!Line.AtEnd()) {
        const std::string Argument = Line.Next();
        if (!Line.IsOption()) {
            if (!Operand) throw Exception("unknown option \"" + Argument + "\"");
            Operand(Target, Argument);
            continue;
        }
        const auto Row = std::find_if(Rows.begin(), Rows.end(), [&](const auto& R) { return RowHolds(R, Argument); });
        if (Row == Rows.end()) Line.RefuseUnknown();
        Row->Set(Target, {Argument, Row->Value.empty() ? "" : Line.Value()});
    }
}

// The options' lines of --help, each under its heading.
template <class TTarget>
std::string OptionsHelp(std::span<const TOptionRow<TTarget>> Rows) {
    std::string Text;
    for (const TOptionRow<TTarget>& Row : Rows) {
        Text += Row.Heading;
        if (Row.Names.empty())
            Text += SliderOptionsHelp();
        else
            Text += HelpEntry(std::string(Row.Names) + (Row.Value.empty() ? "" : " " + std::string(Row.Value)),
                              Row.Help);
    }
    return Text;
}
