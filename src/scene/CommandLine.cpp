// SPDX-License-Identifier: MIT
#include "scene/CommandLine.h"

#include "base/Errors.h"
#include "base/Version.h"

#include <algorithm>
#include <utility>

namespace {

// Splits a command line one argument at a time. Next brings an option to its two-dash name and
// sets aside what follows "=", and Value hands that out or consumes the argument after it. The
// list is held by reference, so it must outlive the reader.
const std::string OptionPrefix = "--";
constexpr size_t HelpColumn = 22;

} // namespace

bool TCommandLine::AtEnd() {
    RefuseValueLeft();
    return FNext == FArguments.size();
}

std::string TCommandLine::Next() {
    RefuseValueLeft();
    // Callers ask AtEnd first; there is no check here for a list already used up.
    const std::string& Argument = FArguments[FNext++];
    FIsOption = Argument.size() > 1 && Argument[0] == '-';
    if (!FIsOption) return Argument;
    FWritten = Argument;
    const size_t NameStart = Argument.starts_with(OptionPrefix) ? OptionPrefix.size() : 1;
    const size_t Equals = Argument.find('=', NameStart);
    if (Equals != std::string::npos) FAttached = Argument.substr(Equals + 1);
    // From "-seed=5", NameStart is 1 and Equals 5, which gives "--seed" with "5" attached. Without
    // "=", the count runs past the end and substr takes the rest.
    FOption = OptionPrefix + Argument.substr(NameStart, Equals - NameStart);
    return FOption;
}

std::string TCommandLine::Value() {
    if (FAttached) return *std::exchange(FAttached, std::nullopt);
    if (FNext == FArguments.size()) throw Exception(FOption + " needs a value");
    return FArguments[FNext++];
}

void TCommandLine::RefuseUnknown() const {
    throw Exception("unknown option \"" + FWritten + "\"");
}

void TCommandLine::RefuseValueLeft() {
    if (!FAttached) return;
    FAttached.reset();
    throw Exception(FOption + " takes no value, not \"" + FWritten + "\"");
}

std::string HelpEntry(std::string_view Usage, std::string_view Help) {
    std::string Line = "  " + std::string(Usage);
    // A usage too long for the column still keeps one space before its help.
    Line.resize(std::max(HelpColumn, Line.size() + 1), ' ');
    for (const char C : Help) Line += C == '\n' ? "\n" + std::string(HelpColumn, ' ') : std::string(1, C);
    return Line + "\n";
}

std::string VersionText(const std::string& Program) {
    return Program + " " + TUMBLEWISP_VERSION + "\n";
}
