#!/usr/bin/env bash
# Builds the Debian package dist/korvelin_<version>_<arch>.deb from a build
# directory of its own (build-deb/, tests off); build/ is never touched.
# Install it with: apt install ./dist/korvelin_*.deb
#
# Environment: DEB_BUILD_DIR (build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${DEB_BUILD_DIR:-build-deb}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELIN_TESTS=OFF -DKORVELIN_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
mkdir -p dist
rm -f dist/korvelin_*.deb
(cd "$build" && cpack -G DEB -B "$PWD/_packages" >/dev/null)
mv "$build"/_packages/korvelin_*.deb dist/
rm -rf "$build/_packages"
ls dist/korvelin_*.deb
