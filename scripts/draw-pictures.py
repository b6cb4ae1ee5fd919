#!/usr/bin/env python3
"""Draws the pictures compiled into ssdflasher (app/resources/pics).

Only the Python standard library is used: the shapes are rasterised here with
4 x 4 supersampling, and the PNG, ICO and GIF files are encoded here too, so
the output does not depend on any imaging package. The pictures are committed;
run this again only to change them:

    scripts/draw-pictures.py [output-folder]
"""

import math
import os
import struct
import sys
import zlib

SUPERSAMPLE = 4

# Colours of the window's scheme, which the pictures are drawn to match.
NAVY = (0, 32, 50)
SCHEME_BLUE = (0, 65, 101)
LIGHT_BLUE = (0, 97, 152)
ACCENT = (0, 158, 214)
WHITE = (255, 255, 255)
WORD_ACCENT = (92, 190, 236)  # the lighter half of the word mark
ROW_BACKGROUND = (247, 247, 248)  # what the GIF's soft edges are blended onto


# ---------------------------------------------------------------- shapes ----

def circle(cx, cy, r):
    r2 = r * r
    return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r2), (cx - r, cy - r, cx + r, cy + r)


def ring(cx, cy, r_outer, r_inner):
    o2, i2 = r_outer * r_outer, r_inner * r_inner
    def inside(x, y):
        d = (x - cx) ** 2 + (y - cy) ** 2
        return i2 < d <= o2
    return inside, (cx - r_outer, cy - r_outer, cx + r_outer, cy + r_outer)


def rounded_rect(x0, y0, x1, y1, radius):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        dx = max(x0 + radius - x, 0, x - (x1 - radius))
        dy = max(y0 + radius - y, 0, y - (y1 - radius))
        return dx * dx + dy * dy <= radius * radius
    return inside, (x0, y0, x1, y1)


def segment(ax, ay, bx, by, half_width):
    """A line from a to b with round ends."""
    vx, vy = bx - ax, by - ay
    length2 = vx * vx + vy * vy or 1e-9
    w2 = half_width * half_width
    def inside(x, y):
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / length2))
        px, py = ax + t * vx - x, ay + t * vy - y
        return px * px + py * py <= w2
    box = (min(ax, bx) - half_width, min(ay, by) - half_width, max(ax, bx) + half_width, max(ay, by) + half_width)
    return inside, box


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return inside, (min(xs), min(ys), max(xs), max(ys))


def union(*shapes):
    def inside(x, y):
        return any(b[0] <= x <= b[2] and b[1] <= y <= b[3] and f(x, y) for f, b in shapes)
    box = (min(s[1][0] for s in shapes), min(s[1][1] for s in shapes),
           max(s[1][2] for s in shapes), max(s[1][3] for s in shapes))
    return inside, box


def arc(cx, cy, rx, ry, start, end):
    """Points along an elliptical arc. Angles in degrees: 0 at the right, 90 at
    the bottom (y grows downwards)."""
    steps = max(6, int(abs(end - start) / 5))
    points = []
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        points.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return points


def stroke(paths, half_width):
    """Polylines drawn with a round pen."""
    pieces = []
    for path in paths:
        for (ax, ay), (bx, by) in zip(path, path[1:]):
            pieces.append(segment(ax, ay, bx, by, half_width))
    return union(*pieces)


# ------------------------------------------------------------- word mark ----

