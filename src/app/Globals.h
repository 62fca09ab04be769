#pragma once
// Where the program lives, and the guard that lets only one instance run.

#include <string>
#include <vector>

// The executable's folder, with its trailing delimiter.
const std::string& GetExeFolder();
// The settings file beside the executable: the executable's base name with ".INI".
const std::string& GetIniFileName();

// The folder part of a full file name, up to and including its last delimiter.
std::string ExtractFolder(const std::string& FullName);
// The settings file name that belongs to an executable's full file name.
std::string IniFileNameFor(const std::string& ExeFullName);

// One path of the pieces, with one delimiter between each and the next.
std::string JoinPath(const std::vector<std::string>& Pieces);

// Takes the named single-instance marker for the rest of the process's life;
// true when another running instance already holds it.
bool IsAlreadyRunning(const std::string& SemaphoreName);
