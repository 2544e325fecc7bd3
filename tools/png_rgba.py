"""Minimal PNG reader for our own icon images: 8-bit RGBA, not interlaced."""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(data):
    """Returns (width, height, rows) with each row a bytearray of RGBA."""
    if not data.startswith(SIGNATURE):
        raise ValueError("not a PNG image")
    pos, idat, header = 8, bytearray(), None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length or zlib.crc32(kind + body) != struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]:
            raise ValueError(f"damaged {kind!r} chunk")
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("PNG without IHDR")
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError(f"expected 8-bit RGBA without interlacing, got depth {depth} type {colour}")
    raw = zlib.decompress(bytes(idat))
    stride = width * 4
    if len(raw) != height * (stride + 1):
        raise ValueError("PNG image data has the wrong length")
    rows, prev = [], bytearray(stride)
    for y in range(height):
        base = y * (stride + 1)
        ftype, line = raw[base], bytearray(raw[base + 1:base + 1 + stride])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            if ftype == 0:
                continue
            elif ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                line[i] = (line[i] + _paeth(a, b, prev[i - 4] if i >= 4 else 0)) & 255
            else:
                raise ValueError(f"bad PNG filter type {ftype}")
        rows.append(line)
        prev = line
    return width, height, rows


def ico_images(data):
    """Yields (width, height, bytes) for every image of an .ico file, in file order."""
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if reserved != 0 or kind != 1 or count == 0:
        raise ValueError("not an icon file")
    for i in range(count):
        w, h, _, _, _, _, size, offset = struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        if offset + size > len(data):
            raise ValueError(f"icon image {i} runs past the end of the file")
        yield (w or 256), (h or 256), data[offset:offset + size]


def first_icon_rgba(data):
    """The first image of an .ico file, the one the shell's windows show, as (width, height, RGBA)."""
    width, height, png = next(ico_images(data))
    w, h, rows = read_png(png)
    if (w, h) != (width, height):
        raise ValueError(f"the icon directory says {width}x{height}, the image is {w}x{h}")
    return w, h, b"".join(bytes(r) for r in rows)
