// SPDX-License-Identifier: MIT
#include "system/IniFile.h"

#include "base/Errors.h"
#include "system/ReplacingFile.h"

#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A carriage return counts as blank, so that one left at the very end of the file, without its
// line feed, reads as it does once a later write has ended its line.
constexpr std::string_view Blanks = " \t\r";
constexpr std::string_view LineFeed = "\n";
constexpr std::string_view CarriageReturnLineFeed = "\r\n";
constexpr int DecimalBase = 10;
constexpr int HexBase = 16;
// The magnitude of INT32_MIN, the largest any signed 32-bit value needs.
constexpr uint64_t LargestMagnitude = uint64_t{1} << 31;
// Settings files hold a few hundred bytes; this is far beyond any a person edits, yet bounds the
// memory a huge file can take.
constexpr off_t LargestFile = off_t{32} << 20;
constexpr size_t ReadChunk = 64 * 1024;
// What many editors put at the start of a UTF-8 file.
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view Text) {
    const size_t First = Text.find_first_not_of(Blanks);
    if (First == std::string_view::npos) return {};
    return Text.substr(First, Text.find_last_not_of(Blanks) - First + 1);
}

std::string_view Terminator(std::string_view Line) {
    if (Line.ends_with(CarriageReturnLineFeed)) return CarriageReturnLineFeed;
    if (Line.ends_with(LineFeed)) return LineFeed;
    return {};
}

std::string_view Body(std::string_view Line) {
    return Line.substr(0, Line.size() - Terminator(Line).size());
}

bool IsBlank(std::string_view Line) {
    return Trim(Body(Line)).empty();
}

char LowerAscii(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

bool SameName(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (LowerAscii(A[i]) != LowerAscii(B[i])) return false;
    return true;
}

std::optional<std::string_view> SectionName(std::string_view Line) {
    const std::string_view Text = Trim(Body(Line));
    if (Text.size() < 2 || Text.front() != '[' || Text.back() != ']') return std::nullopt;
    return Trim(Text.substr(1, Text.size() - 2));
}

std::optional<std::string_view> KeyName(std::string_view Line) {
    const std::string_view Text = Body(Line);
    const size_t Equals = Text.find('=');
    if (Equals == std::string_view::npos) return std::nullopt;
    return Trim(Text.substr(0, Equals));
}

std::string_view ValueText(std::string_view Line) {
    const std::string_view Text = Body(Line);
    return Trim(Text.substr(Text.find('=') + 1));
}

std::string_view Unquote(std::string_view Text) {
    const bool Quoted = Text.size() >= 2 && Text.front() == Text.back() && (Text.front() == '"' || Text.front() == '\'');
    return Quoted ? Text.substr(1, Text.size() - 2) : Text;
}

int RemoveRadixPrefix(std::string_view& Text) {
    for (const std::string_view Prefix : {"0x", "0X", "$"}) {
        if (Text.starts_with(Prefix)) {
            Text.remove_prefix(Prefix.size());
            return HexBase;
        }
    }
    return DecimalBase;
}

std::optional<int32_t> ParseInteger(std::string_view Text) {
    const bool Negative = Text.starts_with('-');
    if (Negative || Text.starts_with('+')) Text.remove_prefix(1);
    const int Base = RemoveRadixPrefix(Text);
    // Unsigned parsing refuses a second sign, so "+-5" and "0x-5" are rejected.
    uint64_t Magnitude = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Magnitude, Base);
    if (Error != std::errc() || End != Text.data() + Text.size() || Magnitude > LargestMagnitude) return std::nullopt;
    const int64_t Value = Negative ? -static_cast<int64_t>(Magnitude) : static_cast<int64_t>(Magnitude);
    if (!std::in_range<int32_t>(Value)) return std::nullopt;
    return static_cast<int32_t>(Value);
}

// Keeps a descriptor open for one read; it closes on every way out.
class TReadHandle {
public:
    explicit TReadHandle(int Handle) : FHandle(Handle) {}
    ~TReadHandle() {
        if (FHandle >= 0) close(FHandle);
    }
    TReadHandle(const TReadHandle&) = delete;
    TReadHandle& operator=(const TReadHandle&) = delete;
    int Get() const { return FHandle; }

private:
    int FHandle;
};

std::string SystemReason(int Error) {
    return std::system_category().message(Error);
}

// Why the file with Status is no settings file to read, or nothing.
std::string UnreadableReason(const struct stat& Status) {
    if (S_ISDIR(Status.st_mode)) return SystemReason(EISDIR);
    if (!S_ISREG(Status.st_mode)) return "Not a regular file";
    if (Status.st_size > LargestFile) return SystemReason(EFBIG);
    return {};
}

// The rest of the open file; nothing, with Failure saying why, when a read fails or the text
// grows past LargestFile.
std::optional<std::string> ReadToEnd(int Handle, std::string& Failure) {
    std::string Text;
    char Buffer[ReadChunk];
    for (;;) {
        const ssize_t Count = read(Handle, Buffer, sizeof Buffer);
        if (Count < 0 && errno == EINTR) continue;
        if (Count < 0) {
            Failure = SystemReason(errno);
            return std::nullopt;
        }
        if (Count == 0) return Text;
        Text.append(Buffer, static_cast<size_t>(Count));
        // A file still growing past the limit is no settings file.
        if (std::cmp_greater(Text.size(), LargestFile)) {
            Failure = SystemReason(EFBIG);
            return std::nullopt;
        }
    }
}

