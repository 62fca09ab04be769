// SPDX-License-Identifier: MIT
#pragma once
// The settings file: an INI file read once into memory and replaced atomically on every write.
// Only a regular file of modest size is read; a file that could not be read whole is never
// rewritten. It is kept as one text: a file of countless short lines costs no more than its bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The settings file, with the semantics of the Windows profile functions.
class TIniFile {
public:
    // Keys with the integers to write under them, in the order they are written.
    using TIntegers = std::vector<std::pair<std::string, int32_t>>;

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
    // Writes each value as WriteInteger would, one after the other, and replaces the file once;
    // refused, it changes nothing, on disk or in memory.
    void WriteIntegers(const std::string& Section, const TIntegers& Values);

private:
    void Save(const std::string& NewText) const;

    std::string FFileName;
    bool FReadWhole = false;  // or missing: a rewrite loses nothing
    std::string FReadFailure;
    std::string FMark;        // a UTF-8 byte-order mark the file starts with, kept on rewrite
    std::string FText;        // the rest of the file; each line keeps its terminator
};
