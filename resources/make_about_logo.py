#!/usr/bin/env python3
"""Draws the About window's logo: "KLD TEST BENCH" in a blocky pixel font with a colour
gradient on a dark band, written as a 141 x 16 BMP with a 256-colour palette.

Usage: make_about_logo.py [output.bmp]   (default: about_logo.bmp beside this script)
"""

import os
import struct
import sys

WIDTH, HEIGHT = 141, 16
TEXT = "KLD TEST BENCH"

# 5 x 7 glyphs, one string per row, "#" lit.
GLYPHS = {
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
}
SCALE_X, SCALE_Y = 2, 2
LETTER_GAP, SPACE_WIDTH = 1, 3

BACKGROUND, SHADOW, FIRST_INK = 0, 1, 2
INK_COLOURS = 256 - FIRST_INK


def palette():
    """Index 0 the band, 1 the shadow, then a gradient from cyan over blue to magenta."""
    colours = [(24, 28, 48), (8, 8, 16)]
    for i in range(INK_COLOURS):
        t = i / (INK_COLOURS - 1)
        if t < 0.5:
            u = t / 0.5
            colours.append((int(40 + 60 * u), int(230 - 110 * u), 255))
        else:
            u = (t - 0.5) / 0.5
            colours.append((int(100 + 155 * u), int(120 - 120 * u), 255))
    return colours


def text_width():
    widths = [SPACE_WIDTH if c == " " else 5 * SCALE_X for c in TEXT]
    return sum(widths) + LETTER_GAP * (len(TEXT) - 1)


def draw():
    pixels = [[BACKGROUND] * WIDTH for _ in range(HEIGHT)]
    left = (WIDTH - text_width()) // 2
    top = (HEIGHT - 7 * SCALE_Y) // 2
    lit = set()
    x = left
    for c in TEXT:
        if c == " ":
            x += SPACE_WIDTH + LETTER_GAP
            continue
        for row, line in enumerate(GLYPHS[c]):
            for col, cell in enumerate(line):
                if cell == "#":
                    for dy in range(SCALE_Y):
                        for dx in range(SCALE_X):
                            lit.add((x + col * SCALE_X + dx, top + row * SCALE_Y + dy))
        x += 5 * SCALE_X + LETTER_GAP
    for px, py in lit:
        if (px + 1, py + 1) not in lit and px + 1 < WIDTH and py + 1 < HEIGHT:
            pixels[py + 1][px + 1] = SHADOW
    for px, py in lit:
        pixels[py][px] = FIRST_INK + (px * (INK_COLOURS - 1)) // (WIDTH - 1)
    return pixels


def bmp(pixels, colours):
    row_size = (WIDTH + 3) // 4 * 4
    image_size = row_size * HEIGHT
    offset = 14 + 40 + 4 * len(colours)
    data = bytearray()
    data += struct.pack("<2sIHHI", b"BM", offset + image_size, 0, 0, offset)
    data += struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, image_size, 3780, 3780,
                        len(colours), 0)
    for r, g, b in colours:
        data += bytes((b, g, r, 0))
    for row in reversed(pixels):  # bottom-up rows
        data += bytes(row) + bytes(row_size - WIDTH)
    return bytes(data)


def main():
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "about_logo.bmp")
    path = sys.argv[1] if len(sys.argv) > 1 else default
    with open(path, "wb") as out:
        out.write(bmp(draw(), palette()))


if __name__ == "__main__":
    main()