// A missing file reads as empty. Anything but a regular file of at most LargestFile bytes gives
// nothing, without blocking: a FIFO or a device is never read. Failure says why it was not read.
std::optional<std::string> ReadWholeFile(const std::string& Path, std::string& Failure) {
    struct stat Status {};
    if (stat(Path.c_str(), &Status) != 0) {
        const int Error = errno;
        Failure = SystemReason(Error);
        return Error == ENOENT ? std::optional<std::string>("") : std::nullopt;
    }
    Failure = UnreadableReason(Status);
    if (!Failure.empty()) return std::nullopt;
    // Checked again on the open file: the name may have changed hands in between.
    const TReadHandle File(open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (File.Get() < 0 || fstat(File.Get(), &Status) != 0) {
        Failure = SystemReason(errno);
        return std::nullopt;
    }
    Failure = UnreadableReason(Status);
    if (!Failure.empty()) return std::nullopt;
    return ReadToEnd(File.Get(), Failure);
}

std::vector<std::string> SplitLines(std::string_view Text) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    while (Start < Text.size()) {
        const size_t End = Text.find('\n', Start);
        const size_t Next = End == std::string_view::npos ? Text.size() : End + 1;
        Lines.emplace_back(Text.substr(Start, Next - Start));
        Start = Next;
    }
    return Lines;
}

std::string NewLineOf(const std::vector<std::string>& Lines) {
    for (const std::string& Line : Lines) {
        const std::string_view End = Terminator(Line);
        if (!End.empty()) return std::string(End);
    }
    return std::string(LineFeed);
}

void Terminate(std::string& Line, const std::string& NewLine) {
    if (Terminator(Line).empty()) Line += NewLine;
}

Exception WriteError(const std::string& FileName, const std::string& Reason) {
    return Exception("Unable to write to " + FileName + ": " + Reason);
}

std::string Join(const std::vector<std::string>& Lines) {
    std::string Text;
    for (const std::string& Line : Lines) Text += Line;
    return Text;
}

} // namespace

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {
    const std::optional<std::string> Text = ReadWholeFile(FFileName, FReadFailure);
    FReadWhole = Text.has_value();
    std::string_view Rest = Text ? std::string_view(*Text) : std::string_view();
    if (Rest.starts_with(Utf8Mark)) {
        FMark = Utf8Mark;
        Rest.remove_prefix(Utf8Mark.size());
    }
    FLines = SplitLines(Rest);
}

const std::string& TIniFile::FileName() const {
    return FFileName;
}

const std::string& TIniFile::ReadFailure() const {
    return FReadFailure;
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Key, int32_t Default) const {
    const auto SectionLine = FindSection(Section);
    if (!SectionLine) return Default;
    const auto KeyLine = FindKey(*SectionLine, Key);
    if (!KeyLine) return Default;
    return ParseInteger(Unquote(ValueText(FLines[*KeyLine]))).value_or(Default);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Key, int32_t Value) {
    TLines NewLines = WithValue(Section, Key, std::to_string(Value));
    Save(NewLines);
    FLines = std::move(NewLines);
}

std::optional<size_t> TIniFile::FindSection(const std::string& Section) const {
    for (size_t i = 0; i < FLines.size(); ++i) {
        const auto Name = SectionName(FLines[i]);
        if (Name && SameName(*Name, Section)) return i;
    }
    return std::nullopt;
}

size_t TIniFile::SectionEnd(size_t SectionLine) const {
    size_t End = SectionLine + 1;
    while (End < FLines.size() && !SectionName(FLines[End])) ++End;
    return End;
}

std::optional<size_t> TIniFile::FindKey(size_t SectionLine, const std::string& Key) const {
    const size_t End = SectionEnd(SectionLine);
    for (size_t i = SectionLine + 1; i < End; ++i) {
        const auto Name = KeyName(FLines[i]);
        if (Name && SameName(*Name, Key)) return i;
    }
    return std::nullopt;
}

TIniFile::TLines TIniFile::WithValue(const std::string& Section, const std::string& Key, const std::string& Value) const {
    const std::string NewLine = NewLineOf(FLines);
    const std::string Entry = Key + "=" + Value;
    TLines Result = FLines;
    const auto SectionLine = FindSection(Section);
    if (!SectionLine) {
        if (!Result.empty()) Terminate(Result.back(), NewLine);
        Result.push_back("[" + Section + "]" + NewLine);
        Result.push_back(Entry + NewLine);
        return Result;
    }
    if (const auto KeyLine = FindKey(*SectionLine, Key)) {
        Result[*KeyLine] = Entry + std::string(Terminator(FLines[*KeyLine]));
        return Result;
    }
    size_t LastFilled = SectionEnd(*SectionLine) - 1;
    while (IsBlank(FLines[LastFilled])) --LastFilled;
    Terminate(Result[LastFilled], NewLine);
    Result.insert(Result.begin() + static_cast<std::ptrdiff_t>(LastFilled) + 1, Entry + NewLine);
    return Result;
}

void TIniFile::Save(const TLines& NewLines) const {
    // Rewriting a file that was not read whole would lose what was not read.
    if (!FReadWhole) throw WriteError(FFileName, FReadFailure);
    try {
        TReplacingFile File(FFileName);
        File.Write(FMark + Join(NewLines));
        File.Commit();
    } catch (const EFileNotReplaced& Refusal) {
        throw WriteError(FFileName, Refusal.Reason());
    }
}