class Lettering:
    """A geometric lower-case stroke alphabet, just the letters of the tool's
    name. Each letter returns its centre lines and its width."""

    def __init__(self, baseline, x_height, ascender, weight):
        h = weight / 2
        self.half = h
        self.top = baseline - ascender + h      # ascender, centre line
        self.x_top = baseline - x_height + h    # x-height, centre line
        self.bottom = baseline - h              # baseline, centre line
        self.cy = (self.x_top + self.bottom) / 2
        self.ry = (self.bottom - self.x_top) / 2
        self.rx = self.ry * 1.04

    def bowl(self, x):
        return arc(x + self.rx, self.cy, self.rx, self.ry, 0, 360)

    def glyph(self, letter, x):
        """Centre lines of the letter with its left edge (centre line) at x."""
        rx, ry, cy = self.rx, self.ry, self.cy
        if letter == "s":
            sx, sy = rx * 0.84, ry / 2
            upper = arc(x + sx, self.x_top + sy, sx, sy, -25, -270)
            lower = arc(x + sx, self.bottom - sy, sx, sy, -90, 155)
            return [upper + lower[1:]], 2 * sx
        if letter == "d":
            return [self.bowl(x), [(x + 2 * rx, self.top), (x + 2 * rx, self.bottom)]], 2 * rx
        if letter == "a":
            return [self.bowl(x), [(x + 2 * rx, self.x_top), (x + 2 * rx, self.bottom)]], 2 * rx
        if letter == "l":
            return [[(x, self.top), (x, self.bottom)]], 0
        if letter == "f":
            hook = ry * 0.72
            stem = x + ry * 0.5
            upper = arc(stem + hook, self.top + hook, hook, hook, 180, 290)
            return [[(stem, self.bottom)] + upper, [(x, self.x_top), (stem + 1.2 * hook, self.x_top)]], \
                stem + hook - x
        if letter == "h":
            arch = arc(x + rx, cy, rx, ry, 180, 360)
            return [[(x, self.top), (x, self.bottom)], arch + [(x + 2 * rx, self.bottom)]], 2 * rx
        if letter == "e":
            ring = arc(x + rx, cy, rx, ry, 0, -318)
            return [[(x, cy), (x + 2 * rx, cy)] + ring], 2 * rx
        if letter == "r":
            arm = arc(x + rx, cy, rx, ry, 180, 285)
            return [[(x, self.bottom), (x, self.x_top)], [(x, self.bottom)] + arm], rx * 1.25
        raise ValueError("no glyph for " + letter)

    def shapes(self, word, x, spacing):
        """The shape of each letter of word, its left edge at x; and where the
        next letter would start."""
        out = []
        for letter in word:
            paths, width = self.glyph(letter, x + self.half)
            out.append(stroke(paths, self.half))
            x += width + 2 * self.half + spacing
        return out, x


# ------------------------------------------------------------- rendering ----

class Canvas:
    """Straight-alpha RGBA pixels as floats in 0..1."""

    def __init__(self, width, height, fill=(0.0, 0.0, 0.0, 0.0)):
        self.width, self.height = width, height
        self.pixels = [list(fill) for _ in range(width * height)]

    def blend(self, x, y, rgb, alpha):
        """Source-over of a colour with coverage alpha."""
        if alpha <= 0:
            return
        p = self.pixels[y * self.width + x]
        da = p[3]
        out_a = alpha + da * (1 - alpha)
        for c in range(3):
            p[c] = (rgb[c] / 255 * alpha + p[c] * da * (1 - alpha)) / out_a
        p[3] = out_a

    def draw(self, shape, rgb, opacity=1.0, shade=None):
        """Fills a shape; shade(x, y) may vary the colour over it."""
        inside, (x0, y0, x1, y1) = shape
        n = SUPERSAMPLE
        for py in range(max(0, int(y0) - 1), min(self.height, int(math.ceil(y1)) + 1)):
            for px in range(max(0, int(x0) - 1), min(self.width, int(math.ceil(x1)) + 1)):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if inside(px + (sx + 0.5) / n, py + (sy + 0.5) / n):
                            hits += 1
                if hits:
                    colour = shade(px + 0.5, py + 0.5) if shade else rgb
                    self.blend(px, py, colour, opacity * hits / (n * n))

    def rgba_bytes(self, y):
        row = bytearray()
        for p in self.pixels[y * self.width:(y + 1) * self.width]:
            row += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in p)
        return bytes(row)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


# -------------------------------------------------------------- encoders ----

def png_bytes(canvas):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + canvas.rgba_bytes(y) for y in range(canvas.height))
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def median_cut(colours, count):
    """A palette of at most count colours for a list of RGB tuples."""
    boxes = [sorted(set(colours))]
    while len(boxes) < count:
        boxes.sort(key=len, reverse=True)
        box = boxes[0]
        if len(box) < 2:
            break
        spans = [max(c[i] for c in box) - min(c[i] for c in box) for i in range(3)]
        axis = spans.index(max(spans))
        box.sort(key=lambda c: c[axis])
        half = len(box) // 2
        boxes[0:1] = [box[:half], box[half:]]
    palette = []
    for box in boxes:
        palette.append(tuple(round(sum(c[i] for c in box) / len(box)) for i in range(3)))
    return palette


def nearest(palette, colour, cache):
    if colour not in cache:
        cache[colour] = min(range(len(palette)),
                            key=lambda i: sum((palette[i][k] - colour[k]) ** 2 for k in range(3)))
    return cache[colour]


