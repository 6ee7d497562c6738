#!/usr/bin/env bash
# Side by side with Recoll (Debian's recollindex/recollq) on the same course
# files: installs Recoll's command-line tools and the helpers its filters call
# to read the formats, then runs scripts/recoll_compare.py.
# Usage: scripts/recoll_compare.sh [build dir, default build/native] [-- extra args for the .py]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
shift || true
[[ ${1:-} == -- ]] && shift
qf=$build/cli/qf
[[ -x $qf ]] || { echo "no $qf: build the qf target first" >&2; exit 1; }

# recollcmd: recollindex and recollq without the Qt interface. The rest are what
# its filters run: pdftotext (PDF), antiword (.doc), unrtf (RTF), python3-lxml
# (OpenDocument, OOXML, EPUB), python3-chardet (plain text encodings).
need=()
for p in recollcmd python3-recoll poppler-utils antiword unrtf python3-lxml python3-chardet xsltproc; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi
exec /usr/bin/python3 scripts/recoll_compare.py --qf "$qf" "$@"
