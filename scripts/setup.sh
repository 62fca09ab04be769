# SPDX-License-Identifier: MIT
# Installs the packages that are missing and configures the build folder; sourced by start and test,
# which each install only what they need.
set -euo pipefail

program_packages=(
    g++ cmake ninja-build                 # compiler and build
    qt6-base-dev qt6-qpa-plugins          # window, controls, event loop; X11 platform plugin
    fonts-dejavu-core                     # a sans-serif font for the controls
    libzstd-dev                           # recorded frames and replays held compressed
    libxxhash-dev                         # the digests a replay checks its frames by
    libpng-dev                            # the renderer's still images
    libavformat-dev libavcodec-dev        # the renderer's MP4, WebM and GIF (x264, libvpx and the GIF
    libswscale-dev libavutil-dev pkgconf  #   encoder come with libavcodec), found through pkg-config
    libx11-dev libxext-dev                # the screen saver: Xlib and its shared-memory extension,
    libxrender-dev                        #   and RENDER, with which the X server enlarges its picture
    libwayland-dev wayland-protocols      # the saver on Wayland: the client library, xdg-shell and
    plasma-wayland-protocols              #   ext-idle-notify, KDE's idle notice (sway 1.7's), and
    librust-wayland-protocols-dev         #   wlroots' layer shell, found among a Rust crate's sources
)
test_packages=(
    libgtest-dev libgmock-dev             # tests
    libbenchmark-dev                      # speed measurements
    xscreensaver-data-extra               # standard hacks the saver's CPU is measured beside
    xvfb xauth xdotool imagemagick        # the real-window tests and their screenshots
    xscreensaver procps                   # starts the screen saver as its users will; pgrep finds the hack
    twm x11-utils                         # their window manager; xwininfo and a second window
    weston qt6-wayland                    # a Wayland compositor without a screen, and Qt's plugin for it
    sway grim wtype                       # the saver on Wayland: the desktop, its screenshots, a key
    ffmpeg                                # judges the movies the tests write
    passwd                                # useradd: files of another user in the file-safety tests
    bindfs                                # a FUSE folder: a file system without unnamed temporary files
    desktop-file-utils appstream          # validate the installed desktop entry and metainfo
    dpkg-dev lintian file                 # build and check the .deb; the icons' sizes
    man-db                                # man and lexgrog check the man pages
)
fuzz_packages=(
    clang-14 libclang-rt-14-dev           # the parsers' fuzz targets: clang and its libFuzzer
)

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

# Installs what is missing, or says how when neither root nor sudo can.
install_missing() {
    local installed package
    local missing=()
    installed=$'\n'$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "$@" 2>/dev/null \
                     | awk '$2 == "installed" { print $1 }')$'\n' || true
    for package in "$@"; do
        [[ $installed == *$'\n'$package$'\n'* ]] || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "These packages are missing: ${missing[*]}" >&2
            echo "There is no sudo here: install them as root, then run this again:" >&2
            echo "    apt-get update && apt-get install -y ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
}

# Configures the build folder from the plain preset with the options given. A new folder gets
# Ninja, which finds nothing to do in a fraction of a second; a folder made with another generator
# keeps it.
configure() {
    local generator=()
    [ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
    cmake -S "$root" -B "$build" --preset plain "${generator[@]}" "$@"
}
