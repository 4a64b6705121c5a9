#!/bin/sh
# Renders the page's pictures from the drawings in this folder (needs rsvg-convert and
# ImageMagick's convert). The results are committed under ../public.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
public="$here/../public"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$public/img" "$public/icons"
for name in hero login; do
  rsvg-convert -w 1536 -h 1024 "$here/$name.svg" -o "$tmp/$name.png"
  convert "$tmp/$name.png" -attenuate 0.25 +noise Gaussian -blur 0x1.2 -quality 80 -strip "$public/img/battlefield-$name.jpg"
done
cp "$here/map-snow.svg" "$public/img/map-snow.svg"
# The key art as a drawing too, for what scales it past the picture's size.
cp "$here/hero.svg" "$public/img/battlefield.svg"
for size in 32 64 256; do
  rsvg-convert -w $size -h $size "$here/icon.svg" -o "$public/icons/${size}x${size}.png"
done
