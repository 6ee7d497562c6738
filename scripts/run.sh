#!/usr/bin/env bash
# Builds what is missing and starts 翎卷阁 Quillfolio: Quillfolio.exe itself on
# Windows, under Wine on Linux. On Linux without a display it starts Xvfb,
# waits for the main window, saves a screenshot to build/screenshot.png and
# ends the program again.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
EXE=build/win/shell/Quillfolio.exe

build_exe() {
  if [[ ! -f build/win/CMakeCache.txt ]]; then
    bash scripts/deps.sh
    cmake -S . -B build/win "$@" -DCMAKE_BUILD_TYPE=Release
  fi
  cmake --build build/win -j "$(nproc 2>/dev/null || echo 2)" --target Quillfolio
}

case "$(uname -s)" in
  MINGW* | MSYS* | CYGWIN*)
    build_exe
    exec "$EXE"
    ;;
esac

# Tools of the Linux side, installed once.
missing=()
command -v wine >/dev/null || missing+=(wine wine64)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xwininfo >/dev/null || missing+=(x11-utils)
command -v import >/dev/null || missing+=(imagemagick)
fc-list 2>/dev/null | grep -qi "WenQuanYi Micro Hei" || missing+=(fonts-wqy-microhei)
if ((${#missing[@]})); then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Tesseract and Leptonica for Windows come from a cache the script fills once.
build_exe -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake "-DQF_OCR_PREFIX=$(bash scripts/ocr-windows.sh)"

# The project's prefix maps the UI fonts to the CJK face. The program gets a
# wineserver of its own that follows this display (a shared one may have been
# started without any), in a prefix that shares drive C: and the registry.
source scripts/wine-env.sh
wine_prefix_init
main_prefix=$WINEPREFIX
export WINEPREFIX=$ROOT/build/wineprefix-run
if [[ ! -f $WINEPREFIX/.qf-ready ]]; then
  mkdir -p "$WINEPREFIX/dosdevices"
  cp "$main_prefix"/system.reg "$main_prefix"/user.reg "$main_prefix"/userdef.reg \
    "$main_prefix"/.update-timestamp "$WINEPREFIX/"
  ln -sfn "$main_prefix/drive_c" "$WINEPREFIX/drive_c"
  ln -sfn ../drive_c "$WINEPREFIX/dosdevices/c:"
  ln -sfn / "$WINEPREFIX/dosdevices/z:"
  touch "$WINEPREFIX/.qf-ready"
fi

if [[ -n ${DISPLAY:-} ]]; then
  status=0
  wine "$EXE" || status=$?
  wineserver -k 2>/dev/null || true
  exit $status
fi

display=90
while [[ -e /tmp/.X$display-lock || -e /tmp/.X11-unix/X$display ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
wine "$EXE" >/dev/null 2>&1 &
app_pid=$!

window=
for _ in $(seq 120); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"quillfolio.exe"/ && /[0-9]+x[0-9]+/ {print $1; exit}')
  [[ -n $window ]] && break
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "Quillfolio ended before its window appeared" >&2
    exit 1
  fi
  sleep 0.5
done
if [[ -z $window ]]; then
  echo "the main window did not appear within 60 seconds" >&2
  exit 1
fi
sleep 3
import -window "$window" build/screenshot.png
echo "Quillfolio started on a virtual display; screenshot saved to build/screenshot.png"
