"""What the build's generators share: C++ literals, and writing output only when it changed."""
from pathlib import Path


def c_string(raw):
    """A C++ string literal for bytes. Octal escapes are fixed-width, so no following character
    can extend them."""
    out = []
    for b in raw:
        c = chr(b)
        if c.isascii() and (c.isalnum() or c in "/._-~+ "):
            out.append(c)
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def write_if_changed(path, text):
    """Writes `text` to `path` unless it already holds it, so unchanged output rebuilds nothing."""
    path = Path(path)
    data = text.encode("utf-8")
    if path.exists() and path.read_bytes() == data:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
