#!/usr/bin/env python3
"""Draws the widget kit's artwork and writes it as PNG files.

    python3 tools/artwork/make_artwork.py [output folder]

The output folder defaults to shared/editor-kit/resources/. Writes:
  knob.png               280 x 280 knob face; the code draws the white pointer over it
  buttonFace.png         34 x 26 preset button plate
  buttonFacePressed.png  the same plate pressed in

Only the standard library is used (zlib for the PNG stream), and the output is the same
bit for bit on every run, so a regenerated file shows up in a diff only when the drawing changed.
Every pixel is 4 x 4 supersampled. The knob keeps every channel below 200 so the pointer,
pure white, stays the brightest thing on the face.
"""

import math
import os
import struct
import sys
import zlib

SUPERSAMPLE = 4


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 8 bits each, straight alpha."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type None
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) \
        + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) floats in 0..1 (straight alpha) at a sample point.
    Samples are averaged with premultiplied alpha."""
    rows = []
    step = 1.0 / SUPERSAMPLE
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    r, g, b, a = shade(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SUPERSAMPLE * SUPERSAMPLE
            alpha = acc[3] / n
            if alpha <= 0.0:
                row.append((0, 0, 0, 0))
                continue
            row.append(tuple(to_byte(c / acc[3]) for c in acc[:3]) + (to_byte(alpha),))
        rows.append(row)
    return rows


def to_byte(v):
    return max(0, min(255, int(round(v * 255.0))))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def smoothstep(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3.0 - 2.0 * t)


def grey(v):
    return (v / 255.0, v / 255.0, v / 255.0)


def hash_noise(ix, iy):
    """Deterministic value noise in -1..1 for integer lattice points."""
    h = (ix * 374761393 + iy * 668265263) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 32767.5 - 1.0


# ---------------------------------------------------------------------------------------------
# Knob face: a knurled skirt out to the edge, a domed cap whose outer band carries the pointer
# (the code draws it from 0.755 R to R, R = 100 at this size), and a soft shadow ring.

KNOB_SIZE = 280
CENTRE = KNOB_SIZE / 2.0
SKIRT_RADIUS = 137.0
CAP_RADIUS = 106.0
RIDGES = 48


def knob_shade(x, y):
    dx, dy = x - CENTRE, y - CENTRE
    d = math.hypot(dx, dy)
    if d > SKIRT_RADIUS + 2.5:
        return (0.0, 0.0, 0.0, 0.0)

    # Light comes from the top left: lit is 1 there and -1 at the bottom right.
    lit = (-dx - dy) / (math.sqrt(2.0) * max(d, 1e-6))

    if d > SKIRT_RADIUS:
        # Shadow that the skirt throws on the panel, fading out over 2.5 pixels.
        return (0.0, 0.0, 0.0, 0.55 * (1.0 - (d - SKIRT_RADIUS) / 2.5))

    angle = math.atan2(dx, -dy)
    if d > CAP_RADIUS:
        # Knurled skirt: ridges catch the light on their upper flank.
        ridge = math.cos(angle * RIDGES)
        base = 34.0 + 10.0 * lit
        value = base + 9.0 * ridge * (0.6 + 0.4 * lit)
        # Darker lip at the outer edge and a groove where skirt meets cap.
        value *= 1.0 - 0.45 * smoothstep(SKIRT_RADIUS - 4.0, SKIRT_RADIUS, d)
        value *= 1.0 - 0.6 * (1.0 - smoothstep(CAP_RADIUS, CAP_RADIUS + 3.0, d))
        return grey(value) + (1.0,)

    # Cap: a vertical gradient, a bevel on its rim and fine concentric brushing.
    t = (y - (CENTRE - CAP_RADIUS)) / (2.0 * CAP_RADIUS)
    top, bottom = (74.0, 74.0, 79.0), (30.0, 30.0, 33.0)
    colour = mix(top, bottom, t)
    bevel = smoothstep(CAP_RADIUS - 5.0, CAP_RADIUS - 0.5, d)
    colour = tuple(c + 30.0 * bevel * lit for c in colour)
    brushing = 2.5 * hash_noise(int(d * 3.0), 7)
    colour = tuple(max(0.0, min(190.0, c + brushing)) for c in colour)
    return tuple(c / 255.0 for c in colour) + (1.0,)


# ---------------------------------------------------------------------------------------------
# Preset button plates: a dark rounded face, and the same face pressed in.

PLATE_W, PLATE_H = 34, 26
PLATE_RADIUS = 5.0


def rounded_rect_distance(x, y, left, top, right, bottom, radius):
    """Signed distance to a rounded rectangle, negative inside."""
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    inner = x > left + radius and x < right - radius or y > top + radius and y < bottom - radius
    d = math.hypot(x - cx, y - cy) - radius
    if inner:
        d = max(left - x, x - right, top - y, y - bottom)
    return d


def plate_shade(pressed):
    def shade(x, y):
        d = rounded_rect_distance(x, y, 0.5, 0.5, PLATE_W - 0.5, PLATE_H - 0.5, PLATE_RADIUS)
        if d > 0.0:
            return (0.0, 0.0, 0.0, 0.0)
        t = y / PLATE_H
        if pressed:
            colour = mix((20.0, 20.0, 22.0), (44.0, 44.0, 48.0), t)
            # Shadow along the top edge: the face sits below the rim.
            colour = tuple(c * (0.55 + 0.45 * smoothstep(1.0, 5.0, y)) for c in colour)
        else:
            colour = mix((66.0, 66.0, 71.0), (28.0, 28.0, 31.0), t)
            # Highlight just inside the top edge.
            colour = tuple(c + 28.0 * (1.0 - smoothstep(1.0, 3.0, y)) for c in colour)
        # Dark outline one pixel wide.
        edge = smoothstep(-1.6, -0.6, d)
        colour = mix(colour, (10.0, 10.0, 11.0), edge)
        return tuple(c / 255.0 for c in colour) + (1.0,)
    return shade


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.join(here, "..", "..", "shared", "editor-kit", "resources")
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else default_out)
    os.makedirs(out, exist_ok=True)

    images = [
        ("knob.png", KNOB_SIZE, KNOB_SIZE, knob_shade),
        ("buttonFace.png", PLATE_W, PLATE_H, plate_shade(False)),
        ("buttonFacePressed.png", PLATE_W, PLATE_H, plate_shade(True)),
    ]
    for name, w, h, shade in images:
        path = os.path.join(out, name)
        write_png(path, w, h, render(w, h, shade))
        print("wrote", path)


if __name__ == "__main__":
    main()
