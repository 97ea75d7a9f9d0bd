"""The score pages in a real browser: a call writes the bulletins and the
page beside them; headless Chromium reads the page's rows back through the
DOM and draws it to a screenshot, whose cells must show the colours the ANSI
bulletin gives them."""
import html.parser
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

import harness
import steps
from harness import Call, WorkDir

# The 16 colours of a PC text screen.
PC_COLOURS = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
              (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
              (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
              (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
PAGE_BACKGROUND = (0x20, 0x20, 0x20)
BLOCKS = "░▒▓█▄▌▐▀"


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Bulletin:
    """The ANSI bulletin read on its own terms: the cells its bytes draw,
    each a glyph, a foreground 0-15 and a background 0-7 (CR, LF, clear
    screen, cursor forward and colours: the bulletin's whole vocabulary)."""

    def __init__(self, data):
        self.rows = []
        row, col, fg, bg, bold = 0, 0, 7, 0, False
        i = 0
        while i < len(data):
            m = re.match(rb"\x1b\[([0-9;]*)([A-Za-z])", data[i:])
            if m:
                i += m.end()
                nums = [int(n) for n in m.group(1).split(b";") if n] or [0]
                if m.group(2) == b"J":
                    self.rows, row, col = [], 0, 0
                elif m.group(2) == b"C":
                    col += nums[0] or 1
                elif m.group(2) == b"m":
                    for n in nums:
                        if n == 0:
                            fg, bg, bold = 7, 0, False
                        elif n == 1:
                            bold = True
                        elif 30 <= n <= 37:
                            fg = [0, 4, 2, 6, 1, 5, 3, 7][n - 30]
                        elif 40 <= n <= 47:
                            bg = [0, 4, 2, 6, 1, 5, 3, 7][n - 40]
                continue
            b = data[i]
            i += 1
            if b == 13:
                col = 0
            elif b == 10:
                row += 1
            else:
                while len(self.rows) <= row:
                    self.rows.append([(" ", 7, 0)] * 80)
                self.rows[row][col] = (bytes([b]).decode("cp437"), fg + 8 * bold, bg)
                col += 1
        while self.rows and all(c == " " and b == 0 for c, _, b in self.rows[-1]):
            self.rows.pop()

    def text(self, row):
        return "".join(c for c, _, _ in self.rows[row])


class ScreenRows(html.parser.HTMLParser):
    """The text of each row of the page's screen, as the browser's DOM holds it."""

    def __init__(self):
        super().__init__()
        self.rows, self.depth, self.in_screen = [], 0, 0

    def handle_starttag(self, tag, attrs):
        if tag == "div":
            self.depth += 1
            if dict(attrs).get("class") == "screen":
                self.in_screen = self.depth
            elif self.in_screen and self.depth == self.in_screen + 1:
                self.rows.append("")

    def handle_endtag(self, tag):
        if tag == "div":
            if self.depth == self.in_screen:
                self.in_screen = 0
            self.depth -= 1

    def handle_data(self, data):
        if self.in_screen and self.depth == self.in_screen + 1:
            self.rows[-1] += data


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    step = 3 if colour == 2 else 4
    stride = width * step
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b = prev[x]
            c = prev[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, step)])
        prev = line
    return width, height, rows


def distance(p, q):
    return sum(abs(a - b) for a, b in zip(p, q))


@unittest.skipIf(chromium() is None, "needs Chromium (Debian package chromium)")
class ScorePages(unittest.TestCase):
    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.profile = tempfile.mkdtemp(prefix="zarn-chromium-")
        self.addCleanup(shutil.rmtree, self.profile, True)
        # A name with the characters HTML gives a meaning to, and one with a
        # letter of code page 437 above 127.
        self.work.write("ZARN.dat", harness.player_file(
            ("Ann Winner", "05-01-2024", " 2500"),
            [("Jürgen & <Co>", steps.FAKE_DATE, " 3000"), ("Joe Caller", steps.FAKE_DATE, " 1000")]))
        self.work.write("DOOR.SYS", harness.door_sys(name="Joe Caller"))

    def browser(self, *args, timeout=120):
        argv = [chromium(), "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                "--force-device-scale-factor=1", "--user-data-dir=" + self.profile,
                "--no-first-run", "--disable-extensions"] + list(args)
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        return done.stdout

    def call_writes_the_pages(self):
        call = Call(self, self.work, ["DOOR.SYS"], faketime=steps.fake_start("10:00:00"))
        steps.to_menu(call.caller)
        call.caller.send("4")
        self.assertEqual(call.wait(), 0)
        self.assertTrue(self.work.exists("ZARNSCOR.html"))
        return Bulletin(self.work.read("ZARNSCOR.ANS")), self.work.file("ZARNSCOR.html")

    def test_the_page_in_a_browser_shows_the_bulletins_cells(self):
        bulletin, page = self.call_writes_the_pages()
        text = self.work.read("ZARNSCOR.html").decode("utf-8")
        for outside in ("<script", "<link", "src=", "url(", "@import", "http:", "https:"):
            self.assertNotIn(outside, text)
        url = "file://" + page

        # The rows through the DOM, the escaped characters and the code
        # page 437 letter among them.
        rows = ScreenRows()
        rows.feed(self.browser("--dump-dom", url).decode("utf-8"))
        self.assertEqual(len(rows.rows), len(bulletin.rows))
        for n, row in enumerate(rows.rows):
            self.assertEqual(row, bulletin.text(n), "row %d" % (n + 1))
        first = [r for r in rows.rows if " 1. " in r]
        self.assertEqual(len(first), 1, rows.rows)
        self.assertRegex(first[0], r" 1\. Jürgen & <Co> +05-14-2024\$3,000 ")

        # The picture: the screen is the one block on the page's own
        # background; its cells divide it evenly.
        shot = os.path.join(self.work.path, "shot.png")
        height = 32 + 24 * len(bulletin.rows) + 40
        self.browser("--window-size=1100,%d" % height, "--screenshot=" + shot, url)
        width, height, pixels = read_png(shot)
        inside = [(x, y) for y in range(0, height, 2) for x in range(0, width, 2)
                  if pixels[y][x] != PAGE_BACKGROUND]
        left, top = min(x for x, _ in inside), min(y for _, y in inside)
        right = max(x for x, _ in inside) + 2
        bottom = max(y for _, y in inside) + 2
        cell_w, cell_h = (right - left) / 80, (bottom - top) / len(bulletin.rows)
        self.assertAlmostEqual(cell_h, 24, delta=1)
        self.assertGreater(cell_w, 6)

        checked = {"blank": 0, "glyph": 0}
        for r, row in enumerate(bulletin.rows):
            for c, (glyph, fg, bg) in enumerate(row):
                x0, x1 = int(left + c * cell_w) + 2, int(left + (c + 1) * cell_w) - 2
                y0, y1 = int(top + r * cell_h) + 2, int(top + (r + 1) * cell_h) - 2
                cell = [pixels[y][x] for y in range(y0, y1) for x in range(x0, x1)]
                where = "row %d column %d %r" % (r + 1, c + 1, glyph)
                if glyph == " ":
                    # A blank cell is its background, every pixel of it.
                    self.assertEqual(set(cell), {PC_COLOURS[bg]}, where)
                    checked["blank"] += 1
                    continue
                # A glyph: its ink in the foreground colour on the background.
                # Letters, digits and blocks have solid strokes, so some pixel
                # is the colour itself; thin lines are smoothed at their edges.
                near_fg = min(distance(p, PC_COLOURS[fg]) for p in cell)
                if glyph.isalnum() or glyph in BLOCKS:
                    self.assertEqual(near_fg, 0, where)
                else:
                    self.assertLess(near_fg, distance(PC_COLOURS[fg], PC_COLOURS[bg]) / 4 + 1, where)
                if glyph not in BLOCKS:
                    most = max(set(cell), key=cell.count)
                    self.assertEqual(most, PC_COLOURS[bg], where)
                checked["glyph"] += 1
        # The figures of this run, for the report.
        print("\nscreenshot %dx%d, screen at %d,%d, cell %.2f x %.2f px, %d blank and %d glyph cells checked"
              % (width, height, left, top, cell_w, cell_h, checked["blank"], checked["glyph"]))
        self.assertGreater(checked["glyph"], 200)


if __name__ == "__main__":
    unittest.main()
