#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
# Safe to run again: nothing happens when everything is there.
set -eu

# fonts-dejavu-core: "DejaVu Sans", the font the tests that measure text pin.
PACKAGES="build-essential cmake pkg-config qt6-base-dev qt6-image-formats-plugins libgraphicsmagick++1-dev fonts-dejavu-core libjpeg-dev libtiff-dev"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "These Debian packages are needed:$missing" >&2
    echo "Run this script as root, or install sudo." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
