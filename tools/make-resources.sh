#!/bin/sh
# Rebuilds the resource and sample pictures in resources/ from tools/mkresources.cpp.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root/tools" -B "$root/build-tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-tools" -j4 >/dev/null
QT_QPA_PLATFORM=offscreen "$root/build-tools/mkresources" "$root/resources"
