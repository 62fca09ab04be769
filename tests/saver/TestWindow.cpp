// SPDX-License-Identifier: MIT
// A foreign window for trying the saver by hand, and its screenshots.
//   saver-test-window WIDTH HEIGHT   creates a window, prints its id, keeps it until killed
//   saver-test-window shot ID FILE   writes what window ID ("root" for the root window) shows as a binary PPM
//   saver-test-window swarm ID       ends with 0 when window ID ("root") shows the swarm from edge to edge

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

// Much of the window lit, in many colours, and each quarter lit: the swarm fills the window.
int CheckSwarm(Display* Display, Window Shown) {
    const TShot Shot = TakeShot(Display, Shown);
    const int W = Shot.Width;
    const int H = Shot.Height;
    const int Quarters[] = {Shot.LitPixelsIn(0, 0, W / 2, H / 2), Shot.LitPixelsIn(W / 2, 0, W, H / 2),
                            Shot.LitPixelsIn(0, H / 2, W / 2, H), Shot.LitPixelsIn(W / 2, H / 2, W, H)};
    bool EachQuarterLit = true;
    for (const int Lit : Quarters) EachQuarterLit = EachQuarterLit && Lit > W * H / 800;
    std::printf("%dx%d: %d lit pixels (by quarter %d %d %d %d) in %zu colours\n", W, H, Shot.LitPixels(), Quarters[0],
                Quarters[1], Quarters[2], Quarters[3], Shot.Colours());
    const bool Swarm = Shot.LitPixels() > W * H / 50 && Shot.Colours() > 100 && EachQuarterLit;
    return Swarm ? EXIT_SUCCESS : EXIT_FAILURE;
}

Window Named(Display* Display, const char* Id) {
    return std::strcmp(Id, "root") == 0 ? DefaultRootWindow(Display) : std::strtoul(Id, nullptr, 0);
}

} // namespace

int main(int Argc, char** Argv) {
    Display* Display = XOpenDisplay(nullptr);
    if (!Display) return EXIT_FAILURE;
    if (Argc == 4 && std::strcmp(Argv[1], "shot") == 0) {
        const int Result = WriteShot(Display, Named(Display, Argv[2]), Argv[3]);
        XCloseDisplay(Display);
        return Result;
    }
    if (Argc == 3 && std::strcmp(Argv[1], "swarm") == 0) {
        const int Result = CheckSwarm(Display, Named(Display, Argv[2]));
        XCloseDisplay(Display);
        return Result;
    }
    if (Argc != 3) return EXIT_FAILURE;
    const Window Created = CreateTestWindow(Display, std::atoi(Argv[1]), std::atoi(Argv[2]));
    std::printf("0x%lx\n", Created);
    std::fflush(stdout);
    for (;;) pause();
}
