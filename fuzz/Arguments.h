// SPDX-License-Identifier: MIT
#pragma once
// A fuzzer's bytes as a command line: arguments between NUL bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> SplitArguments(const uint8_t* Data, size_t Size) {
    std::vector<std::string> Arguments(1);
    for (size_t I = 0; I < Size; ++I) {
        if (Data[I] == 0)
            Arguments.emplace_back();
        else
            Arguments.back() += static_cast<char>(Data[I]);
    }
    return Arguments;
}
