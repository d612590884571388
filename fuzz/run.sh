#!/usr/bin/env bash
# Runs each lexcount fuzz target for a fixed time and fails on any finding.
#
# Usage: fuzz/run.sh [-t SECONDS] [-b BUILD_DIR] [-w WORK_DIR] [TARGET...]
#   -t SECONDS    time per target (default 60)
#   -b BUILD_DIR  build with the fuzz targets (default build/fuzz, the `fuzz` preset;
#                 configured and built here when it has no fuzz targets yet)
#   -w WORK_DIR   where the growing corpora and any crash inputs go (default: a new
#                 temporary folder, removed unless it holds a finding); the committed
#                 seeds in fuzz/corpus/ are only read
#   TARGET...     fuzz_reader, fuzz_run, fuzz_regex, fuzz_check (default: all four)
#
# Each target starts from its seeds fuzz/corpus/<target>/ with the dictionary
# fuzz/<target>.dict. A crash, a failed check (abort), a leak, a timeout (10 s for one
# input) or an out-of-memory (2 GB) stops the run; the input is kept as
# WORK_DIR/<target>/crash-* and the script exits 1. The last lines of each run (cov:,
# ft:, executions) are printed. Example: fuzz/run.sh -t 1800 -w /tmp/lexcount-fuzz
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=60
build="$root/build/fuzz"
work=""
while getopts "t:b:w:" opt; do
  case "$opt" in
    t) seconds=$OPTARG ;;
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    *) sed -n '2,18s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_reader fuzz_run fuzz_regex fuzz_check)

if [ ! -x "$build/fuzz/${targets[0]}" ]; then
  cmake --preset fuzz -B "$build" -S "$root" >/dev/null
fi
cmake --build "$build" --target "${targets[@]}" -j "${FUZZ_BUILD_JOBS:-6}"

made_work=""
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/lexcount-fuzz.XXXXXX")
  made_work=1
fi
status=0
for target in "${targets[@]}"; do
  dir="$work/$target"
  mkdir -p "$dir/corpus"
  log="$dir/fuzz.log"
  echo "== $target: ${seconds}s, corpus $dir/corpus"
  set +e
  "$build/fuzz/$target" "$dir/corpus" "$root/fuzz/corpus/$target" \
    -dict="$root/fuzz/$target.dict" -max_total_time="$seconds" -max_len=4096 \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$dir/" -print_final_stats=1 \
    >"$log" 2>&1
  rc=$?
  set -e
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE|pulse|REDUCE|NEW)' "$log" | tail -n 2 || true
  grep -E '^stat::number_of_executed_units' "$log" || true
  if [ "$rc" -ne 0 ] || compgen -G "$dir/crash-*" >/dev/null || compgen -G "$dir/leak-*" >/dev/null \
    || compgen -G "$dir/timeout-*" >/dev/null || compgen -G "$dir/oom-*" >/dev/null; then
    echo "!! $target: finding (exit $rc); log $log" >&2
    grep -E -A 30 'ERROR|fuzz_(run|reader|regex|check):|Test unit written' "$log" | head -n 60 >&2 || true
    status=1
  fi
done
# A temporary folder is kept only when it holds a finding.
[ "$status" -ne 0 ] || [ -z "$made_work" ] || rm -rf "$work"
exit "$status"
