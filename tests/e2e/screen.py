"""Reading what a window shows, as a person would: a screenshot of the X screen and OCR.

GTK draws its labels itself, so no X property holds a button's text; tesseract reads the
pixels instead and tells where each word is, which also gives the place to click."""

import os
import subprocess
import tempfile
from collections import Counter
from pathlib import Path

from Xlib import X

from desktop import wait_for

SCALE = 2  # small UI fonts read far better enlarged
# Each enlargement misses words the other reads.
SCALES = (2, 1)


class Frame:
    """What an area of the screen shows: its place on the screen, its size and its RGB pixels."""

    def __init__(self, x, y, width, height, rgb):
        self.x, self.y, self.width, self.height, self.rgb = x, y, width, height, rgb

    def __eq__(self, other):
        return isinstance(other, Frame) and (self.x, self.y, self.width, self.height, self.rgb) == (
            other.x, other.y, other.width, other.height, other.rgb)

    def row(self, y):
        return self.rgb[y * self.width * 3:(y + 1) * self.width * 3]

    def pixels(self, x, y, w, h):
        """The pixels of a box given in screen coordinates; None where it is not all in the frame."""
        x, y = x - self.x, y - self.y
        if x < 0 or y < 0 or x + w > self.width or y + h > self.height:
            return None
        return b"".join(self.row(r)[x * 3:(x + w) * 3] for r in range(y, y + h))


def _resolve(area):
    return area() if callable(area) else area


