#!/bin/sh
# Installs the build dependencies from Debian packages when they are missing.
set -eu
pkgs="cmake ninja-build g++ clang pkg-config libsimdjson-dev libre2-dev libutf8proc-dev libgtest-dev libbenchmark-dev python3 python3-jsonschema"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
fi
