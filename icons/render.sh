#!/usr/bin/env bash
# Renders the application icons from icon.svg (our own artwork): the PNGs
# the bundle and the window use, and icon.ico with 16-256 pixel images.
# Needs rsvg-convert (librsvg2-bin) and python3.
set -euo pipefail
cd "$(dirname "$0")"
for size in 32 128 256; do rsvg-convert -w $size -h $size icon.svg -o ${size}x${size}.png; done
rsvg-convert -w 512 -h 512 icon.svg -o icon.png

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sizes=(16 24 32 48 64 128 256)
for size in "${sizes[@]}"; do rsvg-convert -w $size -h $size icon.svg -o "$tmp/$size.png"; done
# An ICO file whose images are stored as PNG: a 6-byte header, a 16-byte
# entry per image, then the images.
python3 - "$tmp" "${sizes[@]}" <<'PY'
import struct, sys
folder, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
images = [open(f"{folder}/{s}.png", "rb").read() for s in sizes]
out = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in zip(sizes, images):
    side = 0 if size >= 256 else size
    out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open("icon.ico", "wb").write(out + b"".join(images))
PY
