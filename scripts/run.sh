#!/bin/sh
# Builds the program when needed (not the tests or the benchmarks) and
# starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh mirovane
exec ./build/app/mirovane "$@"
