// SPDX-License-Identifier: MIT
#pragma once
// Where the program lives and keeps its files, computed once as it starts; the saver and the
// renderer find the window's settings through it too.

#include <string>
#include <vector>

// The executable's folder, with its trailing delimiter.
const std::string& GetExeFolder();
// The settings file the program writes: beside the executable when it keeps its files there (see
// KeepsFilesBeside), else the same name in the user's own settings folder.
const std::string& GetIniFileName();
// The settings file the program reads now: the one it writes once that exists, else the first settings
// installed with it.
std::string GetIniFileToRead();
// Where the movie goes: the executable's folder when it keeps its files there, else the user's videos folder.
const std::string& GetMovieFolder();
// Makes the user's settings folder before the settings file is written there.
void CreateIniFolder();

// The folder part of a full file name, up to and including its last delimiter.
std::string ExtractFolder(const std::string& FullName);
// The settings file name that belongs to an executable's full file name.
std::string IniFileNameFor(const std::string& ExeFullName);

// One path of the pieces, with one delimiter between each and the next.
std::string JoinPath(const std::vector<std::string>& Pieces);

// The user's folders as the desktop conventions name them.
struct TUserFolders {
    std::string Home;        // $HOME, else the password entry's
    std::string ConfigHome;  // $XDG_CONFIG_HOME when absolute, else ~/.config
};
// The running user's folders, from the environment.
TUserFolders CurrentUserFolders();
// The folder user-dirs.dirs names as XDG_VIDEOS_DIR when it exists, else the home folder.
std::string VideosFolder(const TUserFolders& Folders);

// The first settings installed with a program: the settings file's name in the shared data folder of
// the install prefix the executable sits in (<prefix>/share/tumblewisp/ for <prefix>/bin/).
std::string FirstSettingsFileFor(const std::string& ExeFullName);

// Where a program with this executable keeps its files.
struct TProgramFiles {
    std::string IniToWrite;
    std::string FirstSettings;
    std::string MovieFolder;
};
TProgramFiles ProgramFilesFor(const std::string& ExeFullName, bool FilesBeside, const TUserFolders& Folders);
// The settings file to read at this moment: the one the program writes once that exists, else the first settings.
std::string IniToRead(const TProgramFiles& Files);
// True when the running user may create files in the folder.
bool IsWritableFolder(const std::string& Folder);
// True for a copy that belongs to an installation: it sits in a system program folder, or its first
// settings were installed beside it (FirstSettingsFileFor). Such a copy never writes into its prefix.
bool IsInstalledCopy(const std::string& ExeFullName);
// True when the program keeps its settings and movie beside the executable: a copy of the user's
// own (a build folder, a copy in a home folder) in a folder the user may write.
bool KeepsFilesBeside(const std::string& ExeFullName);
// The settings file the program with this full file name reads, for programs started beside it.
std::string SettingsFileToRead(const std::string& ExeFullName);
