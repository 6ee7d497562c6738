#!/usr/bin/env bash
# Checks the packages scripts/package.sh wrote into build/dist, under Wine in
# a prefix of its own (the test writes the per-user uninstall key, the Start
# menu and the default library): the version resources, the portable zip, and
# the setup program's silent install, upgrade over itself and uninstall.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DIST=$ROOT/build/dist
VERSION=$(sed -n 's/^project(Quillfolio VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
SETUP=$DIST/Quillfolio-$VERSION-setup.exe
ZIP=$DIST/Quillfolio-$VERSION-portable.zip
KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillfolio'

source "$ROOT/scripts/wine-env.sh"
main=$WINEPREFIX
export WINEPREFIX=$ROOT/build/wineprefix-package
# A copy of the tests' ready prefix is made in seconds, where a new one takes
# wineboot most of a minute (Wine saves its registry files whole, so a copy is
# sound even while that prefix's server runs).
if [[ ! -f $WINEPREFIX/.qf-ready && -f $main/.qf-ready ]]; then
  rm -rf "$WINEPREFIX"
  cp -a "$main" "$WINEPREFIX"
fi
# No persistent wineserver: `wineserver -w` below waits for the uninstaller.
wine_prefix_init

WORK=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$WORK"' EXIT
status=0
check() {  # check WHAT COMMAND...: one line a check, the failures counted
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then echo "ok   $what"; else echo "FAIL $what"; status=1; fi
}
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
run() { wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }

check "SHA256SUMS" bash -c "cd '$DIST' && sha256sum -c --quiet SHA256SUMS"

# The version resources of both programs are the build's version.
for exe in Quillfolio qf; do
  info=$(python3 "$ROOT/tests/package/pe_version.py" "$DIST/stage/Quillfolio/$exe.exe")
  check "$exe.exe resource version $VERSION" \
    grep -qx -e "fixed=$VERSION.0" <<<"$info"
  for key in product=$VERSION.0 FileVersion=$VERSION ProductVersion=$VERSION \
             "ProductName=翎卷阁 Quillfolio" "LegalCopyright=© 2026 Quillfolio"; do
    check "$exe.exe $key" grep -qxF "$key" <<<"$info"
  done
done

APPDATA=$(winepath -u "$(run cmd /c echo %APPDATA%)")
SHORTCUT="$APPDATA/Microsoft/Windows/Start Menu/Programs/翎卷阁.lnk"
# Earlier runs leave the library in place on purpose (the uninstall keeps it).
rm -rf "$APPDATA/Quillfolio"

# Portable: with portable.txt beside qf.exe the library is made in data/ and nowhere else.
mkdir -p "$WORK/usb"
unzip -q "$ZIP" -d "$WORK/usb"
check "zip holds one top folder" test "$(ls "$WORK/usb")" = Quillfolio
for f in Quillfolio.exe qf.exe 使用说明.txt 第三方许可.txt portable.txt; do
  check "zip has $f" test -f "$WORK/usb/Quillfolio/$f"
done
run "$WORK/usb/Quillfolio/qf.exe" course add 高等数学 --root "$(winpath "$WORK/usb/Quillfolio/data/Courses")" >/dev/null
check "portable library under data/" test -f "$WORK/usb/Quillfolio/data/quillfolio.db"
check "portable leaves the user data folder alone" test ! -e "$APPDATA/Quillfolio"
check "portable qf reads its library" \
  grep -q 高等数学 <<<"$(run "$WORK/usb/Quillfolio/qf.exe" course list)"

# Setup: silent install into a temporary folder.
INST=$WORK/programs/Quillfolio
run "$SETUP" /S "/D=$(winpath "$INST")" >/dev/null
for f in Quillfolio.exe qf.exe 使用说明.txt 第三方许可.txt uninstall.exe; do
  check "installed $f" test -f "$INST/$f"
done
check "Start menu shortcut 翎卷阁" test -f "$SHORTCUT"
# reg export writes UTF-16, which keeps the Chinese display name intact.
key_values() {
  run reg export "$KEY" "$(winpath "$WORK/key.reg")" /y >/dev/null &&
    iconv -f UTF-16 -t UTF-8 "$WORK/key.reg" | tr -d '\r'
}
reg=$(key_values)
inst_reg=$(winpath "$INST" | sed 's/\\/\\\\/g')
for value in '"DisplayName"="翎卷阁 Quillfolio"' "\"DisplayVersion\"=\"$VERSION\"" \
             '"Publisher"="Quillfolio"' "\"InstallLocation\"=\"$inst_reg\"" \
             "\"DisplayIcon\"=\"$inst_reg\\\\Quillfolio.exe,0\"" '"EstimatedSize"=dword:' \
             "\"QuietUninstallString\"=\"\\\"$inst_reg\\\\uninstall.exe\\\" /S\""; do
  check "uninstall key: $value" grep -qF "$value" <<<"$reg"
done
check "installed qf.exe --version" grep -qx "qf (翎卷阁 Quillfolio) $VERSION" <<<"$(run "$INST/qf.exe" --version)"

# A library made with the installed program survives an upgrade and the uninstall.
COURSES=$WORK/courses
run "$INST/qf.exe" course add 线性代数 --root "$(winpath "$COURSES")" >/dev/null
check "library in the user data folder" test -f "$APPDATA/Quillfolio/quillfolio.db"
run "$SETUP" /S "/D=$(winpath "$INST")" >/dev/null
check "upgrade keeps the library" grep -q 线性代数 <<<"$(run "$INST/qf.exe" course list)"
check "upgrade keeps the uninstall key" grep -qF "\"DisplayVersion\"=\"$VERSION\"" <<<"$(key_values)"

run "$INST/uninstall.exe" /S >/dev/null
wineserver -w  # the uninstaller goes on in a copy of itself
check "uninstall removes the program folder" test ! -e "$INST"
check "uninstall removes the shortcut" test ! -e "$SHORTCUT"
check "uninstall removes the key" bash -c "! wine reg query '$KEY' >/dev/null 2>&1"
check "uninstall keeps the library" test -f "$APPDATA/Quillfolio/quillfolio.db"
check "uninstall keeps the course folders" test -d "$COURSES/线性代数"

exit $status
