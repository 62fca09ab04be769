// SPDX-License-Identifier: MIT
#pragma once
// A file descriptor that closes when it goes.

#include <utility>

#include <unistd.h>

// Owns one descriptor, with any negative value standing for none: moving or Release hands it on,
// and the destructor closes what is left.
class TDescriptor {
public:
    explicit TDescriptor(int Handle = -1) : FHandle(Handle) {}
    TDescriptor(TDescriptor&& Other) noexcept : FHandle(std::exchange(Other.FHandle, -1)) {}
    // The swap leaves the old descriptor in Other, whose destructor closes it.
    TDescriptor& operator=(TDescriptor&& Other) noexcept {
        std::swap(FHandle, Other.FHandle);
        return *this;
    }
    ~TDescriptor() {
        if (FHandle >= 0) close(FHandle);
    }
    int Get() const { return FHandle; }
    int Release() { return std::exchange(FHandle, -1); }
    explicit operator bool() const { return FHandle >= 0; }

private:
    int FHandle;
};
