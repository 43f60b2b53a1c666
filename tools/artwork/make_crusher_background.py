#!/usr/bin/env python3
"""Draws the Vornel Crusher editor's 1200 x 620 background.

    python3 tools/artwork/make_crusher_background.py [output file]

Writes plugins/crusher/images/background.png unless told otherwise. The widgets sit where the
editor's layout table, plugins/crusher/CrusherLayout.json, puts them; the artwork fits them: the
end marks of the seven knobs (a centre mark on the two filter shifts), the seat of the effect
lamp, the gauge's groove round the band that the editor fills, the preset display and the
buttons' names, the title, an engraved staircase wave under the ring and the bottom bar under
the version line.
"""

import math

import editor_background as eb

ACCENT = (0.86, 0.38, 0.12)

# The shared lettering has no H yet; "CRUSHER" needs one.
eb.GLYPHS.setdefault("H", (0.60, [[(0.0, 0.0), (0.0, 1.0)], [(0.6, 0.0), (0.6, 1.0)], [(0.0, 0.5), (0.6, 0.5)]]))

LAYOUT = eb.load_layout("crusher")

# The wave under the ring: one and a half periods, and the same wave held at a low rate and
# quantised to a few levels.
WAVE_LEFT, WAVE_RIGHT, WAVE_MIDDLE, WAVE_HEIGHT = 360.0, 840.0, 492.0, 30.0
WAVE_STEPS, WAVE_LEVELS = 18, 4


def wave(x):
    return math.sin((x - WAVE_LEFT) / (WAVE_RIGHT - WAVE_LEFT) * 3.0 * math.pi)


def draw_wave(canvas):
    well = eb.rounded_rect(WAVE_LEFT - 18.0, WAVE_MIDDLE - WAVE_HEIGHT - 14.0, WAVE_RIGHT - WAVE_LEFT + 36.0,
                           2.0 * WAVE_HEIGHT + 28.0, 12.0)
    canvas.fill((WAVE_LEFT - 24, WAVE_MIDDLE - WAVE_HEIGHT - 20, WAVE_RIGHT + 24, WAVE_MIDDLE + WAVE_HEIGHT + 20),
                well, eb.recess_paint(well, eb.mix(eb.PANEL_BOTTOM, eb.WELL, 0.12), rim=3.0, depth=0.08))

    smooth = []
    n = 120
    for i in range(n):
        x0 = WAVE_LEFT + (WAVE_RIGHT - WAVE_LEFT) * i / n
        x1 = WAVE_LEFT + (WAVE_RIGHT - WAVE_LEFT) * (i + 1) / n
        smooth.append((x0, WAVE_MIDDLE - WAVE_HEIGHT * wave(x0), x1, WAVE_MIDDLE - WAVE_HEIGHT * wave(x1)))
    canvas.fill((WAVE_LEFT - 4, WAVE_MIDDLE - WAVE_HEIGHT - 4, WAVE_RIGHT + 4, WAVE_MIDDLE + WAVE_HEIGHT + 4),
                eb.strokes(smooth, 1.6), eb.SCALE_INK, 0.45)

    def level(x):
        q = round(wave(x) * WAVE_LEVELS) / WAVE_LEVELS
        return WAVE_MIDDLE - WAVE_HEIGHT * q

    stairs = []
    width = (WAVE_RIGHT - WAVE_LEFT) / WAVE_STEPS
    previous = None
    for i in range(WAVE_STEPS):
        x0 = WAVE_LEFT + i * width
        y = level(x0 + width / 2.0)
        if previous is not None:
            stairs.append((x0, previous, x0, y))
        stairs.append((x0, y, x0 + width, y))
        previous = y
    canvas.fill((WAVE_LEFT - 4, WAVE_MIDDLE - WAVE_HEIGHT - 4, WAVE_RIGHT + 4, WAVE_MIDDLE + WAVE_HEIGHT + 4),
                eb.strokes(stairs, 3.0), ACCENT, 0.95)


def draw(canvas):
    eb.draw_frame(canvas, "CRUSHER", ACCENT, eb.knobs(LAYOUT))
    draw_wave(canvas)
    eb.draw_effect_switch(canvas)
    eb.draw_bottom_bar(canvas, ACCENT)


if __name__ == "__main__":
    eb.generate("crusher", draw)
