// SPDX-License-Identifier: MIT
#pragma once
// Numbers as the file formats keep them: little-endian, the lowest byte first, whatever the machine.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <vector>

template <std::unsigned_integral T>
void StoreLittleEndian(uint8_t* Bytes, T Value) {
    for (size_t I = 0; I < sizeof(T); ++I) Bytes[I] = static_cast<uint8_t>(Value >> 8 * I);
}

template <std::unsigned_integral T>
T LoadLittleEndian(const uint8_t* Bytes) {
    T Value = 0;
    for (size_t I = 0; I < sizeof(T); ++I) Value = static_cast<T>(Value | T{Bytes[I]} << 8 * I);
    return Value;
}

template <std::unsigned_integral T>
void AppendLittleEndian(std::vector<uint8_t>& Bytes, T Value) {
    Bytes.resize(Bytes.size() + sizeof(T));
    StoreLittleEndian(Bytes.data() + Bytes.size() - sizeof(T), Value);
}
