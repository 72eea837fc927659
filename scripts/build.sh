#!/bin/sh
# Configures Mirovane into ./build (optimised, no debug info) and builds the
# targets named, or everything (the program, its tests and benchmarks) when
# none is named.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "$#" -gt 0 ]; then
    cmake --build build --parallel "$(nproc)" --target "$@"
else
    cmake --build build --parallel "$(nproc)"
fi
