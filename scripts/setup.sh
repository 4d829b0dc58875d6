# Shared by the scripts: installs what a fresh Debian machine lacks and configures
# and builds one preset. Sourced, not run.

TESSALINE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs the given Debian packages that are not installed yet.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Everything the build and the tests use.
# fonts-liberation: a face of the form font's narrow metrics, so the main
# window's fixed-size controls hold their texts.
# e2fsprogs: chattr, to protect a file from root in a test.
# libssl-dev: the cut hashes every bitmap it writes for the world file, and
# OpenSSL's SHA-256 is several times Qt's (Qt's is the fallback without it).
# libgdal-dev: tessaline-cut reads terrain rasters through GDAL; gdal-bin's
# gdal_translate makes the tests' float GeoTIFF.
# libpng-dev: PNG pictures are decoded through libpng itself, which Qt Gui's
# reader lets print on standard error.
# libqt6opengl6-dev: the 3D view's OpenGL module. xvfb, xauth and Mesa's
# libgl1-mesa-dri: its tests draw on a virtual display with the software
# OpenGL renderer, as on a machine without a graphics card.
BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-qpa-plugins libpng-dev libssl-dev libgdal-dev gdal-bin fonts-dejavu-core fonts-liberation e2fsprogs
    libqt6opengl6-dev xvfb xauth libgl1-mesa-dri)
# libFuzzer and the sanitizers' runtime come with Debian's clang.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The .deb: dpkg-shlibdeps finds the Qt runtime packages, and CPack uses file to
# tell which installed files are programs; desktop-file-validate checks the entry.
PACKAGE_PACKAGES=(dpkg-dev file desktop-file-utils)
# The format check: Debian's clang-format, the version .clang-format was written for.
FORMAT_PACKAGES=(clang-format git)
# The benchmarks: GNU time for a program's peak memory.
BENCH_PACKAGES=(time)
# The Windows build (scripts/windows): MinGW-w64 with POSIX threads, Debian's
# Qt host tools (moc, rcc, uic: the version of the Qt for Windows), zlib built
# for Windows, and dpkg-dev, which unpacks libpng's source for its Windows build.
WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-tools qt6-base-dev-tools libz-mingw-w64-dev
    dpkg-dev xz-utils)
# Running it: Wine, and a virtual display for the window.
WINE_PACKAGES=(wine64 xvfb xauth x11-apps)

build_preset() {
    local preset=$1
    cmake --preset "$preset" -S "$TESSALINE_ROOT" >/dev/null
    cmake --build --preset "$preset" -j"$(nproc)"
}
