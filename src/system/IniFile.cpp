// SPDX-License-Identifier: MIT
#include "system/IniFile.h"

#include "base/Errors.h"
#include "system/ReplacingFile.h"
#include "system/WholeFile.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

constexpr std::string_view LineFeed = "\n";
constexpr std::string_view CarriageReturnLineFeed = "\r\n";
constexpr int DecimalBase = 10;
constexpr int HexBase = 16;
// The magnitude of INT32_MIN, the largest any signed 32-bit value needs.
constexpr uint64_t LargestMagnitude = uint64_t{1} << 31;
// Settings files hold a few hundred bytes; this is far beyond any a person edits, yet bounds the
// memory a huge file can take.
constexpr off_t LargestFile = off_t{32} << 20;
// What many editors put at the start of a UTF-8 file.
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

// A carriage return counts as blank, so that one left at the very end of the file, without its
// line feed, reads as it does once a later write has ended its line.
bool IsBlank(char C) {
    return C == ' ' || C == '\t' || C == '\r';
}

bool IsBlankOrLineFeed(char C) {
    return IsBlank(C) || C == '\n';
}

std::string_view Trim(std::string_view Text) {
    while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
    return Text;
}

std::string_view Terminator(std::string_view Line) {
    if (!Line.ends_with('\n')) return {};
    return Line.ends_with(CarriageReturnLineFeed) ? CarriageReturnLineFeed : LineFeed;
}

std::string_view Body(std::string_view Line) {
    return Line.substr(0, Line.size() - Terminator(Line).size());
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

// A line of the text: where it starts, and its characters with its terminator.
struct TLine {
    size_t Start;
    std::string_view Text;
    size_t End() const { return Start + Text.size(); }
};

// The line that holds the character at At.
TLine LineAround(std::string_view Text, size_t At) {
    const size_t LineFeedBefore = Text.rfind('\n', At);
    const size_t Start = LineFeedBefore == std::string_view::npos ? 0 : LineFeedBefore + 1;
    const size_t LineFeedAt = Text.find('\n', At);
    const size_t End = LineFeedAt == std::string_view::npos ? Text.size() : LineFeedAt + 1;
    return TLine{Start, Text.substr(Start, End - Start)};
}

// The first line from At (where a line starts) on that holds C, or nothing. Searching for the one
// character that matters passes over countless other lines quickly.
std::optional<TLine> NextLineWith(std::string_view Text, size_t At, char C) {
    const size_t Found = Text.find(C, At);
    if (Found == std::string_view::npos) return std::nullopt;
    return LineAround(Text, Found);
}

// The first section header from At (where a line starts) on: a line with a bracket, so only those
// are looked at.
std::optional<TLine> NextHeader(std::string_view Text, size_t At) {
    for (auto Line = NextLineWith(Text, At, '['); Line; Line = NextLineWith(Text, Line->End(), '['))
        if (SectionName(Line->Text)) return Line;
    return std::nullopt;
}

std::optional<TLine> FindSection(std::string_view Text, std::string_view Section) {
    for (auto Header = NextHeader(Text, 0); Header; Header = NextHeader(Text, Header->End()))
        if (SameName(*SectionName(Header->Text), Section)) return Header;
    return std::nullopt;
}

// Where the section under Header ends: at the next header, or at the end of the text.
size_t SectionEnd(std::string_view Text, const TLine& Header) {
    const auto Next = NextHeader(Text, Header.End());
    return Next ? Next->Start : Text.size();
}

// A key's line in the section under Header: a line with an equals sign, as no header lies inside.
std::optional<TLine> FindKey(std::string_view Text, const TLine& Header, std::string_view Key) {
    const std::string_view UpToTheEnd = Text.substr(0, SectionEnd(Text, Header));
    for (auto Line = NextLineWith(UpToTheEnd, Header.End(), '='); Line;
         Line = NextLineWith(UpToTheEnd, Line->End(), '='))
        if (SameName(*KeyName(Line->Text), Key)) return Line;
    return std::nullopt;
}

// The section's last line that holds more than blanks: its header when it holds nothing else.
TLine LastFilledLine(std::string_view Text, const TLine& Header) {
    size_t End = SectionEnd(Text, Header);
    while (End > Header.End() && IsBlankOrLineFeed(Text[End - 1])) --End;
    return End == Header.End() ? Header : LineAround(Text, End - 1);
}

// The terminator of the text's first line, for the lines written into it.
std::string_view NewLineOf(std::string_view Text) {
    const size_t End = Text.find('\n');
    if (End == std::string_view::npos) return LineFeed;
    return Text.substr(0, End + 1).ends_with(CarriageReturnLineFeed) ? CarriageReturnLineFeed : LineFeed;
}

// Puts Key=Value into Text: over the key's first line in the section's first occurrence, else
// after the section's last filled line, else in a new section at the end. HeaderAt is where the
// section's header starts once known: what a value changes lies after it, so several values of
// one section search for it once.
void SetValue(std::string& Text, const std::string& Section, const std::string& Key, const std::string& Value,
              std::optional<size_t>& HeaderAt) {
    const std::string_view NewLine = NewLineOf(Text);
    const std::string Entry = Key + "=" + Value;
    const auto SectionLine = HeaderAt ? LineAround(Text, *HeaderAt) : FindSection(Text, Section);
    if (!SectionLine) {
        if (!Text.empty() && !Text.ends_with(LineFeed)) Text += NewLine;
        HeaderAt = Text.size();
        Text.append("[" + Section + "]").append(NewLine).append(Entry).append(NewLine);
        return;
    }
    HeaderAt = SectionLine->Start;
    if (const auto KeyLine = FindKey(Text, *SectionLine, Key)) {
        Text.replace(KeyLine->Start, Body(KeyLine->Text).size(), Entry);
        return;
    }
    const TLine Last = LastFilledLine(Text, *SectionLine);
    std::string Lines = Terminator(Last.Text).empty() ? std::string(NewLine) : std::string();
    Lines.append(Entry).append(NewLine);
    Text.insert(Last.End(), Lines);
}

// The most that writing Values into Section adds to a text: the section's header, a terminator for
// an unterminated last line, and each entry with the longest number and its terminator.
size_t MostAdded(const std::string& Section, const TIniFile::TIntegers& Values) {
    constexpr size_t LongestNumber = std::numeric_limits<int32_t>::digits10 + 2;  // "-2147483648"
    size_t Bytes = Section.size() + 2 * CarriageReturnLineFeed.size() + 2;
    for (const auto& Entry : Values) Bytes += Entry.first.size() + 1 + LongestNumber + CarriageReturnLineFeed.size();
    return Bytes;
}

Exception WriteError(const std::string& FileName, const std::string& Reason) {
    return Exception("Unable to write to " + FileName + ": " + Reason);
}

} // namespace

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {
    std::optional<std::string> Text = ReadWholeFile(FFileName, LargestFile, FReadFailure);
    FReadWhole = Text.has_value();
    if (!Text) return;
    FText = std::move(*Text);
    if (FText.starts_with(Utf8Mark)) {
        FMark = Utf8Mark;
        FText.erase(0, Utf8Mark.size());
    }
}

