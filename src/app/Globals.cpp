#include "Globals.h"

#include "ExeName.h"
#include "InstanceMarker.h"

#include <memory>

namespace {

constexpr char PathDelimiter = '/';
const char* const IniExtension = ".INI";

// Computed once as the program starts, from the executable's own location.
const std::string ExeFullName = ExecutableFileName();
const std::string ExeFolder = ExtractFolder(ExeFullName);
const std::string IniFileName = IniFileNameFor(ExeFullName);

// Held open until the program ends; closing it frees the name for the next instance.
std::unique_ptr<TInstanceMarker> InstanceMarker;

} // namespace

const std::string& GetExeFolder() {
    return ExeFolder;
}

const std::string& GetIniFileName() {
    return IniFileName;
}

std::string ExtractFolder(const std::string& FullName) {
    const auto Delimiter = FullName.rfind(PathDelimiter);
    return Delimiter == std::string::npos ? std::string() : FullName.substr(0, Delimiter + 1);
}

std::string IniFileNameFor(const std::string& ExeFullName) {
    const std::string Folder = ExtractFolder(ExeFullName);
    const std::string FileName = ExeFullName.substr(Folder.size());
    const std::string BaseName = FileName.substr(0, FileName.find('.'));
    return Folder + BaseName + IniExtension;
}

std::string JoinPath(const std::vector<std::string>& Pieces) {
    std::string Path;
    for (std::size_t i = 0; i < Pieces.size(); ++i) {
        Path += Pieces[i];
        const bool IsLast = i + 1 == Pieces.size();
        if (!IsLast && (Path.empty() || Path.back() != PathDelimiter)) Path += PathDelimiter;
    }
    return Path;
}

bool IsAlreadyRunning(const std::string& SemaphoreName) {
    InstanceMarker = std::make_unique<TInstanceMarker>(SemaphoreName);
    return InstanceMarker->Valid() && InstanceMarker->AlreadyExisted();
}
