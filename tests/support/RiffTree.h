// SPDX-License-Identifier: MIT
#pragma once
// Reads a RIFF file back as a tree of chunks and lists, noting every size that does not add up.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// A four-character code as it reads in the file, from its text: RiffId("movi").
constexpr uint32_t RiffId(std::string_view Text) {
    return static_cast<uint8_t>(Text[0]) | static_cast<uint8_t>(Text[1]) << 8 | static_cast<uint8_t>(Text[2]) << 16
           | static_cast<uint32_t>(static_cast<uint8_t>(Text[3])) << 24;
}

inline std::string RiffIdText(uint32_t Id) {
    return {static_cast<char>(Id), static_cast<char>(Id >> 8), static_cast<char>(Id >> 16),
            static_cast<char>(Id >> 24)};
}

// Little-endian fields of a chunk's data.
inline uint64_t LoadLe(std::string_view Data, size_t At, size_t Bytes) {
    uint64_t Value = 0;
    for (size_t i = Bytes; i-- > 0;) Value = Value << 8 | static_cast<uint8_t>(Data.at(At + i));
    return Value;
}
inline uint16_t Le16(std::string_view Data, size_t At) { return static_cast<uint16_t>(LoadLe(Data, At, 2)); }
inline uint32_t Le32(std::string_view Data, size_t At) { return static_cast<uint32_t>(LoadLe(Data, At, 4)); }
inline uint64_t Le64(std::string_view Data, size_t At) { return LoadLe(Data, At, 8); }

struct TRiffChunk {
    uint32_t Id = 0;    // 'RIFF', 'LIST' or the chunk's own code
    uint32_t Type = 0;  // of a RIFF or LIST, else 0
    uint64_t Offset = 0;  // of the chunk header in the file
    uint32_t Size = 0;    // as the header declares it
    std::string Data;     // a chunk's bytes, unless it is larger than the reader keeps
    std::vector<TRiffChunk> Children;

    bool IsList() const { return Id == RiffId("RIFF") || Id == RiffId("LIST"); }
    // The chunk header, the data and the pad byte to an even size.
    uint64_t End() const { return Offset + 8 + Size + (Size & 1); }
    // The name a path gives it: a list's type, else its code.
    std::string Name() const { return RiffIdText(IsList() ? Type : Id); }
};

struct TRiffFile {
    uint64_t FileSize = 0;
    std::vector<TRiffChunk> Forms;    // the top-level RIFF chunks in file order
    std::vector<std::string> Faults;  // every chunk that runs past its list or the file, and stray bytes
};

// The first child on a path of names below Parent ("hdrl/strl/strh"); null when there is none.
inline const TRiffChunk* FindChunk(const TRiffChunk& Parent, std::string_view Path) {
    const TRiffChunk* Node = &Parent;
    while (!Path.empty() && Node != nullptr) {
        const size_t Slash = Path.find('/');
        const std::string_view Name = Path.substr(0, Slash);
        Path = Slash == std::string_view::npos ? std::string_view() : Path.substr(Slash + 1);
        const TRiffChunk* Found = nullptr;
        for (const TRiffChunk& Child : Node->Children)
            if (Child.Name() == Name) {
                Found = &Child;
                break;
            }
        Node = Found;
    }
    return Node;
}

namespace RiffTreeDetail {

inline std::string ReadAt(int Handle, uint64_t Offset, size_t Size) {
    std::string Bytes(Size, '\0');
    size_t Done = 0;
    while (Done < Size) {
        const ssize_t Got = pread(Handle, Bytes.data() + Done, Size - Done, static_cast<off_t>(Offset + Done));
        if (Got <= 0) break;
        Done += static_cast<size_t>(Got);
    }
    Bytes.resize(Done);
    return Bytes;
}

// Reads the chunks that tile [Begin, End) into Out; anything left over is a fault.
inline void ReadChunks(int Handle, uint64_t Begin, uint64_t End, uint64_t KeepDataUpTo, TRiffFile& File,
                       std::vector<TRiffChunk>& Out) {
    uint64_t At = Begin;
    while (At < End) {
        if (End - At < 8) {
            File.Faults.push_back(std::to_string(End - At) + " stray bytes at " + std::to_string(At));
            return;
        }
        const std::string Header = ReadAt(Handle, At, 8);
        TRiffChunk Chunk;
        Chunk.Id = Le32(Header, 0);
        Chunk.Size = Le32(Header, 4);
        Chunk.Offset = At;
        if (Chunk.End() > End) {
            File.Faults.push_back("'" + RiffIdText(Chunk.Id) + "' at " + std::to_string(At) + " of size "
                                  + std::to_string(Chunk.Size) + " runs past " + std::to_string(End));
            return;
        }
        if (Chunk.IsList()) {
            Chunk.Type = Le32(ReadAt(Handle, At + 8, 4), 0);
            ReadChunks(Handle, At + 12, At + 8 + Chunk.Size, KeepDataUpTo, File, Chunk.Children);
        } else if (Chunk.Size <= KeepDataUpTo) {
            Chunk.Data = ReadAt(Handle, At + 8, Chunk.Size);
        }
        At = Chunk.End();
        Out.push_back(std::move(Chunk));
    }
}

} // namespace RiffTreeDetail

// The whole file; the data of chunks larger than KeepDataUpTo stays on disk.
inline TRiffFile ReadRiffFile(const std::string& Path, uint64_t KeepDataUpTo = UINT64_MAX) {
    TRiffFile File;
    const int Handle = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Handle < 0) {
        File.Faults.push_back("cannot open " + Path);
        return File;
    }
    File.FileSize = static_cast<uint64_t>(lseek(Handle, 0, SEEK_END));
    RiffTreeDetail::ReadChunks(Handle, 0, File.FileSize, KeepDataUpTo, File, File.Forms);
    close(Handle);
    return File;
}
