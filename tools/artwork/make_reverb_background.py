#!/usr/bin/env python3
"""Draws the Vornel Reverb editor's 1200 x 620 background.

    python3 tools/artwork/make_reverb_background.py [output file]

Writes plugins/reverb/images/background.png unless told otherwise. The widgets sit where the
editor's layout table, plugins/reverb/ReverbLayout.json, puts them; the artwork fits them: the
scale marks of the five knobs (Lo and Hi with a centre mark at 0 dB), the seats of the
insert-mode and effect lamps and of the bulb, the gauge's groove round the band that the editor
fills, the preset display and the buttons' names, the title and the bottom bar under the
version line. The captions "INSERT" and "MODE" are the editor's own labels.
"""


import editor_background as eb

ACCENT = (0.16, 0.56, 0.62)

# The shared lettering has no B yet; "REVERB" needs one.
eb.GLYPHS.setdefault("B", (0.58, [
    [(0.0, 0.0), (0.28, 0.0)] + eb.arc(0.28, 0.25, 0.26, 0.25, -90, 90, 14) + [(0.0, 0.5)],
    [(0.0, 0.5), (0.30, 0.5)] + eb.arc(0.30, 0.75, 0.28, 0.25, -90, 90, 14) + [(0.0, 1.0), (0.0, 0.0)],
]))

LAYOUT = eb.load_layout("reverb")


def draw(canvas):
    eb.draw_frame(canvas, "REVERB", ACCENT, eb.knobs(LAYOUT))
    for name in ("insertModeToggle", "bulb"):
        eb.draw_lamp_seat(canvas, *eb.seat(LAYOUT[name]))
    eb.draw_effect_switch(canvas)
    eb.draw_bottom_bar(canvas, ACCENT)


if __name__ == "__main__":
    eb.generate("reverb", draw)
