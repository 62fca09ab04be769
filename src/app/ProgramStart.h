// SPDX-License-Identifier: MIT
#pragma once
// The program's start: single instance, the screen-saver switches, the main window.

#include <optional>
#include <string>

// Changes only the ASCII letters a to z.
std::string UpperCaseAscii(std::string Text);

// A preview request (/P, -P or P, after the configure switches have had their say)
// ends the program without a window; any other first argument opens it.
bool IsPreviewRequest(const std::string& UpperFirstArgument);

// What the first argument --help or --version asks the program to print instead of opening its
// window; nothing for any other first argument.
std::optional<std::string> InformationAsked(const std::string& FirstArgument);

// Runs the whole program; its result is the process's exit code, always 0.
int RunProgram(int Argc, char** Argv);
