#!/usr/bin/env bash
# The sequence 新建课程 → the Explorer window it opens → Alt+F4 → 常用工具 →
# 导入文件… twice, by real keyboard input (xdotool) on a private Xvfb display,
# with the program on an X desktop with a window manager (openbox, which
# handles Alt+F4 there) and inside a Wine virtual desktop.
# Prints what Wine printed and whether the program and the desktop still run;
# screenshots of each step go to build/explorer-alt-f4/<mode>-*.png.
# Usage: scripts/explorer-alt-f4.sh [build folder]   (default build/win)
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
EXE=$ROOT/${1:-build/win}/shell/Quillfolio.exe
OUT=$ROOT/build/explorer-alt-f4
[[ -f $EXE ]] || { echo "build Quillfolio first: $EXE" >&2; exit 1; }
for tool in xdotool openbox; do
  command -v $tool >/dev/null || apt-get install -y -q --no-install-recommends $tool >/dev/null
done

source scripts/wine-env.sh
export WINEPREFIX=$ROOT/build/wineprefix-alt-f4
export WINEDEBUG=err+all,fixme-all
wine_prefix_init
rm -rf "$OUT"
mkdir -p "$OUT"
echo "wine: $(wine --version 2>/dev/null | head -1)"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1200x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 2
openbox >/dev/null 2>&1 &
wm=$!
trap 'wineserver -k >/dev/null 2>&1; kill $wm $xvfb' EXIT
sleep 1

title=翎卷阁
shot() { import -window root "$OUT/$mode-$1.png"; }
key() { xdotool key --clearmodifiers "$@"; sleep 2; }
# Waits for a visible window whose title has $1; prints its id.
wait_window() {
  local id
  for _ in $(seq 40); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.5
  done
  return 1
}
alive() { xdotool search --name "$1" >/dev/null 2>&1; }

run() {
  mode=$1
  shift
  rm -rf "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Quillfolio"
  "$@" >"$OUT/$mode-wine.log" 2>&1 &
  local pid=$!
  sleep 6
  local main
  main=$(wait_window "$title") || { echo "$mode: the main window did not show"; return 1; }
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
  sleep 1
  # 常用工具 → 新建课程… (Alt opens the tools menu), a name, Enter presses 确定.
  key alt; key n
  xdotool type --delay 50 "Alt F4 test"; sleep 1
  shot 1-new-course
  key Return
  sleep 5
  shot 2-explorer
  # The Explorer window has the focus: Alt+F4 closes it.
  key alt+F4
  sleep 2
  shot 3-after-alt-f4
  report "$pid"
  for i in 1 2; do
    main=$(wait_window "$title") || break
    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
    sleep 1
    key alt; key i
    sleep 2
    shot "4-import-$i"
    key Escape
    report "$pid"
  done
  sleep 2
  shot 5-end
  report "$pid"
  grep -aE "X Error|BadWindow|X_QueryPointer|X protocol error|err:" "$OUT/$mode-wine.log" | head -20
  wineserver -k >/dev/null 2>&1
  wait "$pid" 2>/dev/null
  sleep 1
}

report() {
  local prog=running desk=running
  alive "$title" || prog="GONE"
  kill -0 "$pid" 2>/dev/null || desk="ended"
  echo "$mode: program window $prog; the wine command $desk"
}

run window-manager wine "$EXE"
run desktop wine explorer /desktop=qf,1600x1000 "$EXE"

# The control: Wine's own Notepad alone in the virtual desktop, and Alt+F4.
mode=control
title=Notepad
wine explorer /desktop=qf,1600x1000 notepad >"$OUT/control-wine.log" 2>&1 &
pid=$!
sleep 6
xdotool windowactivate --sync "$(wait_window Notepad)" 2>/dev/null
sleep 1
shot 1-notepad
key alt+F4
sleep 2
shot 2-after-alt-f4
report "$pid"
grep -aE "X Error|BadWindow|X_QueryPointer|X protocol error" "$OUT/control-wine.log" | head
