#!/usr/bin/env bash
# Crash and full-disk runs of the built qf (see scripts/reliability.py).
# Usage: scripts/reliability.sh [--quick | --kills N] [build dir, default build/native]
#   --quick: 8 kills (2 of each operation) and the full-disk part (CI);
#   default: 100 kills, then the crafted documents at full size.
set -uo pipefail
cd "$(dirname "$0")/.."
kills=100
case ${1:-} in
  --quick) kills=8; shift ;;
  --kills) kills=$2; shift 2 ;;
esac
build=${1:-build/native}
qf=$build/cli/qf
[[ -x $qf ]] || { echo "no $qf: build the qf target first" >&2; exit 1; }
status=0
python3 scripts/reliability.py --qf "$qf" --fixtures tests/fixtures --kills "$kills" kill || status=1
python3 scripts/reliability.py --qf "$qf" --fixtures tests/fixtures disk || status=1
# Crafted hostile documents of a few MB: each file's work, time and peak memory.
[[ $kills -gt 8 ]] && { python3 scripts/crafted.py run --qf "$qf" --scale 64 || status=1; }
exit $status
