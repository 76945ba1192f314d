#!/usr/bin/env bash
# Builds the fuzz target of the archive reading (end records, directory, local
# headers, member data) with clang, libFuzzer and the address and undefined-
# behaviour sanitizers in build-fuzz, and runs it, seeded with archives made
# here: plain, commented, self-extracting, data descriptors, ZIP64, BZip2.
# Usage: scripts/fuzz-archive-view.sh [seconds]   (default: 30)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELIN_FUZZ=ON -DKORVELIN_SANITIZE=ON -DKORVELIN_TESTS=OFF >/dev/null
cmake --build "$build" --target archive_view_fuzz -j2

seeds="$build/fuzz-corpus/archive_view_fuzz"
mkdir -p "$seeds"
python3 - "$seeds" <<'PY'
import io, os, sys, zipfile
out = sys.argv[1]
text = b"A line of text for the board.\r\n" * 20

class Unseekable(io.RawIOBase):
    """Makes zipfile write data descriptors, as a streaming writer does."""
    def __init__(self):
        self.data = bytearray()
    def writable(self):
        return True
    def write(self, b):
        self.data += b
        return len(b)

def archive(name, build, prefix=b"", comment=b""):
    buf = io.BytesIO()
    buf.write(prefix)
    with zipfile.ZipFile(buf, "a" if prefix else "w") as z:
        build(z)
        z.comment = comment
    with open(os.path.join(out, name), "wb") as f:
        f.write(buf.getvalue())

def members(z, method=zipfile.ZIP_DEFLATED, force_zip64=False):
    for i, (n, d) in enumerate([("README.TXT", text), ("FILE_ID.DIZ", b"Seed\r\n"), ("DOCS/", b""),
                                ("DOCS/A.TXT", bytes(range(256)))]):
        info = zipfile.ZipInfo(n, (1996, 12, 5, 12, 0, 0))
        info.compress_type = method if not n.endswith("/") else zipfile.ZIP_STORED
        with z.open(info, "w", force_zip64=force_zip64) as f:
            f.write(d)

archive("plain.zip", members)
archive("stored.zip", lambda z: members(z, zipfile.ZIP_STORED))
archive("bzip2.zip", lambda z: members(z, zipfile.ZIP_BZIP2))
archive("zip64.zip", lambda z: members(z, force_zip64=True))
archive("comment.zip", members, comment=b"\xff\x08*\xffKorvelin: Board\r\n")
archive("sfx.zip", members, prefix=b"MZ" + bytes(510))
for name, method in (("descriptors.zip", zipfile.ZIP_DEFLATED), ("descriptors-stored.zip", zipfile.ZIP_STORED)):
    s = Unseekable()
    with zipfile.ZipFile(s, "w") as z:
        members(z, method)
    open(os.path.join(out, name), "wb").write(bytes(s.data))

# Shapes one step from ambiguous: a member whose stated size leaves bytes over,
# a second directory in the comment, a member in the program in front.
def stored(records, gap=b"", comment=b"", prefix=b"", listed=None):
    out_, central = bytearray(prefix), bytearray()
    offsets = []
    for name, data in records:
        offsets.append(len(out_))
        crc = zipfile.crc32(data)
        out_ += struct.pack("<IHHHHHIIIHH", 0x04034b50, 10, 0, 0, 0x6000, 0x2185, crc, len(data), len(data),
                            len(name), 0) + name + data
    out_ += gap
    start = len(out_)
    for i in (listed if listed is not None else range(len(records))):
        name, data = records[i]
        crc = zipfile.crc32(data)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 10, 0, 0, 0x6000, 0x2185, crc, len(data),
                               len(data), len(name), 0, 0, 0, 0, 0x20, offsets[i]) + name
    out_ += central
    n = len(listed) if listed is not None else len(records)
    out_ += struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, n, n, len(central), start, len(comment)) + comment
    return bytes(out_)

import struct
recs = [(b"README.TXT", text), (b"PAYLOAD.COM", b"payload\r\n")]
open(os.path.join(out, "gap.zip"), "wb").write(stored(recs, gap=b"-gap-"))
open(os.path.join(out, "hidden.zip"), "wb").write(stored(recs, listed=[0]))
open(os.path.join(out, "program.zip"), "wb").write(stored(recs, prefix=b"MZ" + stored(recs[1:])[:40] + bytes(60)))
PY

mkdir -p "$build/fuzz-artifacts"
echo "== archive_view_fuzz for ${seconds}s"
if ! "$build/outside/zipkit/archive_view_fuzz" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
    -dict=outside/zipkit/archive_view_fuzz.dict \
    -rss_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/archive_view_fuzz-" \
    "$seeds" 2>"$build/archive_view_fuzz.log"; then
  echo "archive_view_fuzz FAILED; see $build/archive_view_fuzz.log and $build/fuzz-artifacts/"
  exit 1
fi
grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+ *DONE" "$build/archive_view_fuzz.log" || true
