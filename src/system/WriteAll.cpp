// SPDX-License-Identifier: MIT
#include "system/WriteAll.h"

#include "base/Errors.h"
#include "system/StopSignals.h"

#include <cerrno>
#include <optional>

#include <unistd.h>

namespace {

// Moves Pieces on past Done bytes that went, and past the empty pieces after them.
void SkipDone(iovec*& Pieces, int& Count, size_t Done) {
    while (Count > 0 && Done >= Pieces->iov_len) {
        Done -= Pieces->iov_len;
        ++Pieces;
        --Count;
    }
    if (Count > 0) {
        Pieces->iov_base = static_cast<uint8_t*>(Pieces->iov_base) + Done;
        Pieces->iov_len -= Done;
    }
}

// At Offset, or without one where the file stands.
bool WritePieces(int Handle, std::optional<uint64_t> Offset, iovec* Pieces, int Count) {
    SkipDone(Pieces, Count, 0);
    while (Count > 0) {
        const ssize_t Written = Offset ? pwritev(Handle, Pieces, Count, CheckedCast<off_t>(*Offset))
                                       : writev(Handle, Pieces, Count);
        if (Written < 0 && errno == EINTR && !StopRequested()) continue;
        if (Written < 0) return false;
        // A write that takes nothing and gives no reason means the disk has no room left.
        if (Written == 0) {
            errno = ENOSPC;
            return false;
        }
        if (Offset) *Offset += static_cast<uint64_t>(Written);
        SkipDone(Pieces, Count, static_cast<size_t>(Written));
        // A signal that cut a write short into a full pipe is not waited out in the next one.
        if (Count > 0 && StopRequested()) {
            errno = EINTR;
            return false;
        }
    }
    return true;
}

} // namespace

bool WriteAll(int Handle, std::span<const uint8_t> Bytes) {
    // writev only reads the bytes it is given.
    iovec Piece{const_cast<uint8_t*>(Bytes.data()), Bytes.size()};
    return WritePieces(Handle, std::nullopt, &Piece, 1);
}

bool WriteAllAt(int Handle, uint64_t Offset, std::span<iovec> Pieces) {
    return WritePieces(Handle, Offset, Pieces.data(), CheckedCast<int>(Pieces.size()));
}
