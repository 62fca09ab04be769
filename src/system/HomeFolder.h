// SPDX-License-Identifier: MIT
#pragma once
// The running user's home folder.

#include <string>

// The folder HOME names, else the one in the user's password entry; empty when neither says.
std::string HomeFolder();
