# shellcheck shell=bash
# What scripts/build-windows and scripts/build-web share: the library built
# once for the platform (scripts/allegro-source.sh), the assets from a
# native build of tools/mkassets (they are the same on every platform), the
# game built for the platform with the library and the assets, and its zip.
# Sourced, not run: it sets root (the source tree) and defines cross_build.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/allegro-source.sh
. "$root/scripts/allegro-source.sh"

# Builds the game for PLATFORM (a FOURTONES_PLATFORM) into the folder OUT,
# ending with the path of the zip there: the library in OUT/allegro (kept
# while KEY stays the same; allegro_build says how, WHAT and the rest are
# its), the assets in OUT/native, the game in OUT/game.
# Usage: cross_build OUT PLATFORM TOOLCHAIN KEY WHAT [PATCH...] -- LIBRARY_CMAKE_ARGS...
cross_build() {
  local out=$1 platform=$2 toolchain=$3 jobs
  shift 3
  jobs=$(nproc)
  allegro_build "$out" "$@"

  cmake -S "$root" -B "$out/native" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$out/native" --parallel "$jobs" --target assets >/dev/null

  cmake -S "$root" -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DFOURTONES_PLATFORM="$platform" -DFOURTONES_ALLEGRO_PREFIX="$out/allegro" \
        -DFOURTONES_ASSETS_DIR="$out/native" -DFOURTONES_ZIP_DIR="$out" >/dev/null
  cmake --build "$out/game" --parallel "$jobs"
  ls "$out"/fourtones-*.zip
}
