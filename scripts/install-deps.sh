#!/usr/bin/env bash
# Installs every Debian 12 package that building and testing the suite needs.
# Safe to run again: returns at once when everything is there. Needs root (or sudo).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev libgl-dev
    libmagickcore-6.q16-dev libmagickwand-6.q16-dev imagemagick
    libqpdf-dev qpdf
    libtiff-dev libdeflate-dev zlib1g-dev libheif-dev
    libexpected-dev libgtest-dev libsystemd-dev
    dbus python3-dbus python3-gi
    clang-14 libclang-rt-14-dev
    libtiff-tools poppler-utils xvfb xauth
    desktop-file-utils xdg-utils python3-xdg libxml2-utils file strace parallel
    systemd man-db
    dpkg-dev lintian appstream
    fonts-liberation2
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
