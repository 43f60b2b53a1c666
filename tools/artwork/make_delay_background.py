#!/usr/bin/env python3
"""Draws the Vornel Delay editor's 1200 x 620 background.

    python3 tools/artwork/make_delay_background.py [output file]

Writes plugins/delay/images/background.png unless told otherwise. The widgets' design bounds
below are the editor's layout; the artwork fits them: the end marks of the six knobs, the
display under the delay-type box, the seats of the sync and effect lamps and of the bulb, the
gauge's groove round the band that the editor fills, the preset display and the buttons'
names, the title and the bottom bar under the version line.
"""


import editor_background as eb

ACCENT = (0.90, 0.52, 0.10)

# (x, y, width, knobInset, bipolar)
KNOBS = [
    (460.0, 100.0, 280.0, 0.0, False),   # Time
    (30.0, 144.0, 140.0, 0.0, True),     # Tone: low to high focus
    (170.0, 124.0, 180.0, 40.0, False),  # Feedback
    (870.0, 144.0, 140.0, 0.0, False),   # Spin
    (1030.0, 144.0, 140.0, 0.0, False),  # Mix
    (920.0, 284.0, 200.0, 40.0, True),   # PingPong: ping pong to pong ping
]
DELAY_TYPE_BOX = (80.0, 346.0, 200.0, 40.0)
SYNC_TOGGLE = (591.0, 431.0, 18.0)
BYPASS_TOGGLE = (1156.0, 520.0, 18.0)
BULB = (931.0, 322.0, 18.0)


def draw(canvas):
    eb.draw_frame(canvas, "DELAY", ACCENT, KNOBS)
    eb.draw_display_well(canvas, *DELAY_TYPE_BOX)
    for x, y, size in (SYNC_TOGGLE, BULB):
        eb.draw_lamp_seat(canvas, x, y, size)
    eb.draw_effect_switch(canvas, BYPASS_TOGGLE)
    eb.draw_bottom_bar(canvas, ACCENT)


if __name__ == "__main__":
    eb.generate("delay", draw)