def ico_image(canvas, bits):
    """One icon image: BITMAPINFOHEADER, palette, colour rows and AND mask, bottom-up."""
    w, h = canvas.width, canvas.height
    pixels = [tuple(int(round(v * 255)) for v in p) for p in canvas.pixels]
    opaque = [p[3] >= 128 for p in pixels]
    palette = []
    indices = None
    if bits in (4, 8):
        count = 1 << bits
        visible = [p[:3] for p, o in zip(pixels, opaque) if o]
        palette = median_cut(visible, count - 1)
        palette = [(0, 0, 0)] + palette  # index 0: what transparent pixels hold
        palette += [(0, 0, 0)] * (count - len(palette))
        cache = {}
        indices = [nearest(palette[1:], p[:3], cache) + 1 if o else 0 for p, o in zip(pixels, opaque)]

    def padded(row):
        return row + b"\x00" * (-len(row) % 4)

    colour_rows = []
    mask_rows = []
    for y in reversed(range(h)):
        line = range(y * w, (y + 1) * w)
        if bits == 32:
            row = b"".join(bytes((pixels[i][2], pixels[i][1], pixels[i][0], pixels[i][3])) for i in line)
        elif bits == 8:
            row = bytes(indices[i] for i in line)
        else:
            values = [indices[i] for i in line]
            row = bytes((values[i] << 4) | (values[i + 1] if i + 1 < w else 0) for i in range(0, w, 2))
        colour_rows.append(padded(row))
        mask = bytearray((w + 7) // 8)
        for x in range(w):
            if not opaque[y * w + x]:
                mask[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(padded(bytes(mask)))
    body = b"".join(colour_rows) + b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, bits, 0, len(body), 0, 0, len(palette), 0)
    table = b"".join(bytes((c[2], c[1], c[0], 0)) for c in palette)
    return header + table + body


def ico_bytes(entries):
    """entries: (canvas, bits) in directory order."""
    images = [ico_image(canvas, bits) for canvas, bits in entries]
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for (canvas, bits), data in zip(entries, images):
        size = canvas.width if canvas.width < 256 else 0
        colours = 16 if bits == 4 else 0
        out += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def lzw_encode(indices, min_code_size):
    """GIF LZW: variable-width codes, packed least significant bit first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, width = reset()
    emit(clear, width)
    current = ()
    for index in indices:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = reset()
        current = (index,)
    if current:
        emit(table[current], width)
    emit(end, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def gif_bytes(frames, delay_centiseconds):
    """An endlessly looping GIF89a; pixels under half coverage are transparent."""
    w, h = frames[0].width, frames[0].height
    flattened = []
    colours = set()
    for canvas in frames:
        frame = []
        for p in canvas.pixels:
            if p[3] < 0.5:
                frame.append(None)
                continue
            rgb = mix(ROW_BACKGROUND, tuple(v * 255 for v in p[:3]), p[3])
            rgb = tuple(int(round(v)) for v in rgb)
            frame.append(rgb)
            colours.add(rgb)
        flattened.append(frame)
    palette = median_cut(list(colours), 255) if len(colours) > 255 else sorted(colours)
    transparent = len(palette)
    palette = palette + [(0, 0, 0)] * (256 - len(palette))
    cache = {}

    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", w, h, 0xF7, 0, 0)  # global table of 256 colours
    out += b"".join(bytes(c) for c in palette)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", 0) + b"\x00"  # loop for ever
    for frame in flattened:
        indices = [transparent if p is None else nearest(palette[:transparent], p, cache) for p in frame]
        out += b"\x21\xF9\x04" + struct.pack("<BHB", 0x09, delay_centiseconds, transparent) + b"\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        data = lzw_encode(indices, 8)
        out += b"\x08"
        for i in range(0, len(data), 255):
            block = data[i:i + 255]
            out += bytes((len(block),)) + block
        out += b"\x00"
    out += b"\x3B"
    return bytes(out)


# -------------------------------------------------------------- pictures ----

def draw_drive_mark(canvas, x, y, size, rgb=WHITE, opacity=1.0):
    """The tool's mark: an arrow coming down into a drive module."""
    s = size / 48.0
    body = rounded_rect(x + 6 * s, y + 30 * s, x + 42 * s, y + 42 * s, 3 * s)
    canvas.draw(body, rgb, opacity)
    for i in range(4):  # contact pads, cut out in the window colour
        pad = rounded_rect(x + (11 + 7 * i) * s, y + 35 * s, x + (15 + 7 * i) * s, y + 38 * s, 0.6 * s)
        canvas.draw(pad, LIGHT_BLUE, opacity)
    stem = rounded_rect(x + 20 * s, y + 5 * s, x + 28 * s, y + 17 * s, 1.2 * s)
    head = polygon([(x + 12 * s, y + 16 * s), (x + 36 * s, y + 16 * s), (x + 24 * s, y + 27 * s)])
    canvas.draw(union(stem, head), rgb, opacity)


def background():
    w, h = 960, 540
    canvas = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            if y < 80:
                # Header band: dark, lit softly from the right.
                t = y / 79.0
                rgb = mix(NAVY, (0, 44, 70), t)
                glow = max(0.0, 1.0 - math.hypot(x - 860, y + 40) / 520.0)
                rgb = mix(rgb, LIGHT_BLUE, 0.55 * glow * glow)
            else:
                t = (y - 80) / (h - 81)
                rgb = mix((0, 52, 82), SCHEME_BLUE, t)
                # Faint diagonal stripes give the margins some texture.
                if (x + y) % 24 < 2:
                    rgb = mix(rgb, LIGHT_BLUE, 0.18)
            canvas.pixels[y * w + x] = [rgb[0] / 255, rgb[1] / 255, rgb[2] / 255, 1.0]
    # Accent rule under the header and the mark at its left.
    canvas.draw(rounded_rect(0, 76, w, 79, 0), ACCENT, 0.9)
    canvas.draw(rounded_rect(0, 79, w, 80, 0), NAVY, 0.8)
    canvas.draw(rounded_rect(16, 12, 68, 64, 9), LIGHT_BLUE, 0.9)
    draw_drive_mark(canvas, 18, 14, 48)
    # The tool's name beside the mark: "ssd" in white, "flasher" in the accent.
    lettering = Lettering(baseline=52, x_height=23, ascender=33, weight=4.6)
    letters, x = lettering.shapes("ssd", 88, 3.4)
    for shape in letters:
        canvas.draw(shape, WHITE)
    letters, _ = lettering.shapes("flasher", x + 1, 3.4)
    for shape in letters:
        canvas.draw(shape, WORD_ACCENT)
    return canvas


def icon(size):
    canvas = Canvas(size, size)
    s = size / 48.0
    top, bottom = (0, 128, 190), SCHEME_BLUE
    tile = rounded_rect(1 * s, 1 * s, 47 * s, 47 * s, 9 * s)
    canvas.draw(tile, top, shade=lambda x, y: mix(top, bottom, y / size))
    draw_drive_mark(canvas, 0, 0, size)
    return canvas


def status_disc(fill, border):
    canvas = Canvas(24, 24)
    canvas.draw(circle(12, 12, 10.5), border)
    canvas.draw(circle(12, 12, 9.2), fill, shade=lambda x, y: mix(mix(fill, WHITE, 0.25), fill, y / 24))
    return canvas


def status_idle():
    canvas = status_disc((196, 201, 206), (118, 124, 130))
    canvas.draw(circle(12, 12, 3.2), (118, 124, 130))
    return canvas


def status_pending():
    canvas = status_disc((240, 168, 32), (176, 112, 8))
    canvas.draw(segment(12, 12, 12, 6.5, 1.3), WHITE)
    canvas.draw(segment(12, 12, 16.5, 12, 1.3), WHITE)
    return canvas


def status_success():
    canvas = status_disc((46, 164, 76), (24, 112, 48))
    canvas.draw(union(segment(7.5, 12.5, 10.5, 15.8, 1.6), segment(10.5, 15.8, 16.8, 8.5, 1.6)), WHITE)
    return canvas


def status_fail():
    canvas = status_disc((214, 54, 48), (150, 28, 28))
    canvas.draw(union(segment(8.2, 8.2, 15.8, 15.8, 1.6), segment(15.8, 8.2, 8.2, 15.8, 1.6)), WHITE)
    return canvas


def status_processing(frame):
    """Four dots around the centre; the bright one moves a quarter turn per frame."""
    canvas = status_disc((0, 122, 194), (0, 78, 128))
    for i in range(4):
        angle = math.pi / 2 * i - math.pi / 2
        x, y = 12 + 5.2 * math.cos(angle), 12 + 5.2 * math.sin(angle)
        canvas.draw(circle(x, y, 2.3), WHITE, 1.0 if i == frame else 0.35)
    return canvas


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "app", "resources", "pics")
    os.makedirs(folder, exist_ok=True)

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print("wrote", name, len(data), "bytes")

    write("bkg.png", png_bytes(background()))
    entries = [(icon(size), bits) for bits in (4, 8, 32) for size in (16, 32, 48)]
    entries.append((icon(256), 32))
    write("icon.ico", ico_bytes(entries))
    write("status_idle.png", png_bytes(status_idle()))
    write("status_pending.png", png_bytes(status_pending()))
    write("status_success.png", png_bytes(status_success()))
    write("status_fail.png", png_bytes(status_fail()))
    write("status_processing.gif", gif_bytes([status_processing(i) for i in range(4)], 50))


if __name__ == "__main__":
    main()
