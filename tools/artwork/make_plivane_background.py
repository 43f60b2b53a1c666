#!/usr/bin/env python3
"""Draws the Vornel Plivane editor's 1200 x 620 background and its four 160 x 160 arrows.

    python3 tools/artwork/make_plivane_background.py [output file]

Writes plugins/plivane/images/background.png unless told otherwise, and the arrows beside it:
arrowLeft.png and arrowRight.png (a dark disc with a light chevron) and arrowLeftPressed.png
and arrowRightPressed.png (the chevron on a dark square, no disc). The widgets sit where the
editor's layout table, plugins/plivane/PlivaneLayout.json, puts them; the artwork fits them: the
scale marks of the five knobs and the four mode legends round the Mode knob, the seats of the two arrow buttons, of the effect lamp and
of the bulb, the gauge's groove round the band that the editor fills, the preset display and the
buttons' names, the title and the bottom bar under the version line.
"""

import math
import os
import sys

import editor_background as eb
from make_artwork import render, smoothstep, write_png

ACCENT = (0.18, 0.56, 0.36)

# The shared lettering has no B or H yet; "ENSEMBLE" and "CHORUS" need them.
eb.GLYPHS.setdefault("H", (0.60, [[(0.0, 0.0), (0.0, 1.0)], [(0.6, 0.0), (0.6, 1.0)], [(0.0, 0.5), (0.6, 0.5)]]))
eb.GLYPHS.setdefault("B", (0.58, [[(0.0, 0.5), (0.0, 0.0), (0.26, 0.0)] + eb.arc(0.26, 0.25, 0.26, 0.25, -90, 90)
                                  + [(0.0, 0.5), (0.3, 0.5)] + eb.arc(0.3, 0.75, 0.28, 0.25, -90, 90)
                                  + [(0.0, 1.0), (0.0, 0.5)]]))

LAYOUT = eb.load_layout("plivane")
ARROWS = [eb.seat(LAYOUT["modeDownButton"]), eb.seat(LAYOUT["modeUpButton"])]

# The modes at the knob's four detents, each with where its legend goes: the two lower ones
# beside the knob, above the arrows; the two upper ones outside the meter ring, which covers the
# space between the knob and the ring there.
MODES = [
    ("OFF", -0.8 * math.pi, (506.0, 351.0, "right")),
    ("CHORUS", -0.8 * math.pi / 3.0, (394.0, 95.0, "right")),
    ("ENSEMBLE", 0.8 * math.pi / 3.0, (806.0, 95.0, "left")),
    ("TREMOLO", 0.8 * math.pi, (694.0, 351.0, "left")),
]


def draw_mode_legends(canvas):
    mode = LAYOUT["modeKnob"]
    cx, cy, r = eb.knob_circle(mode.x, mode.y, mode.width, inset=0.0)
    width = 3.0
    for name, angle, (x, top, align) in MODES:
        s, c = math.sin(angle), -math.cos(angle)
        inner, outer = r + 4.0, r + 15.0
        seg = [(cx + inner * s, cy + inner * c, cx + outer * s, cy + outer * c)]
        xs, ys = (seg[0][0], seg[0][2]), (seg[0][1], seg[0][3])
        canvas.fill((min(xs) - width, min(ys) - width, max(xs) + width, max(ys) + width),
                    eb.strokes(seg, width), ACCENT)
        # A small accent dot on the side of the legend that faces the knob.
        dot_x = x + 7.0 if align == "right" else x - 7.0
        canvas.fill((dot_x - 4, top + 1, dot_x + 4, top + 9), eb.circle(dot_x, top + 5.5, 2.4), ACCENT)
        eb.draw_text(canvas, name, x, top, 11.0, eb.INK, weight=0.17, tracking=0.3, align=align)


