#!/usr/bin/env python3
"""Draws the Vornel Phaser editor's 1200 x 620 background.

    python3 tools/artwork/make_phaser_background.py [output file]

Writes plugins/phaser/images/background.png unless told otherwise. The widgets sit where the
editor's layout table, plugins/phaser/PhaserLayout.json, puts them; the artwork fits them: the
end marks of the seven knobs (centre marks on the bipolar Phase, Bass and Treble), the seat of
the LFO lamp and its name, the effect switch, the gauge's groove round the band that the editor
fills, the preset display and the buttons' names, the title and the bottom bar under the
version line.
"""


import editor_background as eb

ACCENT = (0.86, 0.47, 0.12)

# The shared lettering has no H yet; "PHASER" needs one.
eb.GLYPHS.setdefault("H", (0.60, [[(0.0, 0.0), (0.0, 1.0)], [(0.6, 0.0), (0.6, 1.0)], [(0.0, 0.5), (0.6, 0.5)]]))

LAYOUT = eb.load_layout("phaser")


def draw(canvas):
    eb.draw_frame(canvas, "PHASER", ACCENT, eb.knobs(LAYOUT))
    x, y, size = eb.seat(LAYOUT["bulb"])
    eb.draw_lamp_seat(canvas, x, y, size)
    eb.draw_text(canvas, "LFO", x + size + 10.0, y + 2.5, 13.0, eb.INK, weight=0.17, tracking=0.3)
    eb.draw_effect_switch(canvas)
    eb.draw_bottom_bar(canvas, ACCENT)


if __name__ == "__main__":
    eb.generate("phaser", draw)
