// SPDX-License-Identifier: MIT
#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

class TTempFolder {
public:
    explicit TTempFolder(const std::string& Prefix) {
        std::string Template = (std::filesystem::temp_directory_path() / (Prefix + ".XXXXXX")).string();
        if (mkdtemp(Template.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        FPath = Template;
    }
    ~TTempFolder() { std::filesystem::remove_all(FPath); }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};