def draw_arrow_seats(canvas):
    for x, y, size in ARROWS:
        cx, cy = x + size / 2.0, y + size / 2.0
        seat = eb.circle(cx, cy, size / 2.0 + 4.0)
        box = (cx - size, cy - size, cx + size, cy + size)
        canvas.fill(box, eb.inflated(seat, 2.0), eb.lighten(eb.PANEL_TOP, 0.1), 0.7)
        canvas.fill(box, seat, eb.recess_paint(seat, (0.24, 0.24, 0.26), rim=4.0, depth=0.15))


def draw(canvas):
    eb.draw_frame(canvas, "PLIVANE", ACCENT, eb.knobs(LAYOUT))
    draw_mode_legends(canvas)
    draw_arrow_seats(canvas)
    eb.draw_lamp_seat(canvas, *eb.seat(LAYOUT["bulb"]))
    eb.draw_effect_switch(canvas)
    eb.draw_bottom_bar(canvas, ACCENT)


# ---------------------------------------------------------------------------------------------
# The arrows: 160 x 160, drawn into 80 x 80 design pixels.

ARROW_SIZE = 160
ARROW_CENTRE = ARROW_SIZE / 2.0


def chevron_distance(x, y, pointing_right):
    """Distance to a chevron's centre line: two strokes meeting at the tip."""
    dx = x - ARROW_CENTRE
    if not pointing_right:
        dx = -dx
    tip_x, arm_x, arm_y = 18.0, -14.0, 32.0
    best = 1e9
    for sy in (-1.0, 1.0):
        best = min(best, eb.segment_distance(dx, y - ARROW_CENTRE, tip_x, 0.0, arm_x, sy * arm_y))
    return best


def arrow_shade(pointing_right, pressed):
    half_stroke = 8.5
    light = (0.86, 0.87, 0.88)

    def shade(x, y):
        d = math.hypot(x - ARROW_CENTRE, y - ARROW_CENTRE)
        cov_arrow = smoothstep(half_stroke + 0.8, half_stroke - 0.8, chevron_distance(x, y, pointing_right))
        if pressed:
            # A dark square, lit a little from below, with the arrow sunk into it.
            square = max(abs(x - ARROW_CENTRE), abs(y - ARROW_CENTRE))
            if square > 76.0:
                return (0.0, 0.0, 0.0, 0.0)
            t = y / ARROW_SIZE
            base = eb.mix((0.05, 0.05, 0.055), (0.12, 0.12, 0.13), t)
            edge = smoothstep(70.0, 76.0, square)
            base = eb.mix(base, (0.02, 0.02, 0.02), edge)
            arrow = eb.mix(light, ACCENT, 0.35)
            return eb.mix(base, arrow, cov_arrow) + (1.0,)
        if d > 77.0:
            # The disc's soft shadow on the panel.
            return (0.0, 0.0, 0.0, 0.35 * (1.0 - smoothstep(77.0, 80.0, d)))
        lit = (-(x - ARROW_CENTRE) - (y - ARROW_CENTRE)) / (math.sqrt(2.0) * max(d, 1e-6))
        t = y / ARROW_SIZE
        base = eb.mix((0.25, 0.25, 0.27), (0.08, 0.08, 0.09), t)
        rim = smoothstep(68.0, 75.0, d)
        base = tuple(c + 0.10 * rim * lit for c in base)
        base = eb.mix(base, (0.03, 0.03, 0.03), smoothstep(75.0, 77.0, d))
        return eb.mix(base, light, cov_arrow) + (1.0,)

    return shade


def write_arrows(folder):
    for name, right, pressed in (("arrowLeft.png", False, False), ("arrowLeftPressed.png", False, True),
                                 ("arrowRight.png", True, False), ("arrowRightPressed.png", True, True)):
        path = os.path.join(folder, name)
        write_png(path, ARROW_SIZE, ARROW_SIZE, render(ARROW_SIZE, ARROW_SIZE, arrow_shade(right, pressed)))
        print("wrote", path)


if __name__ == "__main__":
    eb.generate("plivane", draw)
    out = sys.argv[1] if len(sys.argv) > 1 else eb.output_path("plivane")
    write_arrows(os.path.dirname(os.path.abspath(out)))
