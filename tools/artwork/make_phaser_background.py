#!/usr/bin/env python3
"""Draws the Vornel Phaser editor's 1200 x 620 background.

    python3 tools/artwork/make_phaser_background.py [output file]

Writes plugins/phaser/images/background.png unless told otherwise. The widgets' design bounds
below are the editor's layout; the artwork fits them: the end marks of the seven knobs (centre
marks on the bipolar Phase, Bass and Treble), the seat of the LFO lamp and its name, the effect
switch, the gauge's groove round the band that the editor fills, the preset display and the
buttons' names, the title and the bottom bar under the version line.
"""


import editor_background as eb

ACCENT = (0.86, 0.47, 0.12)

# The shared lettering has no H yet; "PHASER" needs one.
eb.GLYPHS.setdefault("H", (0.60, [[(0.0, 0.0), (0.0, 1.0)], [(0.6, 0.0), (0.6, 1.0)], [(0.0, 0.5), (0.6, 0.5)]]))

# (x, y, width, knobInset, bipolar); a negative inset narrows only the caption.
KNOBS = [
    (30.0, 144.0, 140.0, 0.0, False),     # Center
    (190.0, 144.0, 140.0, 0.0, True),     # Phase: -0.5 to +0.5 cycles
    (460.0, 100.0, 280.0, -60.0, False),  # Depth
    (870.0, 144.0, 140.0, 0.0, True),     # Bass: -12 to +12 dB
    (1030.0, 144.0, 140.0, 0.0, True),    # Treble: -12 to +12 dB
    (100.0, 304.0, 160.0, 0.0, False),    # Rate
    (940.0, 304.0, 160.0, 0.0, False),    # Tone
]
BULB = (171.0, 498.0, 18.0)
BYPASS_TOGGLE = (1156.0, 520.0, 18.0)


def draw(canvas):
    eb.draw_frame(canvas, "PHASER", ACCENT, KNOBS)
    x, y, size = BULB
    eb.draw_lamp_seat(canvas, x, y, size)
    eb.draw_text(canvas, "LFO", x + size + 10.0, y + 2.5, 13.0, eb.INK, weight=0.17, tracking=0.3)
    eb.draw_effect_switch(canvas, BYPASS_TOGGLE)
    eb.draw_bottom_bar(canvas, ACCENT)


if __name__ == "__main__":
    eb.generate("phaser", draw)
