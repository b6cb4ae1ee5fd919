#!/usr/bin/env bash
# Installs what is missing, builds, and starts ssdflasher with the given
# arguments. With --simulated N first, the tool starts among N simulated drives
# (the simulator the tests use), so it can be tried without the maker's drives:
#
#   scripts/run.sh [-brand]
#   scripts/run.sh --simulated 3 [-brand]
set -euo pipefail
cd "$(dirname "$0")/.."

simulated=""
if [ "${1:-}" = "--simulated" ]; then
  if [ $# -lt 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]] || [ "$2" -gt 32 ]; then
    echo "usage: scripts/run.sh [--simulated N (0-32)] [ARGS...]" >&2
    exit 2
  fi
  simulated=$2
  shift 2
fi

scripts/install-deps.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(ssdflasher)
[ -n "$simulated" ] && targets+=(simdrives)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

tool="$build/app/ssdflasher"
if [ -n "$simulated" ]; then
  exec "$build/tests/sim/simdrives" --count "$simulated" -- "$tool" "$@"
fi
exec "$tool" "$@"
