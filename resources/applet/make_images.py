#!/usr/bin/env python3
"""Draws the settings applet's images and writes them as GIF files (standard library only).

  header-96.gif   image 10000: the page header strip for 96 dpi screens (240 x 40)
  header-192.gif  image 11000: the same for 192 dpi screens (480 x 80)
  icon.gif        icon 120: the applet's icon in the control panel (32 x 32)
  about-96.gif    image 135: the product picture of the About page for 96 dpi (80 x 80)
  about-192.gif   image 1135: the same for 192 dpi screens (160 x 160)

The header is a dusk-blue band with a calling card on the right and dial-tone waves running
out of it; the title of each page is written over its left part. Run it again after changing
the drawing: python3 make_images.py [output directory]
"""
import math
import os
import struct
import sys

NAVY = (16, 42, 92)
TEAL = (24, 128, 150)
CARD = (246, 196, 72)
CARD_EDGE = (196, 140, 30)
STRIPE = (60, 52, 40)
WAVE = (170, 220, 235)
WHITE = (255, 255, 255)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def header(width, height):
    s = height / 40.0
    pixels = []
    card = (width - 70 * s, 7 * s, width - 18 * s, 33 * s)  # left, top, right, bottom
    radius = 4 * s
    for y in range(height):
        row = []
        for x in range(width):
            t = x / (width - 1)
            c = mix(NAVY, TEAL, t * 0.85 + 0.15 * y / (height - 1))
            # Dial-tone waves: arcs around the card's left edge.
            cx, cy = card[0], (card[1] + card[3]) / 2
            d = math.hypot(x - cx, (y - cy) * 1.2)
            if x < cx and 2 * s < (d % (9 * s)) < 3.4 * s and d < 40 * s:
                c = mix(c, WAVE, max(0.0, 1 - d / (40 * s)) * 0.9)
            # The card with rounded corners, a magnetic stripe and a chip.
            l, tp, r, b = card
            if l <= x <= r and tp <= y <= b:
                dx = max(l + radius - x, 0, x - (r - radius))
                dy = max(tp + radius - y, 0, y - (b - radius))
                if dx * dx + dy * dy <= radius * radius:
                    edge = (dx * dx + dy * dy > (radius - s) ** 2) or x < l + s or x > r - s \
                        or y < tp + s or y > b - s
                    c = CARD_EDGE if edge else CARD
                    if tp + 5 * s <= y <= tp + 10 * s and not edge:
                        c = STRIPE
                    if l + 6 * s <= x <= l + 15 * s and tp + 14 * s <= y <= tp + 21 * s:
                        c = mix(CARD_EDGE, WHITE, 0.35)
            row.append(c)
        pixels.append(row)
    return pixels


def icon(size):
    s = size / 32.0
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            c = None
            # A round tile in the header's colours with the card on it.
            d = math.hypot(x - size / 2 + 0.5, y - size / 2 + 0.5)
            if d <= size / 2 - 0.5:
                c = mix(NAVY, TEAL, y / (size - 1))
                if 5 * s <= x <= 27 * s and 9 * s <= y <= 23 * s:
                    edge = x < 6 * s or x > 26 * s or y < 10 * s or y > 22 * s
                    c = CARD_EDGE if edge else CARD
                    if 12 * s <= y <= 14 * s and not edge:
                        c = STRIPE
            row.append(c)  # None: transparent
        pixels.append(row)
    return pixels


def rounded(x, y, box, radius):
    """Whether (x, y) lies in box (left, top, right, bottom) with rounded corners."""
    l, t, r, b = box
    if not (l <= x <= r and t <= y <= b):
        return False
    dx = max(l + radius - x, 0, x - (r - radius))
    dy = max(t + radius - y, 0, y - (b - radius))
    return dx * dx + dy * dy <= radius * radius


