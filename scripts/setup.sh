# Installs what the build needs and is missing, then builds. Sourced by start and test.
set -euo pipefail

packages=(
    g++ cmake make                        # compiler and build
    qt6-base-dev qt6-qpa-plugins          # window, controls, event loop; X11 platform plugin
    fonts-dejavu-core                     # a sans-serif font for the controls
    libpng-dev                            # the renderer's still images
    libgtest-dev libgmock-dev             # tests
    libbenchmark-dev                      # speed measurements
    xvfb xauth xdotool                    # the real-window tests
    ffmpeg                                # judges the movies the tests write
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
