#!/usr/bin/env bash
# The peer corpus: archives from other ZIP readers' test suites, kept beside the
# repository (never in it). Its runner tests each one with PKUNZIP.EXE and with
# the reference readers and fails when we pass what most of them call damaged,
# crash, hang, or test other members than they list.
# Usage: peer_corpus_test.sh PKUNZIP.EXE [sanitized]
# Skips (exit 77) without KORVELIN_SHARED_CORPUS, the corpus, the readers, or
# in a sanitizer build (its memory use is not the tool's).
set -u
pkunzip=$1
skip() { echo "skipped: $*"; exit 77; }
[ "${2:-}" = sanitized ] && skip "sanitizer build"
corpus=${KORVELIN_SHARED_CORPUS:-}
[ -n "$corpus" ] || skip "KORVELIN_SHARED_CORPUS is not set"
[ -f "$corpus/peer/run.py" ] || skip "no peer corpus in $corpus"
for tool in python3 unzip 7z bsdtar; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps.sh installs it)"
done
report=$(mktemp)
trap 'rm -f "$report"' EXIT
python3 "$corpus/peer/run.py" --pkunzip "$pkunzip" >"$report" 2>/dev/null
status=$?
sed -n '/^## Summary/,$p' "$report"
exit $status
