// SPDX-License-Identifier: MIT
#include "system/HomeFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A field of the running user's password entry; empty when there is none.
std::string PasswordEntryField(char* passwd::*Field) {
    // The entry's strings lie in Buffer, so the field is returned as a copy, made before Buffer
    // goes.
    std::vector<char> Buffer(16384);
    passwd Entry;
    passwd* Found = nullptr;
    // A user without an entry can give 0 with Found null, so both are checked.
    if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) != 0 || Found == nullptr) return {};
    return Found->*Field;
}

} // namespace

std::string HomeFolder() {
    const char* Home = std::getenv("HOME");
    // An empty HOME counts as unset.
    return Home != nullptr && *Home != '\0' ? Home : PasswordEntryField(&passwd::pw_dir);
}

std::string UserName() {
    return PasswordEntryField(&passwd::pw_name);
}

bool IsPrivateFolder(const std::string& Folder) {
    struct stat Info;
    // stat follows a symbolic link, so the folder it leads to is judged.
    return stat(Folder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode) && Info.st_uid == getuid()
           && (Info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
