// SPDX-License-Identifier: MIT
#pragma once
// The running user's home folder and name, and whether a folder is the user's own.

#include <string>

// The folder HOME names, else the one in the user's password entry; empty when neither says.
std::string HomeFolder();
// The running user's name, from the password entry; empty when there is none.
std::string UserName();
// True when Folder is a folder of this user that no other user may write.
bool IsPrivateFolder(const std::string& Folder);
