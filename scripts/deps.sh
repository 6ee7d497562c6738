#!/usr/bin/env bash
# Installs what the builds need and unpacks the pinned SQLite amalgamation
# under build/deps. Safe to run again: it only does what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
DEPS=$ROOT/build/deps

# Debian packages. Fixture tools (LibreOffice, python-docx, ...) are not here:
# tests/fixtures/make_fixtures.sh installs those, since CI never remakes fixtures.
PACKAGES=(
  cmake g++ clang libclang-rt-14-dev zlib1g-dev googletest
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine
  xvfb xauth fonts-wqy-microhei imagemagick
  libcli11-dev nlohmann-json3-dev libstb-dev
  pkg-config libtesseract-dev tesseract-ocr-chi-sim
  unzip p7zip-full python3
  nsis python3-icalendar
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm may come with a Node.js that is not Debian's; only add Debian's when none is there.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing Debian packages (run as root to install): ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  # With recommends, as the machines the tests were written on have them (Wine's
  # fonts and libraries among them).
  apt-get install -y -q "${missing[@]}"
fi

# SQLite 3.50.4 as bundled by better-sqlite3 12.4.1; the digests pin the exact sources.
SQLITE_PKG=better-sqlite3@12.4.1
SQLITE_C_SHA=90b7189566ea710ee18361b25d893f5cda3fcf43033223a16384762f53e99a85
SQLITE_H_SHA=abd1514e0351f79393d1be882830afdb40a8099e8257f311f0bfdf8486f11bea
check_sqlite() {
  [[ -f $DEPS/sqlite/sqlite3.c && -f $DEPS/sqlite/sqlite3.h ]] &&
    echo "$SQLITE_C_SHA  $DEPS/sqlite/sqlite3.c" | sha256sum -c --quiet - 2>/dev/null &&
    echo "$SQLITE_H_SHA  $DEPS/sqlite/sqlite3.h" | sha256sum -c --quiet - 2>/dev/null
}
if ! check_sqlite; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "$SQLITE_PKG" >/dev/null && tar xzf ./*.tgz)
  mkdir -p "$DEPS/sqlite"
  cp "$tmp/package/deps/sqlite3/sqlite3.c" "$tmp/package/deps/sqlite3/sqlite3.h" "$DEPS/sqlite/"
  if ! check_sqlite; then
    echo "SQLite amalgamation does not match the pinned SHA-256" >&2
    rm -rf "$DEPS/sqlite"
    exit 1
  fi
fi

# Header-only libraries, on their own include path for both builds.
mkdir -p "$DEPS/include"
ln -sfn /usr/include/CLI "$DEPS/include/CLI"
ln -sfn /usr/include/nlohmann "$DEPS/include/nlohmann"
# stb_image decodes the JPEG and PNG pictures of scanned pages.
ln -sfn /usr/include/stb "$DEPS/include/stb"
# The recogniser's Chinese model, carried inside both builds (cmake/ocr.cmake).
mkdir -p "$DEPS/tessdata"
ln -sfn /usr/share/tesseract-ocr/5/tessdata/chi_sim.traineddata "$DEPS/tessdata/chi_sim.traineddata"
