#!/usr/bin/env python3
"""Draws the Vornel Reverb editor's 1200 x 620 background.

    python3 tools/artwork/make_reverb_background.py [output file]

Writes plugins/reverb/images/background.png unless told otherwise. The widgets' design bounds
below are the editor's layout; the artwork fits them: the scale marks of the five knobs (Lo and
Hi with a centre mark at 0 dB), the seats of the insert-mode and effect lamps and of the bulb,
the gauge's groove round the band that the editor fills, the preset display and the buttons'
names, the title and the bottom bar under the version line. The captions "INSERT" and "MODE" are
the editor's own labels.
"""


import editor_background as eb

ACCENT = (0.16, 0.56, 0.62)

# The shared lettering has no B yet; "REVERB" needs one.
eb.GLYPHS.setdefault("B", (0.58, [
    [(0.0, 0.0), (0.28, 0.0)] + eb.arc(0.28, 0.25, 0.26, 0.25, -90, 90, 14) + [(0.0, 0.5)],
    [(0.0, 0.5), (0.30, 0.5)] + eb.arc(0.30, 0.75, 0.28, 0.25, -90, 90, 14) + [(0.0, 1.0), (0.0, 0.0)],
]))

# (x, y, width, knobInset, bipolar); a negative inset narrows only the caption.
KNOBS = [
    (460.0, 100.0, 280.0, -60.0, False),  # Size
    (30.0, 144.0, 140.0, 0.0, True),      # Lo: -12 to +12 dB
    (190.0, 144.0, 140.0, 0.0, True),     # Hi: -12 to +12 dB
    (870.0, 144.0, 140.0, 0.0, False),    # Spin
    (1010.0, 124.0, 180.0, 40.0, False),  # Position
]
INSERT_MODE_TOGGLE = (1091.0, 361.0, 18.0)
BYPASS_TOGGLE = (1156.0, 520.0, 18.0)
BULB = (931.0, 322.0, 18.0)


def draw(canvas):
    eb.draw_frame(canvas, "REVERB", ACCENT, KNOBS)
    for x, y, size in (INSERT_MODE_TOGGLE, BULB):
        eb.draw_lamp_seat(canvas, x, y, size)
    eb.draw_effect_switch(canvas, BYPASS_TOGGLE)
    eb.draw_bottom_bar(canvas, ACCENT)


if __name__ == "__main__":
    eb.generate("reverb", draw)
