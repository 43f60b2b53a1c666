#!/usr/bin/env python3
"""Draws the Vornel Delay editor's 1200 x 620 background.

    python3 tools/artwork/make_delay_background.py [output file]

Writes plugins/delay/images/background.png unless told otherwise. The widgets sit where the
editor's layout table, plugins/delay/DelayLayout.json, puts them; the artwork fits them: the end
marks of the six knobs, the display under the delay-type box, the seats of the sync and effect
lamps and of the bulb, the gauge's groove round the band that the editor fills, the preset
display and the buttons' names, the title and the bottom bar under the version line.
"""


import editor_background as eb

ACCENT = (0.90, 0.52, 0.10)

LAYOUT = eb.load_layout("delay")


def draw(canvas):
    eb.draw_frame(canvas, "DELAY", ACCENT, eb.knobs(LAYOUT))
    box = LAYOUT["delayTypeBox"]
    eb.draw_display_well(canvas, box.x, box.y, box.width, box.height)
    for name in ("syncToggle", "bulb"):
        eb.draw_lamp_seat(canvas, *eb.seat(LAYOUT[name]))
    eb.draw_effect_switch(canvas)
    eb.draw_bottom_bar(canvas, ACCENT)


if __name__ == "__main__":
    eb.generate("delay", draw)
