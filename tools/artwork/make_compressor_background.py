#!/usr/bin/env python3
"""Draws the Vornel Compressor editor's 1200 x 620 background.

    python3 tools/artwork/make_compressor_background.py [output file]

Writes plugins/compressor/images/background.png unless told otherwise. The widgets sit where
the editor's layout table, plugins/compressor/CompressorLayout.json, puts them; the artwork
fits them: the end marks of the seven knobs, the recess round the gain-reduction strip and its
name, the seat of the effect lamp, the gauge's groove round the band that the editor fills, the
preset display and the buttons' names, the title and the bottom bar under the version line.
"""


import editor_background as eb

ACCENT = (0.0, 0.58, 0.66)

LAYOUT = eb.load_layout("compressor")


def draw(canvas):
    eb.draw_frame(canvas, "COMPRESSOR", ACCENT, eb.knobs(LAYOUT))
    strip = LAYOUT["catEye"]
    x, y, w, h = strip.x, strip.y, strip.width, strip.height
    eb.draw_display_well(canvas, x, y, w, h, margin=5.0, radius=5.0)
    eb.draw_text(canvas, "GAIN REDUCTION", x + w / 2.0, y + h + 12.0, 11.0, eb.INK, weight=0.17, tracking=0.3,
                 align="centre")
    eb.draw_effect_switch(canvas)
    eb.draw_bottom_bar(canvas, ACCENT)


if __name__ == "__main__":
    eb.generate("compressor", draw)
