// SPDX-License-Identifier: MIT
#pragma once
// The largest settings file the programs read, in its costliest form: 32 MiB of empty lines.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

constexpr size_t LargestSettingsBytes = size_t{32} << 20;

// Writes the file at Path a chunk at a time, so that the test holds none of it when it starts a
// program whose memory it measures.
inline void WriteLargestSettingsOfEmptyLines(const std::filesystem::path& Path) {
    const std::string Chunk(64 * 1024, '\n');
    std::ofstream File(Path, std::ios::binary);
    for (size_t Written = 0; Written < LargestSettingsBytes; Written += Chunk.size()) File << Chunk;
}
