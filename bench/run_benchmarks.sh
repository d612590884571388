#!/usr/bin/env bash
# Times whole runs of the program on every benchmark workload (median wall time
# and peak resident memory of several runs, with /usr/bin/time), then the
# reading of the largest input files in process, then the in-process benchmark
# of the engine against the literal algorithm.
#
#   bench/run_benchmarks.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a build with -DLEXCOUNT_BUILD_BENCH=ON, by default build/release
# (cmake --workflow --preset program, or cmake --preset release && cmake --build
# --preset release). RUNS is the number of runs per workload (default 5).
# LEXCOUNT_BENCH_ARGS is passed on to lexcount_bench (e.g.
# --benchmark_filter=engine/ to skip the slow literal runs). LEXCOUNT_WORKLOADS,
# an extended regular expression, picks the workloads whose whole runs are
# timed by their whole name (default: all), e.g. 'largest-file(-spelled|-hex)?'.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-5}
program=$build/src/lexcount
workload=$build/bench/lexcount_workload
bench=$build/bench/lexcount_bench
read_bench=$build/bench/lexcount_read_bench
for f in "$program" "$workload" "$read_bench" "$bench"; do
  [ -x "$f" ] || { echo "missing $f: build $build with -DLEXCOUNT_BUILD_BENCH=ON" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (Debian package time)" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "Whole runs of $program, median of $runs runs each"
printf '%-22s %9s %5s %8s %10s %12s\n' workload "input" exit stdout "wall s" "peak RSS MB"
while IFS=$'\t' read -r name _; do
  "$workload" "$name" > "$dir/input"
  : > "$dir/walls"
  : > "$dir/rss"
  status=0
  for ((r = 0; r < runs; r++)); do
    start=$(date +%s%N)
    status=0
    /usr/bin/time -f '%M' -o "$dir/time" "$program" < "$dir/input" > "$dir/out" 2> "$dir/err" ||
      status=$?
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 )) >> "$dir/walls"
    tail -n 1 "$dir/time" >> "$dir/rss"
  done
  wall=$(median < "$dir/walls")
  rss=$(median < "$dir/rss")
  awk -v n="$name" -v kb="$(wc -c < "$dir/input")" -v s="$status" -v o="$(wc -c < "$dir/out")" \
    -v w="$wall" -v m="$rss" \
    'BEGIN { printf "%-22s %8dK %5d %8d %10.3f %12.2f\n", n, kb / 1024, s, o, w / 1e6, m / 1024 }'
done < <("$workload" --list | grep -E "^(${LEXCOUNT_WORKLOADS:-.*})"$'\t')

echo
echo "Reading the largest input files, in process"
"$read_bench"

echo
echo "Engine against the literal algorithm, in process"
# shellcheck disable=SC2086
"$bench" ${LEXCOUNT_BENCH_ARGS:-}
