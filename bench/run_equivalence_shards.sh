#!/usr/bin/env bash
# Runs the random differential test of the counting engine against the literal
# algorithm on many automata, in parallel shards with different seeds, and adds
# up their figures. A mismatch is printed by the test with its seed, its case
# index (replay: LEXCOUNT_SEED=S LEXCOUNT_FIRST_CASE=I LEXCOUNT_CASES=1) and the
# automaton shrunk as far as it still fails.
#
#   bench/run_equivalence_shards.sh [BUILD_DIR] [CASES] [SHARDS] [BASE_SEED]
#
# Defaults: build/release, 1000000 cases, 6 shards, seeds 20261218001 upward.
# About 5 ms a case on one core of an optimised build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cases=${2:-1000000}
shards=${3:-6}
base=${4:-20261218000}
test=$build/tests/count_words_equivalence_test
[ -x "$test" ] || { echo "missing $test: build $build with the tests" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
per=$(( (cases + shards - 1) / shards ))
pids=()
for ((s = 1; s <= shards; s++)); do
  LEXCOUNT_SEED=$((base + s)) LEXCOUNT_CASES=$per \
    "$test" --gtest_filter='*SeededRandomAutomataAgainstLiteral' > "$dir/shard$s" 2>&1 &
  pids+=($!)
done
status=0
for ((s = 1; s <= shards; s++)); do
  wait "${pids[$((s - 1))]}" || status=1
  grep -E '^random run:|Failure|seed [0-9]+, case' "$dir/shard$s" || true
done
cat "$dir"/shard* | awk '
  /^random run: [0-9]+ automata/ {
    automata += $3; comparisons += $9; mismatches += $(NF - 1)
  }
  END {
    printf "total: %d automata, %d comparisons, %d mismatches\n", automata, comparisons, mismatches
  }'
exit $status
