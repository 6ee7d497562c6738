#!/usr/bin/env bash
# Builds Tesseract and Leptonica as static libraries for 64-bit Windows with
# the project's MinGW-w64 toolchain, from Debian's source packages, and prints
# the prefix to configure the Windows build with (-DQF_OCR_PREFIX=...):
#   include/tesseract, include/leptonica, lib/libtesseract.a, lib/libleptonica.a
# The prefix is a cache outside the clone, keyed by this script (which pins the
# sources' .dsc digests), the toolchain file and the compiler's version, so a
# machine builds it once. Progress goes to stderr (the tools' output only when one fails), the
# prefix alone to stdout.
set -euo pipefail
cd "$(dirname "$0")/.."
SCRIPT=$PWD/scripts/ocr-windows.sh

# Source packages of Debian 12 (the versions its libtesseract5 and liblept5 are
# built from) and the SHA-256 of their .dsc files, which in turn pin every
# tarball and patch that dpkg-source unpacks.
TESS_VERSION=5.3.0-2
TESS_DSC_SHA=1953764e1eb1638cb0aa26d1aea70babe518d124e72d6aa216846132eb7a5304
LEPT_VERSION=1.82.0-3
LEPT_DSC_SHA=6ff7d8f81c25ac6fe6c4ac174b300a0515bbf783edbb9fd5033797ddd328de8c

log() { echo "ocr-windows: $*" >&2; }

# The builder's own needs, installed when missing (as root, like scripts/deps.sh).
need=()
for p in dpkg-dev xz-utils cmake g++-mingw-w64-x86-64-posix python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    log "missing Debian packages (run as root to install): ${need[*]}"
    exit 1
  fi
  log "installing: ${need[*]}"
  apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >&2
fi