def product(size):
    """The About page's picture: a phone on a rounded tile in the header's colours, a
    calling card leaning on it and dial-tone waves rising from the phone."""
    s = size / 80.0
    phone = (14 * s, 10 * s, 40 * s, 64 * s)
    screen = (18 * s, 17 * s, 36 * s, 46 * s)
    card = (30 * s, 40 * s, 70 * s, 64 * s)
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            c = None  # transparent outside the tile
            if rounded(x, y, (0, 0, size - 1, size - 1), 14 * s):
                c = mix(NAVY, TEAL, 0.25 + 0.75 * (x + y) / (2 * size - 2))
                # Waves: three arcs above and right of the phone's top.
                d = math.hypot(x - 40 * s, y - 14 * s)
                if x > 40 * s and y < 34 * s and any(r - 1.3 * s < d < r + 1.3 * s
                                                     for r in (9 * s, 16 * s, 23 * s)):
                    c = mix(c, WAVE, 0.85)
                if rounded(x, y, phone, 5 * s):
                    c = mix(WHITE, WAVE, 0.3)
                    if rounded(x, y, screen, 1.5 * s):
                        c = mix(NAVY, TEAL, (y - screen[1]) / (screen[3] - screen[1]) * 0.6)
                    if math.hypot(x - 27 * s, y - 54 * s) < 3.2 * s:
                        c = mix(NAVY, WHITE, 0.3)  # the phone's button
                if rounded(x, y, card, 3.5 * s):
                    l, tp, r, b = card
                    edge = not rounded(x, y, (l + s, tp + s, r - s, b - s), 2.5 * s)
                    c = CARD_EDGE if edge else CARD
                    if not edge and tp + 4 * s <= y <= tp + 8 * s:
                        c = STRIPE
                    if l + 5 * s <= x <= l + 13 * s and tp + 12 * s <= y <= tp + 18 * s:
                        c = mix(CARD_EDGE, WHITE, 0.35)
            row.append(c)
        pixels.append(row)
    return pixels


def palette_of(pixels):
    colours = sorted({c for row in pixels for c in row if c is not None})
    # Too many colours: round to 6 bits per channel until they fit.
    shift = 0
    while len(colours) > 255:
        shift += 1
        colours = sorted({tuple((v >> shift) << shift for v in c)
                          for row in pixels for c in row if c is not None})
    return colours, shift


def nearest(colour, colours, index, shift):
    key = tuple((v >> shift) << shift for v in colour)
    return index[key]


def lzw_uncompressed(indexes, bits):
    """GIF LZW data that never grows its table: a clear code before the table would
    widen the codes, so every code is bits + 1 wide. Valid for every decoder."""
    clear, end = 1 << bits, (1 << bits) + 1
    width = bits + 1
    out, acc, have = bytearray(), 0, 0

    def put(code):
        nonlocal acc, have
        acc |= code << have
        have += width
        while have >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            have -= 8

    room = (1 << width) - (clear + 2) - 1
    put(clear)
    n = 0
    for i in indexes:
        if n == room:
            put(clear)
            n = 0
        put(i)
        n += 1
    put(end)
    if have:
        out.append(acc & 0xFF)
    return bytes(out)


def gif(pixels):
    height, width = len(pixels), len(pixels[0])
    colours, shift = palette_of(pixels)
    transparent = any(c is None for row in pixels for c in row)
    table = colours + ([(255, 0, 255)] if transparent else [])
    bits = max(2, (len(table) - 1).bit_length())
    table += [(0, 0, 0)] * ((1 << bits) - len(table))
    index = {c: i for i, c in enumerate(colours)}
    clear_index = len(colours)
    indexes = [clear_index if c is None else nearest(c, colours, index, shift)
               for row in pixels for c in row]
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (bits - 1), 0, 0)
    for c in table:
        data += bytes(c)
    if transparent:
        data += bytes([0x21, 0xF9, 4, 1, 0, 0, clear_index, 0])
    data += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
    data.append(bits)
    body = lzw_uncompressed(indexes, bits)
    for i in range(0, len(body), 255):
        chunk = body[i:i + 255]
        data.append(len(chunk))
        data += chunk
    data += b"\x00\x3B"
    return bytes(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "images")
    os.makedirs(out, exist_ok=True)
    for name, pixels in (("header-96.gif", header(240, 40)), ("header-192.gif", header(480, 80)),
                         ("icon.gif", icon(32)), ("about-96.gif", product(80)),
                         ("about-192.gif", product(160))):
        with open(os.path.join(out, name), "wb") as f:
            f.write(gif(pixels))


if __name__ == "__main__":
    main()
