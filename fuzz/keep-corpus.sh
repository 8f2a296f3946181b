#!/bin/sh
# Keeps what fuzzing learned: adds to each target's seeds (fuzz/corpus/<target>)
# the inputs of its grown corpus (BUILD/fuzz-corpus/<target>) that reach code
# the seeds do not, and nothing else, so the kept corpus stays small.
#   fuzz/keep-corpus.sh BUILD [TARGET...]
set -eu
build=$1
shift
seeds=$(dirname "$0")/corpus
targets=${*:-$(cd "$build/fuzz" && ls fuzz_* | grep -v '\.' || true)}
for target in $targets; do
  [ -d "$build/fuzz-corpus/$target" ] || continue
  mkdir -p "$seeds/$target"
  before=$(ls "$seeds/$target" | wc -l)
  "$build/fuzz/$target" -merge=1 -timeout=10 -rss_limit_mb=2048 \
    "$seeds/$target" "$build/fuzz-corpus/$target" >"$build/fuzz-artifacts/$target.merge.log" 2>&1
  echo "$target: $before seeds, now $(ls "$seeds/$target" | wc -l)"
done
