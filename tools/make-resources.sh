#!/bin/sh
# Rebuilds the resource and sample pictures in resources/ from tools/mkresources.cpp.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
# The label and the logo are lettered in URW Gothic; without it another font
# stands in and the committed pictures change.
if ! fc-list | grep -q "URW Gothic"; then
    echo "make-resources: the font URW Gothic is missing (Debian package fonts-urw-base35)" >&2
    exit 1
fi
cmake -S "$root/tools" -B "$root/build-tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-tools" -j4 >/dev/null
QT_QPA_PLATFORM=offscreen "$root/build-tools/mkresources" "$root/resources"
