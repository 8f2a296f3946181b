#!/bin/sh
# Runs every fuzz target of a build for a bounded time each.
#   fuzz/run.sh BUILD SECONDS [TARGET...]
# Each target starts from its seeds (fuzz/corpus/<target>, never written)
# and the corpus it grew in earlier runs (BUILD/fuzz-corpus/<target>, kept).
# Any crash, leak, hang or sanitizer report fails the run; its input lands
# in BUILD/fuzz-artifacts/. Executions per target are summed in
# BUILD/fuzz-corpus/<target>.runs.
set -eu
build=$1
seconds=$2
shift 2
seeds=$(dirname "$0")/corpus
targets=${*:-$(cd "$build/fuzz" && ls fuzz_* | grep -v '\.' || true)}
[ -n "$targets" ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts"
failed=""
for target in $targets; do
  corpus=$build/fuzz-corpus/$target
  mkdir -p "$corpus"
  log=$build/fuzz-artifacts/$target.log
  # A reply or listing is handled in well under a second: ten is a hang.
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" \
      "$corpus" "$seeds/$target" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed="$failed $target"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  total=$(( $(cat "$corpus.runs" 2>/dev/null || echo 0) + ${runs:-0} ))
  echo "$total" > "$corpus.runs"
  echo "$target: $status, ${runs:-0} executions (${total} in all runs), $(ls "$corpus" | wc -l) inputs in its corpus"
  [ $status = ok ] || grep -E 'ERROR|broken|SUMMARY|Test unit written' "$log" | head -5
done
[ -z "$failed" ] || { echo "fuzzing failed:$failed (logs in $build/fuzz-artifacts)" >&2; exit 1; }
