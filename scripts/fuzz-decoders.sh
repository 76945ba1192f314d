#!/usr/bin/env bash
# Builds the fuzz targets of the ZIP method decoders with clang (libFuzzer plus the
# address and undefined-behaviour sanitizers) in build-fuzz and runs each one,
# seeded with the raw streams of the test archives.
# Usage: scripts/fuzz-decoders.sh [seconds per decoder]   (default: 60 in all)
set -euo pipefail
cd "$(dirname "$0")/.."

fuzzers=(shrink_fuzz reduce_fuzz implode_fuzz deflate64_fuzz)
seconds=${1:-$((60 / ${#fuzzers[@]}))}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELIN_FUZZ=ON -DKORVELIN_SANITIZE=ON -DKORVELIN_TESTS=OFF >/dev/null
cmake --build "$build" --target "${fuzzers[@]}" -j2

# Seeds: each compressed member of the legacy archives of the shared corpus
# (KORVELIN_SHARED_CORPUS, when it is at hand), behind the harness's 5-byte
# header (variant, stated size in 3 bytes, chunk size 0 = large).
python3 - "$build/fuzz-corpus" "${KORVELIN_SHARED_CORPUS:-/nonexistent}/legacy" <<'PY'
import os, struct, sys, zipfile
out, data = sys.argv[1], sys.argv[2]
targets = {1: "shrink_fuzz", 2: "reduce_fuzz", 3: "reduce_fuzz", 4: "reduce_fuzz", 5: "reduce_fuzz",
           6: "implode_fuzz", 9: "deflate64_fuzz"}
for t in set(targets.values()):
    os.makedirs(os.path.join(out, t), exist_ok=True)
for name in sorted(os.listdir(data)) if os.path.isdir(data) else []:
    if not name.endswith(".ZIP") or name.startswith("BAD") or name == "ZR_D64OB.ZIP":
        continue
    raw = open(os.path.join(data, name), "rb").read()
    for i, info in enumerate(zipfile.ZipFile(os.path.join(data, name)).infolist()):
        if info.compress_type not in targets:
            continue
        at = info.header_offset
        name_len, extra_len = struct.unpack_from("<HH", raw, at + 26)
        start = at + 30 + name_len + extra_len
        stream = raw[start:start + info.compress_size]
        variant = {1: 0, 6: info.flag_bits & 6, 9: 0}.get(info.compress_type, info.compress_type - 2)
        size = min(info.file_size, 0xFFFFFF)
        header = bytes([variant, size & 255, (size >> 8) & 255, size >> 16, 0])
        with open(os.path.join(out, targets[info.compress_type], f"{name}-{i}"), "wb") as f:
            f.write(header + stream)
PY

mkdir -p "$build/fuzz-artifacts"
status=0
for f in "${fuzzers[@]}"; do
  echo "== $f for ${seconds}s"
  if ! "$build/outside/decoders/$f" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$f-" "$build/fuzz-corpus/$f" 2>"$build/$f.log"; then
    echo "$f FAILED; see $build/$f.log and $build/fuzz-artifacts/"
    status=1
  fi
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+ *DONE" "$build/$f.log" || true
done
exit $status
