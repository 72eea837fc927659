#!/bin/sh
# Configures Mirovane into ./build (optimised, no debug info) and builds the
# targets named, or everything (the program, its tests and benchmarks) when
# none is named.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Configured once; after that the build itself runs CMake again whenever a
# CMakeLists.txt changes, so an unchanged tree skips straight to the build.
# A configuration that stopped half-way left no build files: it runs again.
if ! grep -qs '^CMAKE_BUILD_TYPE:STRING=Release$' build/CMakeCache.txt \
    || ! { [ -f build/Makefile ] || [ -f build/build.ninja ]; }; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if [ "$#" -gt 0 ]; then
    cmake --build build --parallel "$(nproc)" --target "$@"
else
    cmake --build build --parallel "$(nproc)"
fi
