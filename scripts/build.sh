#!/bin/sh
# Configures Mirovane into ./build (optimised, no debug info, built by
# Ninja) and builds the targets named, or everything (the program, its
# tests and benchmarks) when none is named.
#
# With nothing changed this is the whole of a start's wait before the
# program, so it runs as few programs as it can: one look at the cache,
# the packages' stamp, and Ninja, which checks only what the targets named
# are made from.
set -eu
case $0 in
*/*) cd -P "${0%/*}/.." ;;
*) cd -P .. ;;
esac

# Configured once, by Ninja, for this folder, optimised: the cache holds
# these three lines. After that the build itself runs CMake again whenever
# a CMakeLists.txt changes, so an unchanged tree skips straight to the
# build. A build folder made by another generator (Makefiles, from an
# earlier checkout) or for a source folder elsewhere (copied from another
# checkout or machine) cannot be configured here again; everything in it
# is built from the sources, so it starts afresh.
settled=0
if [ -f build/CMakeCache.txt ]; then
    settled=$(grep -cxF -e 'CMAKE_GENERATOR:INTERNAL=Ninja' -e "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" \
        -e 'CMAKE_BUILD_TYPE:STRING=Release' build/CMakeCache.txt || true)
    if [ "$settled" != 3 ] \
        && [ "$(grep -cxF -e 'CMAKE_GENERATOR:INTERNAL=Ninja' -e "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" \
                 build/CMakeCache.txt || true)" != 2 ]; then
        echo "build.sh: ./build was made by another generator or for another folder; building it afresh" >&2
        rm -rf build
    fi
fi

# A configuration that stopped half-way left no build files: it runs again.
build() {
    if [ "$settled" != 3 ] || [ ! -f build/build.ninja ]; then
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || return
    fi
    (cd build && ninja "$@")
}

# The packages' stamp (scripts/install-deps.sh) says they were all there
# when it was written. A build that fails may be missing one since, or be
# a folder copied from a machine that had them, so the stamp holds only
# while the build succeeds: a failed build looks the packages up again,
# and is configured and tried once more when that installed something.
./scripts/install-deps.sh
if ! build "$@"; then
    rm -f build/.packages-found
    before=$(stat -c %.9Y /var/lib/dpkg/status 2>/dev/null || true)
    ./scripts/install-deps.sh
    settled=0
    if [ "$(stat -c %.9Y /var/lib/dpkg/status 2>/dev/null || true)" = "$before" ] || ! build "$@"; then
        rm -f build/.packages-found
        exit 1
    fi
fi
