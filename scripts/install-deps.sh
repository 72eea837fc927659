#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
# Safe to run again: nothing happens when everything is there.
set -eu
case $0 in
*/*) cd "${0%/*}/.." ;;
*) cd .. ;;
esac

# fonts-dejavu-core: "DejaVu Sans", the font the tests that measure text pin.
PACKAGES="build-essential cmake pkg-config qt6-base-dev qt6-image-formats-plugins libgraphicsmagick++1-dev fonts-dejavu-core libjpeg-dev libpng-dev libtiff-dev"

# libseccomp-dev: the system-call filter of the process that decodes pictures.
PACKAGES="$PACKAGES libseccomp-dev"

# ninja-build: the build's look for changes, which with nothing changed
# runs no other program than CMake's check of its source lists.
PACKAGES="$PACKAGES ninja-build"

# Once every package was found, the list is kept in the build folder; while
# the list is the same and nothing was installed or removed since (dpkg's
# status file is older), there is nothing to look up. scripts/build.sh
# removes it when a build fails.
STAMP=build/.packages-found
if [ -f "$STAMP" ] && [ "$STAMP" -nt /var/lib/dpkg/status ] \
    && IFS= read -r found < "$STAMP" && [ "$found" = "$PACKAGES" ]; then
    exit 0
fi

# One query for all of them; a package dpkg has never heard of prints
# nothing on standard output.
# shellcheck disable=SC2086
found=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' $PACKAGES 2>/dev/null || true)
missing=""
for p in $PACKAGES; do
    if ! printf '%s\n' "$found" | grep -q "^$p\(:[a-z0-9]*\)\? ii"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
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
fi

mkdir -p build
printf '%s\n' "$PACKAGES" > "$STAMP"
