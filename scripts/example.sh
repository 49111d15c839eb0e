#!/bin/sh
# Builds the service and runs it on the bundled example session, showing
# each request line beside its answer.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tfhelper
bin=./build/release/tfhelper
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for f in examples/*.jsonl; do
  echo "== $f"
  # Empty lines get no answer: leave them out so requests and answers pair up.
  awk '{ l = $0; sub(/\r+$/, "", l); if (l != "") print }' "$f" > "$tmp/requests"
  "$bin" < "$tmp/requests" > "$tmp/answers"
  awk 'NR == FNR { req[FNR] = $0; next } { print "-> " req[FNR]; print "<- " $0; print "" }' \
    "$tmp/requests" "$tmp/answers"
done
