// SPDX-License-Identifier: MIT
#pragma once
// What a test reads back from the files a program wrote.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

// The file's bytes as they are; empty when it cannot be read.
inline std::string FileContents(const std::filesystem::path& Path) {
    std::ifstream File(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

// The names of what is in Folder.
inline std::set<std::string> NamesIn(const std::filesystem::path& Folder) {
    std::set<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder)) Names.insert(Entry.path().filename());
    return Names;
}
