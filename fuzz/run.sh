#!/bin/sh
# Runs every fuzz target of a build for a bounded time each.
#   fuzz/run.sh BUILD SECONDS [TARGET...]
# Each target starts from its seeds (fuzz/corpus/<target>, never written)
# and the corpus it grew in earlier runs (BUILD/fuzz-corpus/<target>, kept).
# Any crash, leak, hang or sanitizer report fails the run; its input lands
# in BUILD/fuzz-artifacts/. Executions per target are summed in
# BUILD/fuzz-corpus/<target>.runs.
# Each target's executions per second while fuzzing are printed; a target
# slower than MIN_RATE fails the run, since a fuzzer that slow finds nothing and a slow
# target must not come back unnoticed. Targets named in SLOW_TARGETS only
# print their rate (one that is being rewritten for speed).
set -eu
MIN_RATE=100
SLOW_TARGETS=""
build=$1
seconds=$2
shift 2
seeds=$(dirname "$0")/corpus
targets=${*:-$(cd "$build/fuzz" && ls fuzz_* | grep -v '\.' || true)}
[ -n "$targets" ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts"
# The fuzzer's output, its lines that end the seeds' replay (INITED) and
# the run (DONE) stamped with the time in milliseconds.
stamp() {
  while IFS= read -r line; do
    case $line in
    '#'*INITED* | '#'*DONE*) echo "$(date +%s%3N) $line" ;;
    *) printf '%s\n' "$line" ;;
    esac
  done
}
# Executions a second while fuzzing, after the seeds' replay, whose speed
# says little and which can fill a short run: from the stamped lines of
# LOG, or AVERAGE (the whole run's) when the replay took all the time.
fuzzing_rate() { # LOG AVERAGE
  awk -v average="$2" '
    $3 == "INITED" { t0 = $1; n0 = substr($2, 2) }
    $3 == "DONE" { t1 = $1; n1 = substr($2, 2) }
    END { if (t0 != "" && t1 > t0 && n1 > n0) print int((n1 - n0) * 1000 / (t1 - t0))
          else print average + 0 }' "$1"
}
failed=""
for target in $targets; do
  corpus=$build/fuzz-corpus/$target
  mkdir -p "$corpus"
  log=$build/fuzz-artifacts/$target.log
  # A reply or listing is handled in well under a second: ten is a hang.
  { "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" \
      "$corpus" "$seeds/$target" 2>&1
    echo $? >"$log.status"
  } | stamp >"$log"
  if [ "$(cat "$log.status")" = 0 ]; then
    status=ok
  else
    status=FAILED
    failed="$failed $target"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(fuzzing_rate "$log" "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)")
  total=$(( $(cat "$corpus.runs" 2>/dev/null || echo 0) + ${runs:-0} ))
  echo "$total" > "$corpus.runs"
  if [ $status = ok ] && [ "${rate:-0}" -lt $MIN_RATE ]; then
    case " $SLOW_TARGETS " in
    *" $target "*) ;;
    *) status="FAILED (slower than $MIN_RATE a second)"; failed="$failed $target" ;;
    esac
  fi
  echo "$target: $status, ${runs:-0} executions at ${rate:-0} a second (${total} in all runs), $(ls "$corpus" | wc -l) inputs in its corpus"
  [ "$status" = ok ] || grep -E 'ERROR|broken|SUMMARY|Test unit written' "$log" | head -5
done
[ -z "$failed" ] || { echo "fuzzing failed:$failed (logs in $build/fuzz-artifacts)" >&2; exit 1; }
