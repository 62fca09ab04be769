// SPDX-License-Identifier: MIT
#include "system/ProgramFiles.h"

#include "system/ExeName.h"
#include "system/HomeFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Decides where settings and movies go from where the executable lies. A copy that is not
// installed and sits in a writable folder keeps both beside itself; otherwise settings go under
// the config home and movies to the user's videos folder or home. The choice is made once, during
// static initialization, and the getters return parts of it. Only the file to read is looked up at
// each call: the first settings serve until the user's own file exists.
constexpr char PathDelimiter = '/';
const char* const IniExtension = ".INI";
// The user's settings folder of the program, inside the config home.
const char* const UserFolderName = "tumblewisp";
// Where the first settings are installed, relative to the executable's folder, so that any install prefix works.
const char* const FirstSettingsFolder = TUMBLEWISP_FIRST_SETTINGS_FOLDER;
const std::string VideosKey = "XDG_VIDEOS_DIR=";
// The system's program folders: a copy there was installed, whoever can write the folder.
const char* const SystemProgramFolders[] = {"/bin/", "/sbin/", "/usr/bin/", "/usr/sbin/", "/usr/games/",
                                            "/usr/local/bin/", "/usr/local/sbin/", "/usr/local/games/"};
const std::string HomeVariable = "$HOME";

std::string Environment(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value ? Value : "";
}

bool IsFile(const std::string& FileName) {
    std::error_code Ignored;
    // With an error_code, a missing or unreachable file gives false instead of an exception.
    return std::filesystem::is_regular_file(FileName, Ignored);
}

bool IsFolder(const std::string& Folder) {
    std::error_code Ignored;
    return std::filesystem::is_directory(Folder, Ignored);
}

// A user-dirs.dirs value: double-quoted, either "$HOME/..." or an absolute path.
std::string UserDirValue(std::string Value, const std::string& Home) {
    if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"') Value = Value.substr(1, Value.size() - 2);
    if (Value.starts_with(HomeVariable)) return Home + Value.substr(HomeVariable.size());
    // A relative value becomes empty, which is no folder, so VideosFolder falls back to the home
    // folder.
    return Value.starts_with(PathDelimiter) ? Value : std::string();
}

// Computed once as the program starts, from the executable's own location.
const std::string ExeFullName = ExecutableFileName();
const std::string ExeFolder = ExtractFolder(ExeFullName);
// Globals in one file are initialized from top to bottom, so this must stay below ExeFullName and
// the string constants that VideosFolder reads.
const TProgramFiles Files = ProgramFilesFor(ExeFullName, KeepsFilesBeside(ExeFullName), CurrentUserFolders());

} // namespace

const std::string& GetExeFolder() {
    return ExeFolder;
}

const std::string& GetIniFileName() {
    return Files.IniToWrite;
}

std::string GetIniFileToRead() {
    return IniToRead(Files);
}

const std::string& GetMovieFolder() {
    return Files.MovieFolder;
}

void CreateIniFolder() {
    const std::string Folder = ExtractFolder(Files.IniToWrite);
    if (Folder == ExeFolder) return;
    // A folder that cannot be made shows as the write's own error, which names the file.
    std::error_code LeftToTheWrite;
    std::filesystem::create_directories(Folder, LeftToTheWrite);
}

std::string ExtractFolder(const std::string& FullName) {
    const auto Delimiter = FullName.rfind(PathDelimiter);
    // The delimiter is kept: "/opt/x/prog" gives "/opt/x/", and a bare name gives an empty string.
    return Delimiter == std::string::npos ? std::string() : FullName.substr(0, Delimiter + 1);
}

std::string IniFileNameFor(const std::string& ExeFullName) {
    const std::string Folder = ExtractFolder(ExeFullName);
    const std::string FileName = ExeFullName.substr(Folder.size());
    // The name is cut at its first dot, so "/opt/x/prog.bin.old" leads to "/opt/x/prog.INI";
    // without a dot the whole name stays.
    const std::string BaseName = FileName.substr(0, FileName.find('.'));
    return Folder + BaseName + IniExtension;
}

