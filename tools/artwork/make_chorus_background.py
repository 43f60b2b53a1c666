#!/usr/bin/env python3
"""Draws the Vornel Chorus editor's 1200 x 620 background.

    python3 tools/artwork/make_chorus_background.py [output file]

Writes plugins/chorus/images/background.png unless told otherwise. The widgets' design bounds
below are the editor's layout; the artwork fits them: the scale marks of the five knobs, the
seats of the stereo and effect lamps and of the bulb, the gauge's groove round the band that
the editor fills, the preset display and the buttons' names, the title and the bottom bar under
the version line. The captions "STEREO" and "MODE" are the editor's own labels.
"""


import editor_background as eb

ACCENT = (0.55, 0.33, 0.76)

# The shared lettering has no H yet; "CHORUS" needs one.
eb.GLYPHS.setdefault("H", (0.60, [[(0.0, 0.0), (0.0, 1.0)], [(0.6, 0.0), (0.6, 1.0)], [(0.0, 0.5), (0.6, 0.5)]]))

# (x, y, width, knobInset, bipolar); a negative inset narrows only the caption.
KNOBS = [
    (30.0, 144.0, 140.0, 0.0, False),     # Rate
    (190.0, 144.0, 140.0, 0.0, False),    # Depth
    (460.0, 100.0, 280.0, -60.0, False),  # Time
    (840.0, 114.0, 200.0, 60.0, True),    # Feedback: -100 to +100 %
    (1030.0, 144.0, 140.0, 0.0, False),   # Mix
]
STEREO_TOGGLE = (1091.0, 361.0, 18.0)
BYPASS_TOGGLE = (1156.0, 520.0, 18.0)
BULB = (91.0, 322.0, 18.0)


def draw(canvas):
    eb.draw_frame(canvas, "CHORUS", ACCENT, KNOBS)
    for x, y, size in (STEREO_TOGGLE, BULB):
        eb.draw_lamp_seat(canvas, x, y, size)
    eb.draw_effect_switch(canvas, BYPASS_TOGGLE)
    eb.draw_bottom_bar(canvas, ACCENT)


if __name__ == "__main__":
    eb.generate("chorus", draw)
