#!/bin/sh
# Builds Mirovane when needed and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
exec ./build/app/mirovane "$@"