key=$( { sha256sum <"$SCRIPT"; sha256sum <cmake/mingw-w64.cmake; x86_64-w64-mingw32-g++-posix -dumpfullversion; } |
  sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quillfolio
prefix=$cache/ocr-mingw-$key
if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/.ocr-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$SECONDS
# The tools' output goes to a log, shown when one of them fails.
run() {
  "$@" >>"$work/log" 2>&1 && return 0
  tail -n 60 "$work/log" >&2
  log "failed: $*"
  exit 1
}

# A deb-src entry for each mirror apt already uses for the release suite,
# derived from its sources (deb822 files and one-line lists) and kept in a
# private apt state under $work: the machine's own apt setup is not touched.
. /etc/os-release
mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial" "$work/apt/parts"
python3 - "${VERSION_CODENAME:?}" >"$work/apt/sources.list" <<'EOF'
import glob, re, sys
suite = sys.argv[1]
out = set()
def emit(uri, suites, comps, signed):
    if suite in suites and "main" in comps:
        opt = f"[signed-by={signed}] " if signed else ""
        out.add(f"deb-src {opt}{uri} {suite} main")
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for stanza in re.split(r"\n\s*\n", open(path, encoding="utf-8").read()):
        f, last = {}, None
        for line in stanza.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in " \t" and last:
                f[last] += " " + line.strip()
            elif ":" in line:
                last, v = line.split(":", 1)
                last = last.strip().lower()
                f[last] = v.strip()
        if "deb" not in f.get("types", "").split() or f.get("enabled", "yes").lower() == "no":
            continue
        for uri in f.get("uris", "").split():
            emit(uri, f.get("suites", "").split(), f.get("components", "").split(), f.get("signed-by", ""))
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(path, encoding="utf-8").read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match(r"\s*deb\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s+(.*)", line.split("#", 1)[0])
        if m:
            signed = re.search(r"signed-by=(\S+)", m.group(1) or "")
            emit(m.group(2), [m.group(3)], m.group(4).split(), signed.group(1) if signed else "")
if not out:
    sys.exit(f"no apt source of the suite {suite} with component main")
print("\n".join(sorted(out)))
EOF
APT=(-q -o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/parts"
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache::Archives=$work/apt/archives"
  -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
log "fetching the source packages"
run apt-get "${APT[@]}" update
(cd "$work" && run apt-get "${APT[@]}" source --download-only \
  "tesseract=$TESS_VERSION" "leptonlib=$LEPT_VERSION")
check_dsc() { # name version sha
  local dsc=$work/${1}_${2}.dsc
  if [[ $(sha256sum "$dsc" | cut -d' ' -f1) != "$3" ]]; then
    log "$dsc does not match its pinned SHA-256 $3"
    exit 1
  fi
  # dpkg-source checks each file the .dsc names against its digests (the
  # signature it cannot check without Debian's keyring: the pinned digest
  # stands in for it).
  (cd "$work" && run dpkg-source -x "$dsc" "$1-src")
}
check_dsc tesseract "$TESS_VERSION" "$TESS_DSC_SHA"
check_dsc leptonlib "$LEPT_VERSION" "$LEPT_DSC_SHA"
log "sources unpacked after $((SECONDS - started)) s"

# Only the two libraries, static, -O2, without anything the application does
# not use: it hands Leptonica raw gray pixels, so no image codec is linked, and
# pkg-config is kept out, as it would find the host's libraries.
jobs=$(nproc)
common=(-G "Unix Makefiles" -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake"
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
  -DBUILD_SHARED_LIBS=OFF -DSW_BUILD=OFF -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON)
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$work
  common+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
stage=$work/stage

# Without console output: its warnings (one for each text line tesseract
# passes through Leptonica's PNG writer, which falls back to BMP here) would
# fill qf's error stream; failures still reach the caller as return values.
log "building leptonica"
run cmake -S "$work/leptonlib-src" -B "$work/build-lept" "${common[@]}" -DCMAKE_INSTALL_PREFIX="$stage" \
  -DCMAKE_C_FLAGS=-DNO_CONSOLE_IO \
  -DBUILD_PROG=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON
run cmake --build "$work/build-lept" -j "$jobs"
run cmake --install "$work/build-lept"
log "leptonica built after $((SECONDS - started)) s"

# Tesseract names MinGW's socket library with a capital (Ws2_32), which a
# case-sensitive file system does not find, and would compile one file with
# -march=native, for the building machine's processor rather than the user's.
sed -i 's/set(LIB_Ws2_32 Ws2_32)/set(LIB_Ws2_32 ws2_32)/' "$work/tesseract-src/CMakeLists.txt"
grep -q 'set(LIB_Ws2_32 ws2_32)' "$work/tesseract-src/CMakeLists.txt" || { log "the Ws2_32 patch no longer applies"; exit 1; }
log "building tesseract"
run cmake -S "$work/tesseract-src" -B "$work/build-tess" "${common[@]}" \
  -DLeptonica_DIR="$stage/lib/cmake/leptonica" -DCOMPILER_SUPPORTS_MARCH_NATIVE=OFF \
  -DDISABLED_LEGACY_ENGINE=ON -DGRAPHICS_DISABLED=ON -DOPENMP_BUILD=OFF \
  -DBUILD_TRAINING_TOOLS=OFF -DBUILD_TESTS=OFF -DDISABLE_ARCHIVE=ON -DDISABLE_CURL=ON \
  -DENABLE_OPENCL=OFF -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenMP=ON
run cmake --build "$work/build-tess" -j "$jobs" --target libtesseract
log "tesseract built after $((SECONDS - started)) s"

# The prefix under the names the Windows build links (lib/libtesseract.a,
# lib/libleptonica.a), assembled beside the cache and renamed into place last,
# so that an interrupted build leaves no prefix that looks complete.
out=$work/prefix
mkdir -p "$out/lib" "$out/include/tesseract"
cp -r "$stage/include/leptonica" "$out/include/"
cp "$stage"/lib/libleptonica*.a "$out/lib/libleptonica.a"
cp "$work"/build-tess/libtesseract*.a "$out/lib/libtesseract.a"
for h in baseapi capi renderer ltrresultiterator pageiterator resultiterator osdetect \
  publictypes ocrclass export unichar; do
  cp "$work/tesseract-src/include/tesseract/$h.h" "$out/include/tesseract/"
done
cp "$work/build-tess/include/tesseract/version.h" "$out/include/tesseract/"
touch "$out/.complete"
rm -rf "$prefix"
mv "$out" "$prefix"
log "done in $((SECONDS - started)) s: $prefix"
echo "$prefix"
