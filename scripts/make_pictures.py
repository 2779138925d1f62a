#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the program's pictures as XPM files under data/: the ten 16 x 16 row
pictures in one 160 x 16 strip (pure blue is the background the list
recolours) and the eleven 28 x 28 tool bar buttons; and the program icon,
as a 48 x 48 XPM, as PNG files at the hicolor theme's sizes and as SVG,
all from one drawing. Run it again after changing a drawing; the files are
kept in the repository."""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")

PALETTE = {
    " ": "None", ".": "#0000FF", "k": "#000000", "w": "#FFFFFF", "g": "#C0C0C0", "d": "#808080",
    "D": "#404040", "y": "#FFD23C", "Y": "#C89600", "n": "#1E3C96", "b": "#3C78DC", "B": "#A0C8F0",
    "r": "#DC2828", "R": "#8C1414", "G": "#28A03C", "o": "#F08C1E", "p": "#FFF5C8",
}


class Canvas:
    def __init__(self, w, h, bg):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = round(x0 + (x1 - x0) * i / n)
            y = round(y0 + (y1 - y0) * i / n)
            for dx in range(width):
                for dy in range(width):
                    self.set(x + dx - width // 2, y + dy - width // 2, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def ring(self, cx, cy, r, c, width=1):
        for y in range(self.h):
            for x in range(self.w):
                d = math.hypot(x - cx, y - cy)
                if r - width < d <= r:
                    self.set(x, y, c)

    def poly(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(min(ys), max(ys) + 1):
            xs = []
            for i in range(len(pts)):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % len(pts)]
                if ya == yb:
                    continue
                if min(ya, yb) <= y + 0.5 < max(ya, yb):
                    xs.append(xa + (y + 0.5 - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(math.ceil(xs[i] - 0.5), math.floor(xs[i + 1] - 0.5) + 1):
                    self.set(x, y, c)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.set(ox + x, oy + y, other.px[y][x])

    def glyph(self, rows, ox, oy, c):
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch == "#":
                    self.set(ox + x, oy + y, c)


def write_xpm(name, canvas):
    used = sorted({c for row in canvas.px for c in row})
    lines = ['"%d %d %d 1",' % (canvas.w, canvas.h, len(used))]
    lines += ['"%s c %s",' % (c, PALETTE[c]) for c in used]
    lines += ['"%s",' % "".join(row) for row in canvas.px]
    lines[-1] = lines[-1].rstrip(",")
    path = os.path.join(ROOT, name + ".xpm")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    var = os.path.basename(name) + "_xpm"
    with open(path, "w") as f:
        f.write("/* XPM */\nstatic const char* const %s[] = {\n%s\n};\n" % (var, "\n".join(lines)))


# ---- row pictures (16 x 16, blue background) -------------------------------------

def marker(c, open_):
    # The fold marker at the left: a right-pointing (closed) or a
    # down-pointing (open) triangle.
    if open_:
        for y, (x0, x1) in enumerate([(0, 4), (1, 3), (2, 2)]):
            c.rect(x0, 6 + y, x1, 6 + y, "D")
    else:
        for y, (x0, x1) in enumerate([(1, 1), (1, 2), (1, 3), (1, 2), (1, 1)]):
            c.rect(x0, 5 + y, x1, 5 + y, "D")


def program(c):
    c.rect(6, 3, 15, 13, "w")
    c.frame(6, 3, 15, 13, "n")
    c.rect(6, 3, 15, 5, "n")
    c.set(14, 4, "w")
    c.rect(8, 7, 10, 9, "b")
    c.rect(11, 10, 13, 11, "G")


def system(c):
    c.disc(10.5, 8.5, 5, "d")
    for a in range(0, 360, 45):
        x = 10.5 + 5.5 * math.cos(math.radians(a))
        y = 8.5 + 5.5 * math.sin(math.radians(a))
        c.rect(round(x) - 1, round(y) - 1, round(x), round(y), "d")
    c.disc(10.5, 8.5, 2, "g")
    c.disc(10.5, 8.5, 1, "D")


def page(c, lines):
    c.poly([(7, 2), (13, 2), (15, 4), (15, 15), (7, 15)], "w")
    c.line(7, 2, 13, 2, "k")
    c.line(7, 2, 7, 15, "k")
    c.line(7, 15, 15, 15, "k")
    c.line(15, 4, 15, 15, "k")
    c.line(13, 2, 15, 4, "k")
    c.line(13, 2, 13, 4, "d")
    c.line(13, 4, 15, 4, "d")
    if lines:
        for y in (6, 8, 10, 12):
            c.line(9, y, 13, y, "b")


def folder(c, open_):
    if open_:
        c.rect(6, 4, 10, 5, "Y")
        c.rect(6, 5, 14, 13, "Y")
        c.poly([(8, 8), (16, 8), (14, 14), (6, 14)], "y")
        c.line(6, 14, 14, 14, "k")
    else:
        c.rect(6, 4, 10, 5, "Y")
        c.rect(6, 5, 15, 13, "y")
        c.frame(6, 5, 15, 13, "Y")
        c.line(6, 6, 15, 6, "Y")


def rows_strip():
    strip = Canvas(160, 16, ".")
    kinds = [program, system, lambda c: page(c, True), lambda c: page(c, False), None]
    for k, draw in enumerate(kinds):
        for open_ in (False, True):
            c = Canvas(16, 16, ".")
            marker(c, open_)
            if draw:
                draw(c)
            else:
                folder(c, open_)
            strip.blit(c, 16 * (2 * k + (1 if open_ else 0)), 0)
    write_xpm("rows", strip)


# ---- tool bar pictures (28 x 28) ---------------------------------------------------

def tb():
    return Canvas(28, 28, " ")


def window(c, x0, y0, x1, y1, title):
    c.rect(x0, y0, x1, y1, "w")
    c.frame(x0, y0, x1, y1, "D")
    c.rect(x0, y0, x1, y0 + 3, title)


def big_folder(c, open_, ox=0, oy=0):
    c.rect(3 + ox, 6 + oy, 11 + ox, 8 + oy, "Y")
    c.rect(3 + ox, 8 + oy, 24 + ox, 23 + oy, "Y" if open_ else "y")
    c.frame(3 + ox, 8 + oy, 24 + ox, 23 + oy, "Y")
    if open_:
        c.poly([(7 + ox, 13 + oy), (27 + ox, 13 + oy), (23 + ox, 24 + oy), (3 + ox, 24 + oy)], "y")
        c.line(3 + ox, 24 + oy, 23 + ox, 24 + oy, "Y")


def big_page(c, x0, y0, x1, y1):
    c.poly([(x0, y0), (x1 - 4, y0), (x1, y0 + 4), (x1, y1), (x0, y1)], "w")
    c.line(x0, y0, x1 - 4, y0, "D")
    c.line(x0, y0, x0, y1, "D")
    c.line(x0, y1, x1, y1, "D")
    c.line(x1, y0 + 4, x1, y1, "D")
    c.line(x1 - 4, y0, x1, y0 + 4, "D")
    c.line(x1 - 4, y0, x1 - 4, y0 + 4, "d")
    c.line(x1 - 4, y0 + 4, x1, y0 + 4, "d")


def up_arrow(c, cx, top, colour):
    c.poly([(cx - 5, top + 6), (cx + 6, top + 6), (cx + 0.5, top)], colour)
    c.rect(cx - 2, top + 6, cx + 2, top + 11, colour)


QUESTION = [
    " ##### ",
    "##   ##",
    "     ##",
    "    ## ",
    "   ##  ",
    "   ##  ",
    "       ",
    "   ##  ",
    "   ##  ",
]


def toolbar():
    c = tb()  # always on top: a window over another, an arrow up
    window(c, 2, 10, 17, 24, "d")
    window(c, 9, 4, 24, 18, "n")
    up_arrow(c, 20, 15, "r")
    write_xpm("toolbar/totop", c)

    c = tb()  # open a tag file
    big_folder(c, True)
    write_xpm("toolbar/open", c)

    c = tb()  # find: a magnifying glass
    c.ring(11, 11, 8, "D", 2.5)
    c.disc(11, 11, 5.6, "B")
    c.line(17, 17, 24, 24, "D", 4)
    c.line(8, 8, 10, 7, "w")
    write_xpm("toolbar/find", c)

    c = tb()  # stop: a red octagon with a white bar
    pts = [(13.5 + 11 * math.cos(math.radians(22.5 + 45 * i)), 13.5 + 11 * math.sin(math.radians(22.5 + 45 * i)))
           for i in range(8)]
    c.poly([(round(x), round(y)) for x, y in pts], "r")
    c.rect(7, 12, 20, 15, "w")
    write_xpm("toolbar/stop", c)

    c = tb()  # clear selection: list lines, one selected, a red cross
    for i, y in enumerate((5, 10, 15, 20)):
        if i == 1:
            c.rect(3, y - 2, 20, y + 2, "b")
            c.line(5, y, 18, y, "w")
        else:
            c.line(5, y, 18, y, "D")
    c.line(16, 16, 25, 25, "r", 3)
    c.line(25, 16, 16, 25, "r", 3)
    write_xpm("toolbar/clearsel", c)

    c = tb()  # editor: a page with a pencil
    big_page(c, 4, 2, 20, 25)
    for y in (8, 12, 16):
        c.line(7, y, 16, y, "b")
    c.line(12, 23, 24, 11, "o", 4)
    c.line(23, 10, 25, 8, "R", 3)
    c.line(10, 25, 12, 23, "D", 2)
    write_xpm("toolbar/editor", c)

    c = tb()  # fold into paths: a folder with an arrow up
    big_folder(c, False)
    up_arrow(c, 14, 10, "G")
    write_xpm("toolbar/closetodir", c)

    c = tb()  # fold into files: a page with an arrow up
    big_page(c, 5, 2, 22, 25)
    up_arrow(c, 13, 9, "G")
    write_xpm("toolbar/closetofile", c)

    c = tb()  # options: a gear
    for a in range(0, 360, 45):
        x = 13.5 + 10 * math.cos(math.radians(a))
        y = 13.5 + 10 * math.sin(math.radians(a))
        c.disc(x, y, 2.6, "d")
    c.disc(13.5, 13.5, 8.5, "d")
    c.disc(13.5, 13.5, 3.5, " ")
    c.ring(13.5, 13.5, 8.5, "D", 1)
    write_xpm("toolbar/options", c)

    c = tb()  # help: a blue disc with a question mark
    c.disc(13.5, 13.5, 11.5, "b")
    c.ring(13.5, 13.5, 11.5, "n", 1)
    big = [row.replace("#", "##").replace(" ", "  ") for row in QUESTION]
    rows2 = []
    for row in big:
        rows2 += [row, row]
    c.glyph(rows2[:18], 7, 5, "w")
    write_xpm("toolbar/help", c)

    c = tb()  # exit: a door with an arrow out
    c.rect(4, 3, 16, 25, "Y")
    c.frame(4, 3, 16, 25, "D")
    c.rect(6, 5, 14, 23, "o")
    c.disc(12.5, 14.5, 1.2, "k")
    c.rect(15, 12, 21, 16, "G")
    c.poly([(20, 8), (27, 14), (20, 20)], "G")
    write_xpm("toolbar/exit", c)


# ---- the program icon --------------------------------------------------------------

# A folder with a magnifying glass over it, as shapes on the 48 x 48 pixel
# grid of the Canvas calls: drawn once on that grid for the XPM, and as
# areas (a pixel x covers x - 0.5 to x + 0.5) for the PNG and SVG files.
ICON_SIZE = 48
ICON_SHAPES = [
    ("rect", 4, 10, 18, 13, "Y"),
    ("rect", 4, 13, 40, 38, "y"),
    ("frame", 4, 13, 40, 38, "Y"),
    ("ring", 27, 26, 11, "D", 3),
    ("disc", 27, 26, 8, "B"),
    ("line", 35, 34, 44, 43, "D", 5),
    ("line", 22, 21, 25, 19, "w", 2),
]
ICON_PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def convex_hull(pts):
    pts = sorted(set(pts))
    def half(seq):
        out = []
        for p in seq:
            while len(out) >= 2 and ((out[-1][0] - out[-2][0]) * (p[1] - out[-2][1])
                                     - (out[-1][1] - out[-2][1]) * (p[0] - out[-2][0])) <= 0:
                out.pop()
            out.append(p)
        return out[:-1]
    return half(pts) + half(reversed(pts))


def line_hull(x0, y0, x1, y1, width):
    # Canvas.line stamps a width x width square along the line: the area is
    # the hull of the squares at both ends.
    lo = -(width // 2) - 0.5
    hi = lo + width
    return convex_hull([(x + dx, y + dy) for x, y in ((x0, y0), (x1, y1)) for dx in (lo, hi) for dy in (lo, hi)])


def shape_area(shape):
    """A test whether the grid point (x, y) lies in the shape."""
    kind, args = shape[0], shape[1:]
    if kind == "rect":
        x0, y0, x1, y1, _ = args
        return lambda x, y: x0 - 0.5 <= x <= x1 + 0.5 and y0 - 0.5 <= y <= y1 + 0.5
    if kind == "frame":
        x0, y0, x1, y1, _ = args
        return lambda x, y: (x0 - 0.5 <= x <= x1 + 0.5 and y0 - 0.5 <= y <= y1 + 0.5
                             and not (x0 + 0.5 < x < x1 - 0.5 and y0 + 0.5 < y < y1 - 0.5))
    if kind == "disc":
        cx, cy, r, _ = args
        return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "ring":
        cx, cy, r, _, width = args
        return lambda x, y: r - width < math.hypot(x - cx, y - cy) <= r
    if kind == "line":
        hull = line_hull(*args[:4], args[5])
        edges = list(zip(hull, hull[1:] + hull[:1]))
        return lambda x, y: all((bx - ax) * (y - ay) - (by - ay) * (x - ax) >= 0 for (ax, ay), (bx, by) in edges)
    raise ValueError(kind)


def rgba(c):
    v = PALETTE[c]
    return (0, 0, 0, 0) if v == "None" else (int(v[1:3], 16), int(v[3:5], 16), int(v[5:7], 16), 255)


def render_icon(size, samples=4):
    # Each pixel averages samples x samples points (alpha-weighted colours).
    areas = [(shape_area(s), rgba(s[-2] if s[0] in ("ring", "line") else s[-1])) for s in reversed(ICON_SHAPES)]
    scale = ICON_SIZE / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                y = (py + (sy + 0.5) / samples) * scale - 0.5
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale - 0.5
                    for inside, (r, g, b, a) in areas:
                        if inside(x, y):
                            acc[0] += r * a
                            acc[1] += g * a
                            acc[2] += b * a
                            acc[3] += a
                            break
            a = acc[3]
            row += bytes((round(acc[0] / a), round(acc[1] / a), round(acc[2] / a), round(a / samples ** 2)) if a
                         else (0, 0, 0, 0))
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    h, w = len(rows), len(rows[0]) // 4
    raw = b"".join(b"\0" + r for r in rows)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def icon_svg():
    def fmt(v):
        return ("%g" % v)
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
           % ((ICON_SIZE,) * 4)]
    # Grid point (x, y) is the pixel's centre: shift by half a pixel.
    for s in ICON_SHAPES:
        kind, args = s[0], s[1:]
        if kind in ("rect", "frame"):
            x0, y0, x1, y1, c = args
            if kind == "rect":
                out.append('<rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>'
                           % (fmt(x0), fmt(y0), fmt(x1 - x0 + 1), fmt(y1 - y0 + 1), PALETTE[c]))
            else:
                out.append('<rect x="%s" y="%s" width="%s" height="%s" fill="none" stroke="%s" stroke-width="1"/>'
                           % (fmt(x0 + 0.5), fmt(y0 + 0.5), fmt(x1 - x0), fmt(y1 - y0), PALETTE[c]))
        elif kind == "disc":
            cx, cy, r, c = args
            out.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (fmt(cx + 0.5), fmt(cy + 0.5), fmt(r), PALETTE[c]))
        elif kind == "ring":
            cx, cy, r, c, width = args
            out.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>'
                       % (fmt(cx + 0.5), fmt(cy + 0.5), fmt(r - width / 2), PALETTE[c], fmt(width)))
        else:
            x0, y0, x1, y1, c, width = args
            pts = " ".join("%s,%s" % (fmt(x + 0.5), fmt(y + 0.5)) for x, y in line_hull(x0, y0, x1, y1, width))
            out.append('<polygon points="%s" fill="%s"/>' % (pts, PALETTE[c]))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def program_icon():
    c = Canvas(ICON_SIZE, ICON_SIZE, " ")
    for s in ICON_SHAPES:
        getattr(c, s[0])(*s[1:])
    write_xpm("korvel", c)
    theme = os.path.join(ROOT, "icons", "hicolor")
    for size in ICON_PNG_SIZES:
        write_png(os.path.join(theme, "%dx%d" % (size, size), "apps", "korvel.png"), render_icon(size))
    os.makedirs(os.path.join(theme, "scalable", "apps"), exist_ok=True)
    with open(os.path.join(theme, "scalable", "apps", "korvel.svg"), "w") as f:
        f.write(icon_svg())


if __name__ == "__main__":
    rows_strip()
    toolbar()
    program_icon()
