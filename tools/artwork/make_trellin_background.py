#!/usr/bin/env python3
"""Draws the Vornel Trellin editor's 1200 x 620 background and its expert panel picture.

    python3 tools/artwork/make_trellin_background.py [background file [expert picture file]]

Writes plugins/trellin/images/background.png and expert.png unless told otherwise. The widgets
sit where the editor's layout table, plugins/trellin/TrellinLayout.json, puts them; the artwork
fits them: the end marks of the eight knobs, the dark field under the model selector, the seats
of the Freeze and effect lamps and of the bulb, the mark under the hidden expert switch, the
gauge, the preset bar and the bottom bar. The expert picture (as large as the table's
expertImage, transparent, drawn over the panel there) carries the dot marks of the two pitch
knobs and the legends of the up and down buttons.
"""

import math
import os
import sys

import editor_background as eb
from make_artwork import write_png

ACCENT = (0.16, 0.62, 0.58)

LAYOUT = eb.load_layout("trellin")
MODEL_BOX = LAYOUT["modelCombo"]
BULB = eb.seat(LAYOUT["bulb"])

# The expert panel's knobs have their marks on its picture, not on the background.
EXPERT_KNOBS = ("pitchSemiKnob", "pitchCentsKnob")
EXPERT_PICTURE = LAYOUT["expertImage"]
EXPERT_ORIGIN = (EXPERT_PICTURE.x, EXPERT_PICTURE.y)
EXPERT_SIZE = (int(EXPERT_PICTURE.width), int(EXPERT_PICTURE.height))
PITCH_BUTTONS = [(LAYOUT["pitchUpButton"], "UP"), (LAYOUT["pitchDownButton"], "DOWN")]

# The stroke lettering has no W; DOWN needs one.
eb.GLYPHS.setdefault("W", (0.84, [[(0.0, 0.0), (0.21, 1.0), (0.42, 0.3), (0.63, 1.0), (0.84, 0.0)]]))


def draw_expert_mark(canvas, x, y, size):
    """A small sunk dot in the middle of the hidden switch's area."""
    cx, cy = x + size / 2.0, y + size / 2.0
    dot = eb.circle(cx, cy, 4.5)
    canvas.fill((cx - 9, cy - 9, cx + 9, cy + 9), eb.inflated(dot, 1.5), eb.lighten(eb.PANEL_TOP, 0.1), 0.7)
    canvas.fill((cx - 9, cy - 9, cx + 9, cy + 9), dot, eb.recess_paint(dot, (0.30, 0.30, 0.32), rim=2.0, depth=0.15))


def draw(canvas):
    eb.draw_frame(canvas, "TRELLIN", ACCENT, [k for k in eb.knobs(LAYOUT) if k.name not in EXPERT_KNOBS])
    box = MODEL_BOX
    eb.draw_display_well(canvas, box.x, box.y, box.width, box.height)
    eb.draw_text(canvas, "MODEL", box.x + box.width / 2.0, box.y + box.height + 9.0, 12.0,
                 eb.INK, weight=0.17, tracking=0.3, align="centre")
    for lamp in (eb.seat(LAYOUT["freezeToggle"]), BULB):
        eb.draw_lamp_seat(canvas, *lamp)
    eb.draw_text(canvas, "SPIN", BULB[0] + 27.0, BULB[1] + 3.0, 12.0, eb.INK, weight=0.17, tracking=0.3)
    draw_expert_mark(canvas, *eb.seat(LAYOUT["expertToggle"]))
    eb.draw_effect_switch(canvas)
    eb.draw_bottom_bar(canvas, ACCENT)
    # The expert read-out takes the bar's left end; the maker's name moves to its right end.
    top = eb.BOTTOM_BAR_TOP
    canvas.fill((20, 578, 150, 602), lambda x, y: -1.0,
                lambda x, y, d: eb.mix((0.125, 0.128, 0.135), (0.055, 0.057, 0.060), (y - top) / (eb.HEIGHT - top)))
    eb.draw_text(canvas, "KELVANE", 1170.0, 584.0, 13.0, (0.50, 0.52, 0.55), weight=0.16, tracking=0.45, align="right")


class AlphaCanvas(eb.Canvas):
    """A canvas that starts transparent and keeps straight alpha."""

    def __init__(self, width, height):
        super().__init__(width, height)
        self.a = [0.0] * (width * height)

    def blend(self, i, colour, a):
        out = a + self.a[i] * (1.0 - a)
        if out <= 0.0:
            return
        keep = self.a[i] * (1.0 - a)
        self.r[i] = (colour[0] * a + self.r[i] * keep) / out
        self.g[i] = (colour[1] * a + self.g[i] * keep) / out
        self.b[i] = (colour[2] * a + self.b[i] * keep) / out
        self.a[i] = out

    def pixels(self):
        rows = []
        for py in range(self.height):
            base = py * self.width
            rows.append([(eb.to_byte(self.r[i]), eb.to_byte(self.g[i]), eb.to_byte(self.b[i]), eb.to_byte(self.a[i]))
                         for i in range(base, base + self.width)])
        return rows


def draw_expert(canvas):
    ox, oy = EXPERT_ORIGIN
    # A faint tinted plate behind the panel's controls.
    plate = eb.rounded_rect(6.0, 4.0, 248.0, 250.0, 14.0)
    canvas.fill((0, 0, 260, 260), plate, (0.05, 0.20, 0.19), 0.10)
    # Dot marks round each pitch knob: eleven steps over the travel.
    for knob in (LAYOUT[name] for name in EXPERT_KNOBS):
        cx, cy, r = eb.knob_circle(knob.x - ox, knob.y - oy, knob.width)
        for k in range(11):
            a = -eb.KNOB_END_ANGLE + 2.0 * eb.KNOB_END_ANGLE * k / 10.0
            rr = r + 7.0
            px, py = cx + rr * math.sin(a), cy - rr * math.cos(a)
            size = 2.6 if k in (0, 10) else 1.8
            canvas.fill((px - 4, py - 4, px + 4, py + 4), eb.circle(px, py, size), eb.SCALE_INK)
    # The legends of the up and down buttons, under their plates.
    for button, word in PITCH_BUTTONS:
        x, y, w = button.x, button.y, button.width
        seat = eb.rounded_rect(x - ox - 1.5, y - oy + 7.5, w + 3.0, 45.0, 6.5)
        canvas.fill((x - ox - 6, y - oy + 4, x - ox + w + 6, y - oy + 56), seat, (0.0, 0.0, 0.0), 0.16)
        eb.draw_text(canvas, word, x - ox + w / 2.0, y - oy + 56.0, 11.0, eb.INK, weight=0.17, tracking=0.3,
                     align="centre")


if __name__ == "__main__":
    background = sys.argv[1] if len(sys.argv) > 1 else eb.output_path("trellin")
    expert = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(background), "expert.png")
    canvas = eb.Canvas(eb.WIDTH, eb.HEIGHT)
    draw(canvas)
    canvas.save(background)
    print("wrote", background)
    picture = AlphaCanvas(*EXPERT_SIZE)
    draw_expert(picture)
    os.makedirs(os.path.dirname(os.path.abspath(expert)), exist_ok=True)
    write_png(expert, picture.width, picture.height, picture.pixels())
    print("wrote", expert)
