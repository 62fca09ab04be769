// SPDX-License-Identifier: MIT
#pragma once
// The companions' command lines as people and XScreenSaver write them: every option with one dash
// or two, its value as the next argument or after "=".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TCommandLine {
public:
    explicit TCommandLine(const std::vector<std::string>& Arguments) : FArguments(Arguments) {}

    // True when every argument has been read. An option given "=value" that it did not take is
    // refused here and by Next.
    bool AtEnd();
    // The next argument. An option ("-name", "--name" or "--name=value") comes back as "--name";
    // anything else, "-" alone too, as it stands, and IsOption is then false.
    std::string Next();
    bool IsOption() const { return FIsOption; }
    // The value of the option Next returned: what followed its "=", else the argument after it.
    std::string Value();
    // Refuses the option Next returned, named as it was written.
    [[noreturn]] void RefuseUnknown() const;

private:
    void RefuseValueLeft();

    const std::vector<std::string>& FArguments;
    size_t FNext = 0;
    bool FIsOption = false;
    std::string FOption;   // "--name"
    std::string FWritten;  // as given
    std::optional<std::string> FAttached;
};

// A line of --help: "  Usage", then Help from the help column on, its later lines indented to it.
std::string HelpEntry(std::string_view Usage, std::string_view Help);

// What --version prints: the program's name and the project's version.
std::string VersionText(const std::string& Program);
