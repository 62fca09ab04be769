// SPDX-License-Identifier: MIT
#pragma once
// An environment variable set (or removed: no value) while this lives, put back as it was after.

#include <cstdlib>
#include <optional>
#include <string>

class TScopedVariable {
public:
    TScopedVariable(const char* Name, const std::optional<std::string>& Value) : FName(Name) {
        if (const char* Old = std::getenv(Name)) FOld = Old;
        Set(Value);
    }
    ~TScopedVariable() { Set(FOld); }
    TScopedVariable(const TScopedVariable&) = delete;
    TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& Value) {
        if (Value)
            setenv(FName, Value->c_str(), 1);
        else
            unsetenv(FName);
    }
    const char* FName;
    std::optional<std::string> FOld;
};
