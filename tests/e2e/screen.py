"""Reading what a window shows, as a person would: a screenshot of the X screen and OCR.

GTK draws its labels itself, so no X property holds a button's text; tesseract reads the
pixels instead and tells where each word is, which also gives the place to click."""

import itertools
import subprocess
import tempfile
import time
from pathlib import Path

from Xlib import X

SCALE = 2  # small UI fonts read far better enlarged


def screenshot(xserver, area=None, scale=SCALE):
    """The screen (or `area` = (x, y, w, h)) as a binary PPM image, enlarged `scale` times."""
    root = xserver.d.screen().root
    sw, sh = xserver.screen_size()
    x, y, w, h = area or (0, 0, sw, sh)
    x, y = max(0, x), max(0, y)
    w, h = min(w, sw - x), min(h, sh - y)
    raw = root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data
    rows = []
    for r in range(h):
        line = raw[r * w * 4:(r + 1) * w * 4]
        big = bytearray(w * 3 * scale)
        for c, src in enumerate((2, 1, 0)):  # BGRX to RGB
            channel = line[src::4]
            for k in range(scale):
                big[c + 3 * k::3 * scale] = channel
        rows.extend([bytes(big)] * scale)
    return (x, y), b"P6 %d %d 255\n" % (w * scale, h * scale) + b"".join(rows)


# OCR cannot tell Cyrillic letters from the Latin ones drawn alike ("ОК" and "OK" are the same
# pixels), so both sides are folded to one alphabet before they are compared.
_FOLD = str.maketrans({"а": "a", "в": "b", "е": "e", "ё": "e", "к": "k", "м": "m", "н": "h", "о": "o",
                       "р": "p", "с": "c", "т": "t", "у": "y", "х": "x"})


def _norm(word):
    return "".join(ch for ch in word.lower().translate(_FOLD) if ch.isalnum())


def _alike(read, want):
    """Equal, or one letter misread in a word of three letters or more."""
    if read == want:
        return True
    if len(want) < 3 or abs(len(read) - len(want)) > 1:
        return False
    if len(read) == len(want):
        return sum(a != b for a, b in zip(read, want)) == 1
    short, long_ = sorted((read, want), key=len)
    return any(long_[:i] + long_[i + 1:] == short for i in range(len(long_)))


class Word:
    def __init__(self, text, x, y, w, h, line):
        self.text, self.x, self.y, self.w, self.h, self.line = text, x, y, w, h, line

    @property
    def center(self):
        return self.x + self.w // 2, self.y + self.h // 2


def read_words(xserver, area=None, scale=SCALE):
    """The words tesseract reads on the screen (or in `area`), in screen coordinates."""
    (ox, oy), image = screenshot(xserver, area, scale)
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp) / "screen.ppm"
        path.write_bytes(image)
        out = subprocess.run(["tesseract", str(path), "-", "-l", "rus+eng", "--psm", "11", "tsv"],
                             capture_output=True, text=True, timeout=120).stdout
    words = []
    for row in out.splitlines()[1:]:
        f = row.split("\t")
        if len(f) < 12 or f[0] != "5" or not f[11].strip():
            continue
        left, top, width, height = (int(v) // scale for v in f[6:10])
        words.append(Word(f[11].strip(), ox + left, oy + top, width, height, tuple(f[2:5])))
    return words


def find_phrase(words, phrase):
    """The first run of words on one line reading `phrase` (case, "ё" and punctuation aside)."""
    want = [_norm(w) for w in phrase.split()]
    for i in range(len(words) - len(want) + 1):
        run = words[i:i + len(want)]
        if all(_alike(_norm(w.text), v) for w, v in zip(run, want)):
            return run
    return None


def wait_phrases(xserver, phrases, area=None, timeout=60):
    """Reads the screen until every phrase has shown; returns {phrase: [words]}. Each read takes a
    moment, so this waits on what is drawn, not on a fixed time. Reads alternate between two
    enlargements, as each misses words the other reads, and what one found is kept."""
    deadline = time.monotonic() + timeout
    found = {p: None for p in phrases}
    for attempt in itertools.count():
        words = read_words(xserver, area() if callable(area) else area, scale=1 + (attempt + 1) % 2)
        for p in phrases:
            found[p] = found[p] or find_phrase(words, p)
        if all(found.values()):
            return found
        if time.monotonic() > deadline:
            raise TimeoutError(f"not on screen: {[p for p, w in found.items() if not w]}; "
                               f"read: {' '.join(w.text for w in words)}")
        time.sleep(0.2)
