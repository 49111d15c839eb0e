#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60), seeded with the sample configurations when they
# are present beside the project; the request target is seeded with request
# lines of every method, made from examples/ and a generated configuration.
set -eu
cd "$(dirname "$0")/.."
secs=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
seeds=build/fuzz/seeds
rm -rf "$seeds" && mkdir -p "$seeds"
if [ -d ../shared/corpus ]; then
  find ../shared/corpus -type f -size -64k \( -name '*.tf' -o -name '*.tfvars' -o -name '*.hcl' -o -name '*.json' \) -exec cp {} "$seeds"/ \; 2>/dev/null || true
else
  echo "fuzz: ../shared/corpus not found; starting from an empty seed corpus"
fi
requestSeeds=build/fuzz/seeds-request
rm -rf "$requestSeeds" && mkdir -p "$requestSeeds"
build/fuzz/request_seeds "$requestSeeds" examples/session.jsonl
found=0
for t in build/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  found=1
  name=$(basename "$t")
  work="build/fuzz/corpus-$name"
  log="build/fuzz/$name.log"
  mkdir -p "$work"
  # libFuzzer is chatty: its output goes to a log, and one line per target
  # says how it went (the log's tail is shown when it found something).
  from=$seeds
  [ "$name" = fuzz_request ] && from=$requestSeeds
  if "$t" -max_total_time="$secs" -max_len=65536 -rss_limit_mb=2048 -timeout=10 "$work" "$from" >"$log" 2>&1; then
    done_line=$(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1 || true)
    echo "fuzz: $name passed: ${done_line:-ran ${secs}s}, corpus $(ls "$work" | wc -l) inputs"
  else
    echo "fuzz: $name FAILED (log: $log)"
    tail -n 40 "$log"
    exit 1
  fi
done
[ "$found" -eq 1 ] || echo "fuzz: no fuzz targets built"