std::string JoinPath(const std::vector<std::string>& Pieces) {
    std::string Path;
    for (std::size_t i = 0; i < Pieces.size(); ++i) {
        Path += Pieces[i];
        const bool IsLast = i + 1 == Pieces.size();
        // A piece that already ends in a delimiter gets no second one, while an empty first piece
        // still gets one: "" and ".config" give "/.config".
        if (!IsLast && (Path.empty() || Path.back() != PathDelimiter)) Path += PathDelimiter;
    }
    return Path;
}

TUserFolders CurrentUserFolders() {
    TUserFolders Folders;
    Folders.Home = HomeFolder();
    Folders.ConfigHome = Environment("XDG_CONFIG_HOME");
    // An unset, empty or relative value gives way to .config in the home folder.
    if (!Folders.ConfigHome.starts_with(PathDelimiter)) Folders.ConfigHome = JoinPath({Folders.Home, ".config"});
    return Folders;
}

std::string VideosFolder(const TUserFolders& Folders) {
    std::ifstream UserDirs(JoinPath({Folders.ConfigHome, "user-dirs.dirs"}));
    std::string Line;
    std::string Videos;
    // Reading on to the end lets the last matching line win; a file that cannot be opened leaves
    // Videos empty.
    while (std::getline(UserDirs, Line))
        if (Line.starts_with(VideosKey)) Videos = UserDirValue(Line.substr(VideosKey.size()), Folders.Home);
    return IsFolder(Videos) ? Videos : Folders.Home;
}

std::string FirstSettingsFileFor(const std::string& ExeFullName) {
    const std::string ExeFolder = ExtractFolder(ExeFullName);
    const std::string FileName = IniFileNameFor(ExeFullName).substr(ExeFolder.size());
    // Any "." and ".." steps are folded by text alone, so the file need not exist.
    return std::filesystem::path(JoinPath({ExeFolder + FirstSettingsFolder, FileName})).lexically_normal().string();
}

TProgramFiles ProgramFilesFor(const std::string& ExeFullName, bool FilesBeside, const TUserFolders& Folders) {
    const std::string BesideExe = IniFileNameFor(ExeFullName);
    const std::string FileName = BesideExe.substr(ExtractFolder(BesideExe).size());
    const std::string IniToWrite = FilesBeside ? BesideExe : JoinPath({Folders.ConfigHome, UserFolderName, FileName});
    return {IniToWrite, FirstSettingsFileFor(ExeFullName), FilesBeside ? ExtractFolder(ExeFullName) : VideosFolder(Folders)};
}

std::string IniToRead(const TProgramFiles& Files) {
    return IsFile(Files.IniToWrite) ? Files.IniToWrite : Files.FirstSettings;
}

bool IsWritableFolder(const std::string& Folder) {
    // An empty folder comes from a bare file name and means the current one.
    return access(Folder.empty() ? "." : Folder.c_str(), W_OK) == 0;
}

bool IsInstalledCopy(const std::string& ExeFullName) {
    const std::string Folder = ExtractFolder(ExeFullName);
    for (const char* SystemFolder : SystemProgramFolders)
        if (Folder == SystemFolder) return true;
    // Outside those folders, first settings found at their place relative to the executable mark
    // it as installed.
    return IsFile(FirstSettingsFileFor(ExeFullName));
}

bool KeepsFilesBeside(const std::string& ExeFullName) {
    // Being installed outweighs write access, so root running an installed copy still gets files
    // in the user folders.
    return !IsInstalledCopy(ExeFullName) && IsWritableFolder(ExtractFolder(ExeFullName));
}

namespace {

// Unlike Files, this looks at the environment and the disk afresh on each call, for whichever
// executable is named.
TProgramFiles CurrentProgramFilesFor(const std::string& ExeFullName) {
    return ProgramFilesFor(ExeFullName, KeepsFilesBeside(ExeFullName), CurrentUserFolders());
}

} // namespace

std::string SettingsFileToRead(const std::string& ExeFullName) {
    return IniToRead(CurrentProgramFilesFor(ExeFullName));
}
