#!/usr/bin/env bash
# tools/build.sh DIR [cmake options...]: configures DIR with the options given
# (every time, so an option passed now takes effect even when the folder was
# configured before with others) and builds it with Ninja, with KENGINE_JOBS
# jobs (default: every CPU).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "${KENGINE_JOBS:-$(nproc)}"
