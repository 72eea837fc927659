#!/bin/sh
# Builds the program when needed (not the tests or the benchmarks) and
# starts it.
set -eu
case $0 in
*/*) cd "${0%/*}/.." ;;
*) cd .. ;;
esac
./scripts/build.sh mirovane
exec ./build/app/mirovane "$@"
