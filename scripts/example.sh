#!/bin/sh
# Builds the service and runs it on the bundled example session.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tfhelper
for f in examples/*.jsonl; do
  echo "== $f"
  ./build/release/tfhelper < "$f"
done
