#!/usr/bin/env bash
# Screenshots of the setup program's and the uninstaller's pages under Wine,
# for looking at them (build/installer-shots/<dpi>-*.png), at 96, 144 and
# 192 DPI (DPIS overrides the list). Drives the pages with
# xdotool on a private Xvfb display; run scripts/package.sh first. On the way
# it starts the desktop program, so that the installer must ask to close it,
# and then closes it the way a user does.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
VERSION=$(sed -n 's/^project(Quillfolio VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SETUP=$ROOT/build/dist/Quillfolio-$VERSION-setup.exe
OUT=$ROOT/build/installer-shots
[[ -f $SETUP ]] || { echo "run scripts/package.sh first" >&2; exit 1; }
command -v xdotool >/dev/null || apt-get install -y -q xdotool >/dev/null

source scripts/wine-env.sh
export WINEPREFIX=$ROOT/build/wineprefix-package
wine_prefix_init
rm -rf "$OUT"
mkdir -p "$OUT"
INST=$(mktemp -d)/Quillfolio

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1200x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
trap 'wineserver -k >/dev/null 2>&1; kill $xvfb; rm -rf "$(dirname "$INST")"' EXIT
sleep 2

# The newest visible window whose title has $1, focused.
focus() {
  local id
  for _ in $(seq 60); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1) && [[ -n $id ]] && break
    sleep 1
  done
  [[ -n $id ]] || { echo "no window: $1" >&2; return 1; }
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  sleep 1
}
shot() { import -window root "$OUT/$dpi-$1.png"; echo "$OUT/$dpi-$1.png"; }
key() { xdotool key "$@"; sleep 2; }

# The system DPI is read when the Wine session starts.
set_dpi() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -w 2>/dev/null || true
}

for dpi in ${DPIS:-96 144 192}; do
  set_dpi "$dpi"
  # Install, with the desktop program running: the installer asks and waits.
  wine "$ROOT/build/dist/stage/Quillfolio/Quillfolio.exe" >/dev/null 2>&1 &
  sleep 8
  wine "$SETUP" "/D=$(echo "Z:$INST" | tr / '\\')" >/dev/null 2>&1 &
  focus "安装"; shot 1-welcome; key Return
  shot 2-folder; key Return
  shot 3-components; key Return
  sleep 2; shot 4-program-running
  # Close the program as a user does (taskkill without /f posts WM_CLOSE), then 重试.
  wine taskkill /im Quillfolio.exe >/dev/null 2>&1 || true
  sleep 3
  focus "安装"; key Return
  sleep 3; shot 5-finish
  focus "安装"; key space; key Return
  wineserver -w

  # Uninstall: the confirmation, the page about the library, the end.
  wine "$INST/uninstall.exe" >/dev/null 2>&1 &
  focus "卸载"; shot 6-uninstall-confirm; key Return
  shot 7-uninstall-library; key Return
  sleep 3; shot 8-uninstall-done
  key Return
  wineserver -w
  rm -rf "$INST"
done
