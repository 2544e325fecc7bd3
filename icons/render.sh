#!/bin/sh
# Renders the committed icon files from the vector sources.
# Needs rsvg-convert (librsvg2-bin) and python3. Sizes of 32 px and below come
# from hand-hinted drawings so that they stay crisp; the rest from icon.svg.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$here/icon.svg" -o "$work/$size.png"
done
for size in 16 24 32; do
  rsvg-convert -w "$size" -h "$size" "$here/icon-$size.svg" -o "$work/$size.png"
done
python3 "$here/pack_icons.py" "$work" "$here"
