#!/usr/bin/env python3
"""Draws the Vornel Compressor editor's 1200 x 620 background.

    python3 tools/artwork/make_compressor_background.py [output file]

Writes plugins/compressor/images/background.png unless told otherwise. The widgets' design
bounds below are the editor's layout; the artwork fits them: the end marks of the seven knobs,
the recess round the gain-reduction strip and its name, the seat of the effect lamp, the
gauge's groove round the band that the editor fills, the preset display and the buttons'
names, the title and the bottom bar under the version line.
"""


import editor_background as eb

ACCENT = (0.0, 0.58, 0.66)

# (x, y, width, knobInset, bipolar); a negative inset narrows only the caption.
KNOBS = [
    (30.0, 144.0, 140.0, 0.0, False),    # Attack
    (180.0, 134.0, 160.0, 20.0, False),  # Release
    (460.0, 100.0, 280.0, -60.0, False), # Ratio
    (840.0, 114.0, 200.0, 60.0, False),  # Threshold
    (1030.0, 144.0, 140.0, 0.0, True),   # Out: -24 to +24 dB
    (100.0, 304.0, 160.0, 0.0, False),   # Choke
    (940.0, 304.0, 160.0, 0.0, False),   # Mix
]
GAIN_REDUCTION_STRIP = (456.0, 436.0, 288.0, 18.0)
BYPASS_TOGGLE = (1156.0, 520.0, 18.0)


def draw(canvas):
    eb.draw_frame(canvas, "COMPRESSOR", ACCENT, KNOBS)
    x, y, w, h = GAIN_REDUCTION_STRIP
    eb.draw_display_well(canvas, x, y, w, h, margin=5.0, radius=5.0)
    eb.draw_text(canvas, "GAIN REDUCTION", x + w / 2.0, y + h + 12.0, 11.0, eb.INK, weight=0.17, tracking=0.3,
                 align="centre")
    eb.draw_effect_switch(canvas, BYPASS_TOGGLE)
    eb.draw_bottom_bar(canvas, ACCENT)


if __name__ == "__main__":
    eb.generate("compressor", draw)
