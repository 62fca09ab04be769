// SPDX-License-Identifier: MIT
#pragma once
// A system user made for one test and removed after it, so that a file can really belong to
// someone else while the tests run as root.

#include <cstdlib>
#include <string>

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

// Needs root and useradd: check Exists() and skip the test otherwise. Role tells apart the users
// one test makes.
class TTestUser {
public:
    explicit TTestUser(const std::string& Role = "") : FName("twtest" + std::to_string(getpid()) + Role) {
        const std::string Add = "useradd --system --no-create-home --shell /usr/sbin/nologin " + FName + " 2>/dev/null";
        if (std::system(Add.c_str()) != 0) return;
        if (const passwd* Entry = getpwnam(FName.c_str())) {
            FUid = Entry->pw_uid;
            FGid = Entry->pw_gid;
            FExists = true;
        }
    }
    ~TTestUser() {
        if (!FExists) return;
        // A user that cannot be removed stays for the machine's owner to see; the test has its result.
        [[maybe_unused]] const int Status = std::system(("userdel " + FName + " 2>/dev/null").c_str());
    }
    TTestUser(const TTestUser&) = delete;
    TTestUser& operator=(const TTestUser&) = delete;

    bool Exists() const { return FExists; }
    uid_t Uid() const { return FUid; }
    gid_t Gid() const { return FGid; }

private:
    std::string FName;
    bool FExists = false;
    uid_t FUid = 0;
    gid_t FGid = 0;
};
