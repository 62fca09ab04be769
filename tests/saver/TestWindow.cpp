// A foreign window for trying the saver by hand, and its screenshots.
//   saver-test-window WIDTH HEIGHT   creates a window, prints its id, keeps it until killed
//   saver-test-window shot ID FILE   writes what window ID ("root" for the root window) shows as a binary PPM

#include "XTestWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

int WriteShot(Display* Display, Window Shown, const char* FileName) {
    const TShot Shot = TakeShot(Display, Shown);
    FILE* File = std::fopen(FileName, "wb");
    if (!File) return EXIT_FAILURE;
    std::fprintf(File, "P6\n%d %d\n255\n", Shot.Width, Shot.Height);
    for (uint32_t Pixel : Shot.Pixels) {
        const unsigned char Rgb[3] = {static_cast<unsigned char>(Pixel >> 16), static_cast<unsigned char>(Pixel >> 8),
                                      static_cast<unsigned char>(Pixel)};
        std::fwrite(Rgb, 1, sizeof Rgb, File);
    }
    return std::fclose(File) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int Argc, char** Argv) {
    Display* Display = XOpenDisplay(nullptr);
    if (!Display) return EXIT_FAILURE;
    if (Argc == 4 && std::strcmp(Argv[1], "shot") == 0) {
        const bool Root = std::strcmp(Argv[2], "root") == 0;
        const int Result = WriteShot(Display, Root ? DefaultRootWindow(Display) : std::strtoul(Argv[2], nullptr, 0), Argv[3]);
        XCloseDisplay(Display);
        return Result;
    }
    if (Argc != 3) return EXIT_FAILURE;
    const Window Created = CreateTestWindow(Display, std::atoi(Argv[1]), std::atoi(Argv[2]));
    std::printf("0x%lx\n", Created);
    std::fflush(stdout);
    for (;;) pause();
}
