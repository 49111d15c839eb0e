#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60), seeded with the sample configurations when they
# are present beside the project.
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
found=0
for t in build/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  found=1
  echo "== $t for ${secs}s"
  work="build/fuzz/corpus-$(basename "$t")"
  mkdir -p "$work"
  "$t" -max_total_time="$secs" -max_len=65536 -rss_limit_mb=2048 -timeout=10 "$work" "$seeds"
done
[ "$found" -eq 1 ] || echo "fuzz: no fuzz targets built"
