// SPDX-License-Identifier: MIT
#pragma once
// The error classes of the runtime and its checked integer arithmetic.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

// Base of every error the system raises; its text is what the error box shows.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
};

// A value does not fit the integer type it is converted to.
class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

// An integer sum or product leaves its type's range.
class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception("Integer overflow") {}
};

// Converts between integer types, raising ERangeError when the value does not fit.
template <typename To, typename From>
To CheckedCast(From Value) {
    if (!std::in_range<To>(Value)) throw ERangeError();
    return static_cast<To>(Value);
}

template <typename T>
T CheckedAdd(T A, T B) {
    T Result;
    if (__builtin_add_overflow(A, B, &Result)) throw EIntOverflow();
    return Result;
}

template <typename T>
T CheckedSub(T A, T B) {
    T Result;
    if (__builtin_sub_overflow(A, B, &Result)) throw EIntOverflow();
    return Result;
}

template <typename T>
T CheckedMul(T A, T B) {
    T Result;
    if (__builtin_mul_overflow(A, B, &Result)) throw EIntOverflow();
    return Result;
}

// Rounds to the nearest whole number, halves to the even neighbour; ERangeError
// when the result (or a NaN) does not fit 32 bits. Inline and without a library call: a paint
// rounds ten times for every ball.
inline int32_t RoundToInt32(double Value) {
    // Below 2^52 in size, a sum with 2^52 keeps no fraction: the sum rounds as the default mode
    // rounds, to the nearest and halves to even, and taking 2^52 away again is exact. Beyond it,
    // every double is whole already.
    constexpr double Shift = 4503599627370496.0;
    double Rounded = Value;
    if (Value > 0 && Value < Shift)
        Rounded = (Value + Shift) - Shift;
    else if (Value < 0 && Value > -Shift)
        Rounded = (Value - Shift) + Shift;
    if (!(Rounded >= INT32_MIN && Rounded <= INT32_MAX)) throw ERangeError();
    return static_cast<int32_t>(Rounded);
}