def grab(xserver, area=None):
    """The screen, or `area` = (x, y, w, h) of it (or a function giving it, asked now)."""
    root = xserver.d.screen().root
    sw, sh = xserver.screen_size()
    x, y, w, h = _resolve(area) or (0, 0, sw, sh)
    x, y = max(0, x), max(0, y)
    w, h = min(w, sw - x), min(h, sh - y)
    bgrx = root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data
    rgb = bytearray(w * h * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
    return Frame(x, y, w, h, bytes(rgb))


class Word:
    def __init__(self, text, x, y, w, h):
        self.text, self.x, self.y, self.w, self.h = text, x, y, w, h

    @property
    def center(self):
        return self.x + self.w // 2, self.y + self.h // 2


def _enlarge(grey, width, height, scale):
    if scale == 1:
        return grey
    rows = []
    for r in range(height):
        big = bytearray(width * scale)
        for k in range(scale):
            big[k::scale] = grey[r * width:(r + 1) * width]
        rows.extend([bytes(big)] * scale)
    return b"".join(rows)


def _ocr(grey, width, height, origin, scale, psm, languages):
    """Tesseract's words in a greyscale picture whose top left corner is `origin` on the screen."""
    with tempfile.TemporaryDirectory() as tmp:
        picture = Path(tmp) / "screen.pgm"
        picture.write_bytes(b"P5 %d %d 255\n" % (width * scale, height * scale)
                            + _enlarge(grey, width, height, scale))
        # One thread: the machine is shared, and tesseract's threads only slow it down there.
        out = subprocess.run(["tesseract", str(picture), "stdout", "-l", languages, "--psm", str(psm), "tsv"],
                             env=dict(os.environ, OMP_THREAD_LIMIT="1"),
                             capture_output=True, text=True, timeout=120).stdout
    words = []
    for row in out.splitlines()[1:]:
        f = row.split("\t")
        if len(f) < 12 or f[0] != "5" or not f[11].strip():
            continue
        left, top, w, h = (int(v) // scale for v in f[6:10])
        words.append(Word(f[11].strip(), origin[0] + left, origin[1] + top, w, h))
    return words


def _bands(frame):
    """Runs of rows that share a background colour, as (top, bottom): a bar, the view, a strip, a
    button."""
    def ground(y):
        row = frame.row(y)
        return Counter(row[x * 3:x * 3 + 3] for x in range(0, frame.width, 8)).most_common(1)[0][0]

    def near(a, b):
        return max(abs(x - y) for x, y in zip(a, b)) <= 6

    # A ground that changes by little from row to row (a button's gradient) is one band; a bar's
    # edge changes it at once.
    grounds = [ground(y) for y in range(frame.height)]
    out, top = [], 0
    for y in range(1, frame.height + 1):
        if y == frame.height or not near(grounds[y], grounds[y - 1]):
            if y - top >= 8:
                out.append((top, y))
            top = y
    return out


def _coloured_boxes(frame, step=2):
    """Solid coloured rectangles (buttons of a colour) as (left, top, right, bottom)."""
    def coloured(x, row):
        return max(row[x * 3:x * 3 + 3]) - min(row[x * 3:x * 3 + 3]) > 60

    boxes = []
    for y in range(0, frame.height, step):
        row = frame.row(y)
        x, runs = 0, []
        while x < frame.width:
            if coloured(x, row):
                start = x
                while x < frame.width and coloured(x, row):
                    x += step
                runs.append((start, x))
            x += step
        for a, b in runs:
            for box in boxes:
                if box[3] >= y - 2 * step and box[0] < b and a < box[2]:
                    box[0], box[2], box[3] = min(box[0], a), max(box[2], b), y
                    break
            else:
                boxes.append([a, y, b, y])
    return [b for b in boxes if b[2] - b[0] >= 24 and b[3] - b[1] >= 12]


def read_frame(frame, scale=SCALE):
    """The words in a picture, in screen coordinates. Tesseract loses a bar's text in a large
    picture and light text on a coloured button, so each band of one background is read on its
    own too, and each coloured button alone, once per alphabet: one word gives no context. The
    whole picture is read as well: a band's edge can run through a label beside a field."""
    width = frame.width
    # The darkest channel: dark text on light ground stays dark; white on a colour turns light.
    darkest = bytes(map(min, frame.rgb[0::3], frame.rgb[1::3], frame.rgb[2::3]))
    bands = _bands(frame)
    words = []
    for top, bottom in ([(0, frame.height)] if bands != [(0, frame.height)] else []) + bands:
        words += _ocr(darkest[top * width:bottom * width], width, bottom - top, (frame.x, frame.y + top),
                      scale, 11, "rus+eng")
    for left, top, right, bottom in _coloured_boxes(frame):
        crop = b"".join(bytes(255 - v for v in darkest[y * width + left:y * width + right])
                        for y in range(top, bottom + 1))
        for languages in ("rus", "eng"):
            words += _ocr(crop, right - left, bottom - top + 1, (frame.x + left, frame.y + top), scale, 7, languages)
    return words


def read_words(xserver, area=None, scale=SCALE):
    """The words read on the screen (or in `area`) now, in screen coordinates."""
    return read_frame(grab(xserver, area), scale)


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


def find_phrase(words, phrase, exact=False):
    """The first run of words reading `phrase` (case, "ё" and punctuation aside), or None. Unless
    `exact`, a word of three letters or more may have one letter misread."""
    want = [_norm(w) for w in phrase.split()]
    same = (lambda a, b: a == b) if exact else _alike
    for i in range(len(words) - len(want) + 1):
        run = words[i:i + len(want)]
        if all(same(_norm(w.text), v) for w, v in zip(run, want)):
            return run
    return None


def shows(xserver, phrase, area=None, exact=False):
    """Whether `phrase` is read on the screen (or in `area`) now."""
    return find_phrase(read_words(xserver, area), phrase, exact) is not None


def _still_shown(frame, words, pixels):
    """Whether `frame` has the same pixels under `words` as when they were read."""
    return [frame.pixels(w.x, w.y, w.w, w.h) for w in words] == pixels


def wait_phrases(xserver, phrases, area=None, timeout=60, exact=False):
    """Reads the screen until every phrase shows at once; returns {phrase: [words]}. Each read
    takes a moment, so this waits on what is drawn, not on a fixed time. Reads alternate between
    two enlargements; what one found is kept while the pixels it was read from stay as they were
    (a blinking caret elsewhere changes nothing), and a picture is read at most once at each."""
    found = {}  # phrase: (words, the pixels under them when read)
    seen = {"frame": None, "tried": set(), "turn": 0, "words": []}

    def check():
        frame = grab(xserver, area)
        if frame != seen["frame"]:
            seen["frame"], seen["tried"] = frame, set()
            for p in [p for p, (run, pixels) in found.items() if not _still_shown(frame, run, pixels)]:
                del found[p]
        turn = seen["turn"]
        scale = next((s for s in SCALES[turn:] + SCALES[:turn] if s not in seen["tried"]), None)
        if scale is None:
            return None  # only a changed picture is read again
        seen["tried"].add(scale)
        seen["turn"] = (SCALES.index(scale) + 1) % len(SCALES)
        seen["words"] = read_frame(frame, scale)
        for p in phrases:
            run = p not in found and find_phrase(seen["words"], p, exact)
            if run:
                found[p] = (run, [frame.pixels(w.x, w.y, w.w, w.h) for w in run])
        return all(p in found for p in phrases) and {p: found[p][0] for p in phrases}
    try:
        return wait_for(check, timeout, interval=0.2)
    except TimeoutError:
        raise TimeoutError(f"not on screen: {[p for p in phrases if p not in found]}; "
                           f"read: {' '.join(w.text for w in seen['words'])}") from None


def wait_picture(xserver, predicate, area=None, timeout=60, what="a picture"):
    """The first picture of the screen (or `area`) for which `predicate` holds; pictures are taken
    often, so what shows only for a moment is caught."""
    return wait_for(lambda: (lambda f: predicate(f) and f)(grab(xserver, area)), timeout, interval=0.05, what=what)


def click(xserver, words, button=1):
    """A real click in the middle of the first of `words`, where it was read."""
    xserver.xdotool("mousemove", *words[0].center, "click", button)
