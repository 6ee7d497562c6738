#!/usr/bin/env bash
# Builds the Windows Release build and writes the release into build/dist:
# Quillfolio-<version>-setup.exe (NSIS), Quillfolio-<version>-portable.zip
# and SHA256SUMS. The version is the one in CMakeLists.txt's project().
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

# QF_SKIP_DEPS=1: the build folder is configured already, its dependencies in place.
[[ ${QF_SKIP_DEPS:-0} == 1 ]] || bash scripts/deps.sh >/dev/null
VERSION=$(sed -n 's/^project(Quillfolio VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ $VERSION =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "no version in CMakeLists.txt" >&2; exit 1; }

BUILD=${QF_PACKAGE_BUILD:-build/win}
if [[ ! -f $BUILD/CMakeCache.txt ]]; then
  cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    "-DQF_OCR_PREFIX=$(bash scripts/ocr-windows.sh)" >/dev/null
fi
cmake --build "$BUILD" -j "${QF_JOBS:-$(nproc)}" --target Quillfolio qf >/dev/null

DIST=$ROOT/build/dist
STAGE=$DIST/stage/Quillfolio
rm -rf "$DIST"
mkdir -p "$STAGE"
x86_64-w64-mingw32-strip -o "$STAGE/Quillfolio.exe" "$BUILD/shell/Quillfolio.exe"
x86_64-w64-mingw32-strip -o "$STAGE/qf.exe" "$BUILD/cli/qf.exe"
# Notepad on older Windows wants a BOM and CRLF.
text() { printf '\xef\xbb\xbf'; sed -e "s/@VERSION@/$VERSION/" -e 's/$/\r/' "$1"; }
text installer/使用说明.txt >"$STAGE/使用说明.txt"
# The notices the third-party licences ask a binary to carry.
text installer/第三方许可.txt >"$STAGE/第三方许可.txt"

SETUP=Quillfolio-$VERSION-setup.exe
ZIP=Quillfolio-$VERSION-portable.zip
bash installer/make-bitmaps.sh "$DIST/stage/bitmaps"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DBITMAPS="$DIST/stage/bitmaps" \
  -DICON="$ROOT/resources/quillfolio.ico" -DOUTFILE="$DIST/$SETUP" installer/quillfolio.nsi

# The portable package: the same folder with portable.txt beside the programs.
PORT=$DIST/stage/portable/Quillfolio
mkdir -p "$PORT"
cp "$STAGE"/Quillfolio.exe "$STAGE"/qf.exe "$STAGE"/使用说明.txt "$STAGE"/第三方许可.txt "$PORT/"
text installer/portable.txt >"$PORT/portable.txt"
(cd "$DIST/stage/portable" && python3 - "$DIST/$ZIP" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name in sorted(os.listdir("Quillfolio")):
        z.write(os.path.join("Quillfolio", name), "Quillfolio/" + name)
PY
)
(cd "$DIST" && sha256sum "$SETUP" "$ZIP" >SHA256SUMS)
echo "version $VERSION"
(cd "$DIST" && ls -l "$SETUP" "$ZIP" SHA256SUMS | awk '{print $5, $9}')
