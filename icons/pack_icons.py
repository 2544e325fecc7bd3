#!/usr/bin/env python3
"""Turns the rendered PNGs into the committed icon files.

Every image is rewritten as 8-bit RGBA, non-interlaced, with the chunks IHDR,
IDAT and IEND only, and fully transparent pixels are zeroed so that the same
picture always gives the same bytes. icon.ico gets the images in the order the
executable's icon group expects: 32, 16, 24, 48, 64, 256.
"""
import struct
import sys
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tools"))
from png_rgba import SIGNATURE, read_png  # noqa: E402

ICO_ORDER = (32, 16, 24, 48, 64, 256)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def write_png(width, height, rows):
    # Filter type 0 keeps the encoder trivial; zlib at level 9 makes up for it.
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return SIGNATURE + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def clean(rows):
    for r in rows:
        for i in range(0, len(r), 4):
            if r[i + 3] == 0:
                r[i:i + 4] = b"\x00\x00\x00\x00"
    return rows


def write_ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, png in images:
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    return out + b"".join(png for _, png in images)


def main(render_dir, out_dir):
    render_dir, out_dir = Path(render_dir), Path(out_dir)
    pngs = {}
    for size in (16, 24, 32, 48, 64, 128, 256):
        w, h, rows = read_png((render_dir / f"{size}.png").read_bytes())
        if (w, h) != (size, size):
            raise ValueError(f"{size}.png has size {w}x{h}")
        rows = clean(rows)
        if size == 32:
            clear = sum(r[i + 3] == 0 for r in rows for i in range(0, len(r), 4))
            if clear != 24 or bytes(rows[0][0:4]) != b"\x00\x00\x00\x00":
                raise ValueError(f"32 px image has {clear} clear pixels, want 24 (the corners)")
        pngs[size] = write_png(w, h, rows)
    (out_dir / "32x32.png").write_bytes(pngs[32])
    (out_dir / "128x128.png").write_bytes(pngs[128])
    (out_dir / "128x128@2x.png").write_bytes(pngs[256])
    (out_dir / "icon.ico").write_bytes(write_ico([(s, pngs[s]) for s in ICO_ORDER]))


if __name__ == "__main__":
    main(*sys.argv[1:3])
