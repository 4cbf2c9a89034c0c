#!/bin/sh
# Draws Quorvane.ico (16, 32 and 48 pixels) with ImageMagick: a teal tile with a small folder tree
# (three nodes joined by lines) and an arrow leaving it, the program's job in one picture.
# Run it from any folder; it writes the icon beside itself.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Drawn once at 192 pixels, then scaled down for each size.
convert -size 192x192 xc:none \
    -fill '#17707a' -stroke '#0d4a52' -strokewidth 6 -draw 'roundrectangle 8,8 184,184 28,28' \
    -stroke '#ffffff' -strokewidth 10 -fill none \
    -draw 'line 52,50 52,140' -draw 'line 52,96 96,96' -draw 'line 52,140 96,140' \
    -stroke none -fill '#ffffff' \
    -draw 'roundrectangle 30,30 74,62 8,8' \
    -draw 'roundrectangle 88,82 126,110 8,8' \
    -draw 'roundrectangle 88,126 126,154 8,8' \
    -fill '#ffb020' -draw 'polygon 128,60 160,60 160,44 182,72 160,100 160,84 128,84' \
    "$tmp/big.png"
for s in 16 32 48; do
    convert "$tmp/big.png" -resize ${s}x${s} "$tmp/icon-$s.png"
done
convert "$tmp/icon-16.png" "$tmp/icon-32.png" "$tmp/icon-48.png" "$here/Quorvane.ico"
