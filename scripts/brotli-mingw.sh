#!/bin/sh
# Cross-builds Brotli for mingw-w64 from Debian's source package and installs
# its static libraries and headers into PREFIX (default: the prefix that
# cmake/toolchain-mingw-w64.cmake searches). Run as root on Debian 12; adds a
# deb-src entry when the machine has none.
#
#   scripts/brotli-mingw.sh [PREFIX]
set -eu

PREFIX=${1:-/usr/local/x86_64-w64-mingw32}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
TOOLCHAIN="$ROOT/cmake/toolchain-mingw-w64.cmake"
STAMP="$PREFIX/share/brotli-mingw/version"

have_deb_src() {
  grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list && return 0
  grep -qsiE '^Types:.*\bdeb-src\b' /etc/apt/sources.list.d/*.sources && return 0
  return 1
}

# Mirrors the machine's Debian entries as source entries.
add_deb_src() {
  deb822=/etc/apt/sources.list.d/debian.sources
  out=/etc/apt/sources.list.d/debian-src.sources
  if [ -f "$deb822" ]; then
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
      {
        n = split($0, line, "\n"); keep = ""; isdeb = 0; enabled = 1
        for (i = 1; i <= n; i++) {
          if (line[i] ~ /^#/) continue
          if (line[i] ~ /^Types:/) { if (line[i] ~ /[: ]deb( |$)/) isdeb = 1; continue }
          if (line[i] ~ /^Enabled:[[:space:]]*no/) enabled = 0
          keep = keep line[i] "\n"
        }
        if (isdeb && enabled) printf "Types: deb-src\n%s\n", keep
      }' "$deb822" > "$out.new"
  else
    out=/etc/apt/sources.list.d/debian-src.list
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list > "$out.new"
  fi
  if [ ! -s "$out.new" ]; then
    rm -f "$out.new"
    echo "brotli-mingw: found no Debian entry to mirror as deb-src" >&2
    exit 1
  fi
  mv "$out.new" "$out"
  echo "brotli-mingw: added $out"
}

if ! have_deb_src; then
  add_deb_src
  apt-get update -qq
elif [ -z "$(apt-cache showsrc brotli 2>/dev/null)" ]; then
  apt-get update -qq
fi

# Newest first. A mirror may lack one suite's source pool (seen with
# bookworm-security), so older versions of the release are the fallback.
versions=$(apt-cache showsrc brotli | sed -n 's/^Version: //p' | sort -u -r -V)
if [ -z "$versions" ]; then
  echo "brotli-mingw: apt knows no source package brotli" >&2
  exit 1
fi
installed=$(cat "$STAMP" 2>/dev/null || true)
if [ "$installed" = "$(echo "$versions" | head -n1)" ]; then
  echo "brotli-mingw: brotli $installed already in $PREFIX"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 777 "$work"   # apt's unprivileged downloader writes here
cd "$work"
# A mirror may lack one suite's source pool (seen with the security suite),
# so the release's own suite is the fallback.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
got=""
for want in brotli ${codename:+brotli/$codename}; do
  if apt-get source -qq "$want" >/dev/null 2>&1; then got=$want; break; fi
  echo "brotli-mingw: could not download $want" >&2
  rm -rf ./*
done
if [ -z "$got" ]; then
  echo "brotli-mingw: could not download any source of brotli" >&2
  exit 1
fi
version=$(sed -n 's/^Version: //p' ./brotli_*.dsc | head -n1)
if [ "$version" = "$installed" ]; then
  echo "brotli-mingw: brotli $version already in $PREFIX"
  exit 0
fi
src=$(find . -mindepth 1 -maxdepth 1 -type d -name 'brotli-*' | head -n1)

# Only the static libraries are wanted; the command-line tool and the shared
# libraries are built by upstream's default target but never installed.
cmake -S "$src" -B build -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DCMAKE_BUILD_TYPE=Release -DBROTLI_DISABLE_TESTS=ON \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" >/dev/null
cmake --build build -j2 --target brotlicommon-static brotlidec-static brotlienc-static

mkdir -p "$PREFIX/lib" "$PREFIX/include" "$(dirname "$STAMP")"
for lib in common dec enc; do
  cp "build/libbrotli$lib-static.a" "$PREFIX/lib/libbrotli$lib.a"
done
rm -rf "$PREFIX/include/brotli"
cp -r "$src/c/include/brotli" "$PREFIX/include/brotli"

# pkg-config files, so the build finds Brotli the same way on both targets.
upstream=${version%%-*}
mkdir -p "$PREFIX/lib/pkgconfig"
for lib in common dec enc; do
  requires=""
  [ "$lib" = common ] || requires="Requires: libbrotlicommon"  # static: always needed
  cat > "$PREFIX/lib/pkgconfig/libbrotli$lib.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libbrotli$lib
Description: Brotli $lib library (static, mingw-w64)
Version: $upstream
Libs: -L\${libdir} -lbrotli$lib
$requires
Cflags: -I\${includedir}
PC
done
echo "$version" > "$STAMP"
echo "brotli-mingw: installed brotli $version into $PREFIX"
