// SPDX-License-Identifier: MIT
#pragma once
// The settings file: an INI file read once into memory and replaced atomically on every write.
// Only a regular file of modest size is read; a file that could not be read whole is never
// rewritten.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The settings file, with the semantics of the Windows profile functions.
class TIniFile {
public:
    explicit TIniFile(std::string FileName);
    const std::string& FileName() const;
    // Why the file was not read ("No such file or directory", "Is a directory", "Not a regular
    // file", "File too large"); empty when it was read whole. A missing file reads as empty.
    const std::string& ReadFailure() const;
    // The integer under Key in Section, or Default when missing or not an integer.
    int32_t ReadInteger(const std::string& Section, const std::string& Key, int32_t Default) const;
    // Writes Value as a decimal integer; the file on disk holds it before this returns. A refusal
    // says why: "Unable to write to FILE: Read-only file".
    void WriteInteger(const std::string& Section, const std::string& Key, int32_t Value);

private:
    // Each line keeps its own terminator ("\n", "\r\n", or none on an unterminated last line).
    using TLines = std::vector<std::string>;

    std::optional<size_t> FindSection(const std::string& Section) const;
    size_t SectionEnd(size_t SectionLine) const;
    std::optional<size_t> FindKey(size_t SectionLine, const std::string& Key) const;
    TLines WithValue(const std::string& Section, const std::string& Key, const std::string& Value) const;
    void Save(const TLines& NewLines) const;

    std::string FFileName;
    bool FReadWhole = false;  // or missing: a rewrite loses nothing
    std::string FReadFailure;
    std::string FMark;        // a UTF-8 byte-order mark the file starts with, kept on rewrite
    TLines FLines;
};
