// SPDX-License-Identifier: MIT
// The settings file's text: whatever it holds, it is read safely, and the reader and the writer
// agree. After one of the sliders' keys is written, that key reads as written and every other as
// before, in memory and from the file.

#include "system/IniFile.h"
#include "scene/SceneSettings.h"

#include "base/Errors.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

constexpr int32_t Default = -123456;
constexpr int32_t Written = 4321;

// A file of this process's own, rewritten for every input and removed at the end.
struct TScratchFile {
    ~TScratchFile() { std::filesystem::remove(Name); }
    const std::string Name =
        (std::filesystem::temp_directory_path() / ("tumblewisp-fuzz-" + std::to_string(getpid()) + ".ini")).string();
};

const std::string& FileName() {
    static const TScratchFile File;
    return File.Name;
}

std::array<int32_t, SliderSettings.size()> Values(const TIniFile& Ini) {
    std::array<int32_t, SliderSettings.size()> Read{};
    for (size_t I = 0; I < SliderSettings.size(); ++I) Read[I] = Ini.ReadInteger(SettingsSection, SliderSettings[I].Key, Default);
    return Read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::ofstream(FileName(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    TIniFile Ini(FileName());
    ReadSliderPositions(Ini, DesignPositions());
    std::array<int32_t, SliderSettings.size()> Expected = Values(Ini);
    const size_t Key = Size % SliderSettings.size();
    try {
        Ini.WriteInteger(SettingsSection, SliderSettings[Key].Key, Written);
    } catch (const Exception&) {
        return 0;
    }
    Expected[Key] = Written;
    if (Values(Ini) != Expected || Values(TIniFile(FileName())) != Expected) std::abort();
    return 0;
}
