#!/usr/bin/env bash
# Times two builds of lexcount side by side on every benchmark workload: runs
# alternate between them (A B A B ...) so that a drift in the machine's speed
# touches both alike, and each workload's line gives both medians of the wall
# time and the median of the runs' ratios B/A. The outputs must agree byte for
# byte, with the same exit status.
#
#   bench/compare.sh OLD_LEXCOUNT NEW_LEXCOUNT [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds lexcount_workload (default build/release); RUNS is the number
# of runs of each per workload (default 11).
set -euo pipefail
cd "$(dirname "$0")/.."
old=$1
new=$2
build=${3:-build/release}
runs=${4:-11}
workload=$build/bench/lexcount_workload
for f in "$old" "$new" "$workload"; do
  [ -x "$f" ] || { echo "missing $f" >&2; exit 1; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Wall time of one run in microseconds; its output and status in $dir/$2.
run() {
  local start end status=0
  start=$(date +%s%N)
  "$1" < "$dir/input" > "$dir/$2.out" 2> "$dir/$2.err" || status=$?
  end=$(date +%s%N)
  echo "$status" > "$dir/$2.status"
  echo $(( (end - start) / 1000 ))
}

printf '%-24s %10s %10s %8s\n' workload "old ms" "new ms" "new/old"
while IFS=$'\t' read -r name _; do
  "$workload" "$name" > "$dir/input"
  : > "$dir/a"
  : > "$dir/b"
  : > "$dir/r"
  for ((k = 0; k < runs; k++)); do
    a=$(run "$old" old)
    b=$(run "$new" new)
    echo "$a" >> "$dir/a"
    echo "$b" >> "$dir/b"
    awk -v a="$a" -v b="$b" 'BEGIN { print b / a }' >> "$dir/r"
  done
  for part in out status; do
    cmp -s "$dir/old.$part" "$dir/new.$part" || { echo "!! $name: the outputs differ" >&2; exit 1; }
  done
  awk -v n="$name" -v a="$(median < "$dir/a")" -v b="$(median < "$dir/b")" \
    -v r="$(median < "$dir/r")" 'BEGIN { printf "%-24s %10.2f %10.2f %8.3f\n", n, a / 1000, b / 1000, r }'
done < <("$workload" --list)
