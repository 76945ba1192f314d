#!/usr/bin/env bash
# Installs what is needed, builds KORVELIN twice (plain, and with the address and
# undefined-behaviour sanitizers) and its Debian package, and runs every test
# through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
# Public test archives of other projects lie beside the repository, never in it;
# the tests that read them skip when the folder is absent.
if [ -d ../shared/corpus ]; then
  KORVELIN_SHARED_CORPUS=$(cd ../shared/corpus && pwd)
  export KORVELIN_SHARED_CORPUS
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELIN_TESTS=ON
cmake --build build -j"$jobs"
# The Debian package, from its own build directory, for the test that unpacks it.
bash scripts/package-deb.sh
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVELIN_SANITIZE=ON -DKORVELIN_TESTS=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# A short run of each decoder's fuzzer (about a minute in all), and of the
# archive reading's.
bash scripts/fuzz-decoders.sh 15
bash scripts/fuzz-archive-view.sh 30
