#!/usr/bin/env python3
"""Draws the Vornel Chorus editor's 1200 x 620 background.

    python3 tools/artwork/make_chorus_background.py [output file]

Writes plugins/chorus/images/background.png unless told otherwise. The widgets sit where the
editor's layout table, plugins/chorus/ChorusLayout.json, puts them; the artwork fits them: the
scale marks of the five knobs, the seats of the stereo and effect lamps and of the bulb, the
gauge's groove round the band that the editor fills, the preset display and the buttons' names,
the title and the bottom bar under the version line. The captions "STEREO" and "MODE" are the
editor's own labels.
"""


import editor_background as eb

ACCENT = (0.55, 0.33, 0.76)

# The shared lettering has no H yet; "CHORUS" needs one.
eb.GLYPHS.setdefault("H", (0.60, [[(0.0, 0.0), (0.0, 1.0)], [(0.6, 0.0), (0.6, 1.0)], [(0.0, 0.5), (0.6, 0.5)]]))

LAYOUT = eb.load_layout("chorus")


def draw(canvas):
    eb.draw_frame(canvas, "CHORUS", ACCENT, eb.knobs(LAYOUT))
    for name in ("stereoToggle", "bulb"):
        eb.draw_lamp_seat(canvas, *eb.seat(LAYOUT[name]))
    eb.draw_effect_switch(canvas)
    eb.draw_bottom_bar(canvas, ACCENT)


if __name__ == "__main__":
    eb.generate("chorus", draw)
