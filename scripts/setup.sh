# Installs what the build needs and is missing, then builds. Sourced by start and test.
set -euo pipefail

packages=(
    g++ cmake make                        # compiler and build
    qt6-base-dev qt6-qpa-plugins          # window, controls, event loop; X11 platform plugin
    fonts-dejavu-core                     # a sans-serif font for the controls
    libzstd-dev                           # recorded frames held compressed
    libpng-dev                            # the renderer's still images
    libgtest-dev libgmock-dev             # tests
    libbenchmark-dev                      # speed measurements
    libx11-dev libxext-dev                # the screen saver: Xlib and its shared-memory extension
    xvfb xauth xdotool imagemagick        # the real-window tests and their screenshots
    xscreensaver                          # starts the screen saver as its users will
    twm x11-utils                         # their window manager; xwininfo and a second window
    ffmpeg                                # judges the movies the tests write
    passwd                                # useradd: files of another user in the file-safety tests
)

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