const std::string& TIniFile::FileName() const {
    return FFileName;
}

const std::string& TIniFile::ReadFailure() const {
    return FReadFailure;
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Key, int32_t Default) const {
    const auto SectionLine = FindSection(FText, Section);
    if (!SectionLine) return Default;
    const auto KeyLine = FindKey(FText, *SectionLine, Key);
    if (!KeyLine) return Default;
    return ParseInteger(Unquote(ValueText(KeyLine->Text))).value_or(Default);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Key, int32_t Value) {
    WriteIntegers(Section, {{Key, Value}});
}

void TIniFile::WriteIntegers(const std::string& Section, const TIntegers& Values) {
    // Rewriting a file that was not read whole would lose what was not read.
    if (!FReadWhole) throw WriteError(FFileName, FReadFailure);
    // The copy has room for what is added, so that it is not moved as it grows.
    std::string NewText;
    NewText.reserve(FText.size() + MostAdded(Section, Values));
    NewText.append(FText);
    std::optional<size_t> HeaderAt;
    for (const auto& [Key, Value] : Values) SetValue(NewText, Section, Key, std::to_string(Value), HeaderAt);
    Save(NewText);
    FText = std::move(NewText);
}

void TIniFile::Save(const std::string& NewText) const {
    try {
        TReplacingFile File(FFileName);
        File.Write(FMark);
        File.Write(NewText);
        File.Commit();
    } catch (const EFileNotReplaced& Refusal) {
        throw WriteError(FFileName, Refusal.Reason());
    }
}
