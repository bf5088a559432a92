#!/usr/bin/env bash
# Builds the Debian package pixavo-imgmill_<version>_<arch>.deb into build-package/: the programs
# alone (no tests), installed under /usr, with the dependencies dpkg-shlibdeps finds. Install it
# with `apt-get install ./build-package/pixavo-imgmill_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXAVO_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB)
ls "$build"/pixavo-imgmill_*.deb
