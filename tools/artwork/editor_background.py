"""Drawing shared by the editors' 1200 x 620 background generators.

The editors stretch their background over the whole window and lay their widgets on it, so
each generator draws the panel, the recesses and the lettering at the widgets' design bounds.
This module holds the canvas, the shapes, a stroke lettering and the parts every editor has:
the panel, the preset display, the preset buttons' names, the gauge's relief, knob scales,
lamp seats and the bottom bar. The PNG is written by make_artwork.write_png.

Where the widgets sit comes from the layout tables that the editors place their widgets by: each
editor's, plugins/<name>/<Name>Layout.json (load_layout), and the frame's (FRAME).

Shapes are signed distance functions (negative inside) sampled at pixel centres, with one
pixel of edge coverage for antialiasing. Only the standard library is used, and the output is
the same bit for bit on every run.
"""

import json
import math
import os
import sys
from collections import namedtuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_artwork import write_png  # noqa: E402

WIDTH, HEIGHT = 1200, 620

# ---------------------------------------------------------------------------------------------
# The layout tables: each editor's, plugins/<name>/<Name>Layout.json, and the frame's,
# shared/frame/FrameLayout.json, with the widgets every editor has.

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))

Widget = namedtuple("Widget", "name place x y width height knob_inset centre_mark")


def read_table(path):
    """A table's widgets by name, in its order and in design units, and its named constants."""
    with open(path) as f:
        table = json.load(f)
    widgets = {}
    for row in table["widgets"]:
        x, y, w, h = (float(v) for v in row["bounds"])
        widgets[row["name"]] = Widget(row["name"], row["place"], x, y, w, h, float(row.get("knobInset", 0.0)),
                                      bool(row.get("centreMark", False)))
    constants = {name: float(v) for name, v in table.get("constants", {}).items()}
    return widgets, constants


def load_layout(plugin_folder):
    """An editor's widgets by name."""
    name = plugin_folder.capitalize()
    return read_table(os.path.join(ROOT, "plugins", plugin_folder, name + "Layout.json"))[0]


def knobs(layout):
    """The table's knobs, in its order."""
    return [w for w in layout.values() if w.place == "knob"]


def seat(widget):
    """(x, y, size) of a round widget as wide as it is high: a lamp or a button."""
    return widget.x, widget.y, widget.width


FRAME, FRAME_CONSTANTS = read_table(os.path.join(ROOT, "shared", "frame", "FrameLayout.json"))

# The look-and-feel's captions are black and the version line white: the panel is light,
# the bottom bar dark.
PANEL_TOP = (0.800, 0.808, 0.824)
PANEL_BOTTOM = (0.690, 0.700, 0.722)
INK = (0.08, 0.08, 0.09)
SCALE_INK = (0.20, 0.20, 0.22)
WELL = (0.075, 0.078, 0.082)
BAND = (0x1B / 255.0, 0x0E / 255.0, 0x15 / 255.0)  # the colour the editor fills the band with
BOTTOM_BAR_TOP = 560

# The gauge band, as the editors build it: centre, radii and end angles.
GAUGE_CENTRE = (WIDTH / 2.0, FRAME_CONSTANTS["meterRingCentreY"])
GAUGE_INNER, GAUGE_OUTER = FRAME_CONSTANTS["meterRingInnerRadius"], FRAME_CONSTANTS["meterRingOuterRadius"]
GAUGE_INNER_ANGLE = FRAME_CONSTANTS["meterRingInnerEndAngle"]
GAUGE_CURVE_ANGLE = FRAME_CONSTANTS["meterRingCurveAngle"]
GAUGE_OUTER_ANGLE = FRAME_CONSTANTS["meterRingOuterEndAngle"]

# JUCE's default rotary range: 0.8 pi either side of straight up.
KNOB_END_ANGLE = 0.8 * math.pi


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def lighten(c, amount):
    return tuple(clamp01(x + amount) for x in c)


def hash01(ix, iy):
    """Deterministic value in 0..1 for an integer lattice point."""
    h = (ix * 374761393 + iy * 668265263) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


class Canvas:
    """Opaque RGB canvas in floats; every pixel ends up with alpha 255."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        n = width * height
        self.r = [0.0] * n
        self.g = [0.0] * n
        self.b = [0.0] * n

    def blend(self, i, colour, a):
        self.r[i] += (colour[0] - self.r[i]) * a
        self.g[i] += (colour[1] - self.g[i]) * a
        self.b[i] += (colour[2] - self.b[i]) * a

    def fill(self, bbox, sdf, paint, alpha=1.0):
        """Covers the pixels whose centres lie inside sdf, within bbox (x0, y0, x1, y1).
        paint is a colour or a function (x, y, d) -> colour or (colour, alpha)."""
        x0 = max(0, int(math.floor(bbox[0])) - 1)
        y0 = max(0, int(math.floor(bbox[1])) - 1)
        x1 = min(self.width, int(math.ceil(bbox[2])) + 1)
        y1 = min(self.height, int(math.ceil(bbox[3])) + 1)
        flat = not callable(paint)
        for py in range(y0, y1):
            y = py + 0.5
            row = py * self.width
            for px in range(x0, x1):
                x = px + 0.5
                d = sdf(x, y)
                coverage = 0.5 - d
                if coverage <= 0.0:
                    continue
                if coverage > 1.0:
                    coverage = 1.0
                if flat:
                    self.blend(row + px, paint, coverage * alpha)
                else:
                    c = paint(x, y, d)
                    if len(c) == 2:
                        self.blend(row + px, c[0], coverage * alpha * c[1])
                    else:
                        self.blend(row + px, c, coverage * alpha)

    def pixels(self):
        rows = []
        for py in range(self.height):
            base = py * self.width
            rows.append([(to_byte(self.r[i]), to_byte(self.g[i]), to_byte(self.b[i]), 255)
                         for i in range(base, base + self.width)])
        return rows

    def save(self, path):
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        write_png(path, self.width, self.height, self.pixels())


def to_byte(v):
    return max(0, min(255, int(round(v * 255.0))))


# ---------------------------------------------------------------------------------------------
# Signed distances, negative inside.

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def rounded_rect(x, y, w, h, radius):
    cx, cy = x + w / 2.0, y + h / 2.0
    hx, hy = w / 2.0 - radius, h / 2.0 - radius

    def d(px, py):
        qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return d


def inflated(sdf, amount):
    return lambda x, y: sdf(x, y) - amount


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0.0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def strokes(segments, width):
    half = width / 2.0

    def d(x, y):
        best = 1e9
        for ax, ay, bx, by in segments:
            # Cheap reject before the exact distance.
            if min(ax, bx) - x > best or x - max(ax, bx) > best or min(ay, by) - y > best or y - max(ay, by) > best:
                continue
            s = segment_distance(x, y, ax, ay, bx, by)
            if s < best:
                best = s
        return best - half
    return d


def gauge_band(grow=0.0):
    """The editors' horseshoe band in polar form (its ends are the quadratic curves from the
    inner to the outer end angle), grown by grow units on every side."""
    cx, cy = GAUGE_CENTRE

    def d(x, y):
        dx, dy = x - cx, y - cy
        r = math.hypot(dx, dy)
        a = abs(math.atan2(dx, -dy))
        t = clamp01((r - GAUGE_INNER) / (GAUGE_OUTER - GAUGE_INNER))
        limit = (1 - t) ** 2 * GAUGE_INNER_ANGLE + 2 * t * (1 - t) * GAUGE_CURVE_ANGLE + t * t * GAUGE_OUTER_ANGLE
        radial = max(GAUGE_INNER - r, r - GAUGE_OUTER)
        angular = (a - limit) * max(r, 1.0)
        return max(radial, angular) - grow
    return d


def gradient_normal(sdf, x, y, e=0.5):
    nx = sdf(x + e, y) - sdf(x - e, y)
    ny = sdf(x, y + e) - sdf(x, y - e)
    n = math.hypot(nx, ny)
    return (0.0, 0.0) if n == 0.0 else (nx / n, ny / n)


# Light falls from the top left.
LIGHT = (-math.sqrt(0.5), -math.sqrt(0.5))


def recess_paint(sdf, base, rim=4.0, depth=0.12):
    """A shape sunk into the panel: its top-left walls in shadow, its bottom-right walls lit."""
    def paint(x, y, d):
        if d < -rim:
            return base
        nx, ny = gradient_normal(sdf, x, y)
        facing = nx * LIGHT[0] + ny * LIGHT[1]  # > 0 where the wall faces away from the light
        wall = 1.0 - (-d) / rim
        return lighten(base, -depth * facing * wall)
    return paint


# ---------------------------------------------------------------------------------------------
# Stroke lettering: capitals on a unit em (x to the right, y down, cap height 1).

def arc(cx, cy, rx, ry, a0, a1, steps=16):
    """Points of an elliptic arc; angles in degrees, 0 to the right, 90 down."""
    pts = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        pts.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return pts


def _p_bowl():
    return [(0.0, 1.0), (0.0, 0.0), (0.3, 0.0)] + arc(0.3, 0.26, 0.28, 0.26, -90, 90) + [(0.0, 0.52)]


GLYPHS = {
    "A": (0.64, [[(0.0, 1.0), (0.32, 0.0), (0.64, 1.0)], [(0.12, 0.66), (0.52, 0.66)]]),
    "C": (0.62, [arc(0.34, 0.5, 0.34, 0.5, 40, 320, 24)]),
    "D": (0.62, [[(0.0, 0.0), (0.26, 0.0)] + arc(0.26, 0.5, 0.36, 0.5, -90, 90, 20) + [(0.0, 1.0), (0.0, 0.0)]]),
    "E": (0.52, [[(0.52, 0.0), (0.0, 0.0), (0.0, 1.0), (0.52, 1.0)], [(0.0, 0.5), (0.44, 0.5)]]),
    "F": (0.50, [[(0.5, 0.0), (0.0, 0.0), (0.0, 1.0)], [(0.0, 0.5), (0.42, 0.5)]]),
    "G": (0.68, [arc(0.34, 0.5, 0.34, 0.5, -40, -360, 28) + [(0.40, 0.5)]]),
    "I": (0.0, [[(0.0, 0.0), (0.0, 1.0)]]),
    "K": (0.58, [[(0.0, 0.0), (0.0, 1.0)], [(0.56, 0.0), (0.0, 0.62)], [(0.2, 0.44), (0.58, 1.0)]]),
    "L": (0.50, [[(0.0, 0.0), (0.0, 1.0), (0.5, 1.0)]]),
    "M": (0.76, [[(0.0, 1.0), (0.0, 0.0), (0.38, 0.72), (0.76, 0.0), (0.76, 1.0)]]),
    "N": (0.62, [[(0.0, 1.0), (0.0, 0.0), (0.62, 1.0), (0.62, 0.0)]]),
    "O": (0.70, [arc(0.35, 0.5, 0.35, 0.5, 0, 360, 32)]),
    "P": (0.58, [_p_bowl()]),
    "R": (0.60, [_p_bowl(), [(0.3, 0.52), (0.6, 1.0)]]),
    "S": (0.58, [arc(0.29, 0.25, 0.27, 0.25, -25, -270, 14) + arc(0.29, 0.75, 0.29, 0.25, -90, 155, 16)]),
    "T": (0.60, [[(0.0, 0.0), (0.6, 0.0)], [(0.3, 0.0), (0.3, 1.0)]]),
    "U": (0.60, [[(0.0, 0.0), (0.0, 0.68)] + arc(0.3, 0.68, 0.3, 0.32, 180, 0, 16) + [(0.6, 0.0)]]),
    "V": (0.64, [[(0.0, 0.0), (0.32, 1.0), (0.64, 0.0)]]),
    "X": (0.60, [[(0.0, 0.0), (0.6, 1.0)], [(0.6, 0.0), (0.0, 1.0)]]),
    "Y": (0.60, [[(0.0, 0.0), (0.3, 0.5), (0.6, 0.0)], [(0.3, 0.5), (0.3, 1.0)]]),
    " ": (0.30, []),
}


def text_width(text, height, weight=0.14, tracking=0.22):
    """Ink width of a line of capitals, cap height height, stroke weight x height."""
    em = height - weight * height
    total = 0.0
    for i, ch in enumerate(text):
        total += GLYPHS[ch][0] * em
        if i + 1 < len(text):
            total += tracking * height + weight * height
    return total + weight * height


def draw_text(canvas, text, x, top, height, colour, weight=0.14, tracking=0.22, align="left"):
    """Draws capitals whose ink spans top to top + height; x is the left edge, the centre or the
    right edge by align."""
    stroke = weight * height
    em = height - stroke
    w = text_width(text, height, weight, tracking)
    left = x if align == "left" else x - w / 2.0 if align == "centre" else x - w
    pen = left + stroke / 2.0
    for ch in text:
        advance, lines = GLYPHS[ch]
        segments = []
        for line in lines:
            pts = [(pen + px * em, top + stroke / 2.0 + py * em) for px, py in line]
            for (ax, ay), (bx, by) in zip(pts, pts[1:]):
                segments.append((ax, ay, bx, by))
        if segments:
            xs = [s[0] for s in segments] + [s[2] for s in segments]
            ys = [s[1] for s in segments] + [s[3] for s in segments]
            bbox = (min(xs) - stroke, min(ys) - stroke, max(xs) + stroke, max(ys) + stroke)
            canvas.fill(bbox, strokes(segments, stroke), colour)
        pen += advance * em + tracking * height + stroke
    return w


# ---------------------------------------------------------------------------------------------
# The parts every editor has.

def draw_panel(canvas):
    """Brushed light panel: a vertical gradient with faint horizontal streaks."""
    w, h = canvas.width, canvas.height
    for py in range(h):
        t = py / (h - 1.0)
        base = mix(PANEL_TOP, PANEL_BOTTOM, t)
        streak = (hash01(py, 11) - 0.5) * 0.012 + (hash01(py // 3, 5) - 0.5) * 0.008
        row = py * w
        for px in range(w):
            # Streaks fade in and out along the row in 150-pixel stretches.
            k = px / 150.0
            i0 = int(k)
            f = k - i0
            fade = hash01(i0, py) * (1.0 - f) + hash01(i0 + 1, py) * f
            v = streak * (0.4 + 0.6 * fade)
            # A soft sheen across the upper middle.
            sheen = 0.025 * math.exp(-((px - 600.0) / 520.0) ** 2 - ((py - 120.0) / 260.0) ** 2)
            i = row + px
            canvas.r[i] = base[0] + v + sheen
            canvas.g[i] = base[1] + v + sheen
            canvas.b[i] = base[2] + v + sheen

    # Bevel along the panel's top and side edges.
    frame = rounded_rect(0.0, 0.0, w, BOTTOM_BAR_TOP, 0.0)
    canvas.fill((0, 0, w, BOTTOM_BAR_TOP), lambda x, y: -frame(x, y) - 2.0,
                lambda x, y, d: ((1.0, 1.0, 1.0), 0.35) if y < 3.0 else ((0.0, 0.0, 0.0), 0.18))


def draw_bottom_bar(canvas, accent):
    """The dark bar that carries the version line, with the maker's name at its left."""
    top = BOTTOM_BAR_TOP
    # Shadow that the bar's lip throws on the panel.
    canvas.fill((0, top - 6, WIDTH, top), lambda x, y: (top - 6) - y,
                lambda x, y, d: ((0.0, 0.0, 0.0), 0.22 * ((y - (top - 6)) / 6.0) ** 2))
    canvas.fill((0, top, WIDTH, HEIGHT), lambda x, y: top - y,
                lambda x, y, d: mix((0.125, 0.128, 0.135), (0.055, 0.057, 0.060), (y - top) / (HEIGHT - top)))
    canvas.fill((0, top, WIDTH, top + 2), lambda x, y: abs(y - (top + 1.0)) - 1.0, accent, 0.85)
    draw_text(canvas, "KELVANE", 30.0, 584.0, 13.0, (0.50, 0.52, 0.55), weight=0.16, tracking=0.45)


def draw_preset_display(canvas):
    """The dark display under the preset combo box; the gauge band comes out from under its
    lower edge, where the editor's clip cuts the band."""
    box = FRAME["presetBox"]
    shape = rounded_rect(box.x - 6.0, box.y - 5.0, box.width + 12.0, box.height + 8.5, 8.0)
    bbox = (box.x - 10.0, box.y - 9.0, box.x + box.width + 10.0, box.y + box.height + 8.0)
    canvas.fill(bbox, inflated(shape, 2.0), lighten(PANEL_TOP, 0.08), 0.8)
    canvas.fill(bbox, shape, recess_paint(shape, WELL, rim=5.0, depth=0.16))


def draw_preset_button_names(canvas):
    """The words under the previous and next buttons, whose faces fill the buttons' width and
    the middle 41 units of their height."""
    for name, word in (("previousPresetButton", "PREV"), ("nextPresetButton", "NEXT")):
        button = FRAME[name]
        x, top = button.x + button.width / 2.0, button.y
        plate = rounded_rect(x - 28.5, top + 7.5, 57.0, 45.0, 6.5)
        canvas.fill((x - 32, top + 4.0, x + 32, top + 56.0), plate,
                    recess_paint(plate, lighten(PANEL_TOP, -0.12), rim=3.0, depth=0.1))
        draw_text(canvas, word, x, top + 54.0, 11.0, INK, weight=0.17, tracking=0.3, align="centre")


def draw_gauge_relief(canvas, in_label="IN", out_label="OUT"):
    """A groove around the band that the editor fills and the meters light, and the names of
    its two halves under its ends."""
    # Above the preset display's middle the display hides the band; the groove stops there too.
    grown = gauge_band(6.0)
    groove = lambda x, y: max(grown(x, y), 32.0 - y)  # noqa: E731
    cx, cy = GAUGE_CENTRE
    box = (cx - GAUGE_OUTER - 10, 30.0, cx + GAUGE_OUTER + 10, cy + 110)
    canvas.fill(box, inflated(groove, 2.0), lighten(PANEL_TOP, 0.1), 0.7)
    canvas.fill(box, groove, recess_paint(groove, (0.30, 0.29, 0.31), rim=6.0, depth=0.18))
    canvas.fill(box, gauge_band(0.0), BAND)
    draw_text(canvas, in_label, 392.0, 352.0, 13.0, INK, weight=0.17, tracking=0.3, align="centre")
    draw_text(canvas, out_label, 808.0, 352.0, 13.0, INK, weight=0.17, tracking=0.3, align="centre")


def knob_circle(x, y, w, inset=0.0):
    """Centre and radius of a LabelKnob's face for its design bounds and knobInset."""
    side = w - inset if inset > 0.0 else w
    offset = (w - side) / 2.0
    return (x + offset + side / 2.0, y + offset + side / 2.0, side / 2.0)


def draw_knob_marks(canvas, x, y, w, inset=0.0, centre_mark=False):
    """Ticks at the two ends of a knob's travel (and at its middle for a bipolar knob), and a
    soft shadow that seats the face on the panel."""
    cx, cy, r = knob_circle(x, y, w, inset)
    canvas.fill((cx - r - 6, cy - r - 4, cx + r + 8, cy + r + 10),
                circle(cx + 1.5, cy + 3.0, r + 1.0),
                lambda px, py, d: ((0.0, 0.0, 0.0), 0.22 * clamp01(1.0 + d / 6.0)))
    angles = [-KNOB_END_ANGLE, KNOB_END_ANGLE] + ([0.0] if centre_mark else [])
    inner, outer = r + 4.0, r + 4.0 + max(9.0, 0.065 * r)
    width = max(3.0, 0.022 * r)
    for a in angles:
        s, c = math.sin(a), -math.cos(a)
        seg = [(cx + inner * s, cy + inner * c, cx + outer * s, cy + outer * c)]
        xs, ys = (seg[0][0], seg[0][2]), (seg[0][1], seg[0][3])
        canvas.fill((min(xs) - width, min(ys) - width, max(xs) + width, max(ys) + width), strokes(seg, width), SCALE_INK)


def draw_lamp_seat(canvas, x, y, size):
    """A sunk ring round a lamp (a toggle or the bulb) whose circle is as wide as it is."""
    cx, cy = x + size / 2.0, y + size / 2.0
    seat = circle(cx, cy, size / 2.0 + 3.5)
    canvas.fill((cx - size, cy - size, cx + size, cy + size), inflated(seat, 1.5), lighten(PANEL_TOP, 0.1), 0.7)
    canvas.fill((cx - size, cy - size, cx + size, cy + size), seat,
                recess_paint(seat, (0.22, 0.22, 0.24), rim=3.0, depth=0.15))


def draw_display_well(canvas, x, y, w, h, margin=4.0, radius=7.0):
    """A dark recess round a display (a combo box or a strip) at the given design bounds."""
    shape = rounded_rect(x - margin, y - margin, w + 2 * margin, h + 2 * margin, radius)
    box = (x - margin - 4, y - margin - 4, x + w + margin + 4, y + h + margin + 4)
    canvas.fill(box, inflated(shape, 2.0), lighten(PANEL_TOP, 0.08), 0.8)
    canvas.fill(box, shape, recess_paint(shape, WELL, rim=4.0, depth=0.16))


def draw_title(canvas, family, product, accent, x=32.0):
    """The product title at the top left, clear of the preset display at x 394: the family
    name spaced out in ink over the effect's name in the accent."""
    draw_text(canvas, family, x + 1.0, 21.0, 13.0, INK, weight=0.17, tracking=0.7)
    draw_text(canvas, product, x, 42.0, 28.0, accent, weight=0.15, tracking=0.16)


def draw_frame(canvas, product, accent, knobs):
    """What every editor's background has under its own parts: the panel, the title, the meter
    ring's relief, the preset bar and the scale marks beside each knob (rows of the layout table;
    a knob whose "centreMark" is set also gets a mark at the middle of its travel)."""
    draw_panel(canvas)
    draw_title(canvas, "VORNEL", product, accent)
    draw_gauge_relief(canvas)
    draw_preset_display(canvas)
    draw_preset_button_names(canvas)
    for knob in knobs:
        draw_knob_marks(canvas, knob.x, knob.y, knob.width, knob.knob_inset, centre_mark=knob.centre_mark)


def draw_effect_switch(canvas):
    """The seat of the effect switch's lamp and its "EFFECT" caption to the left of it."""
    x, y, size = seat(FRAME["bypassToggle"])
    draw_lamp_seat(canvas, x, y, size)
    draw_text(canvas, "EFFECT", x - 10.0, y + 2.5, 13.0, INK, weight=0.17, tracking=0.3, align="right")


def output_path(plugin_folder):
    return os.path.join(ROOT, "plugins", plugin_folder, "images", "background.png")


def generate(plugin_folder, draw):
    """Draws one editor's background and writes it (to argv[1] when given)."""
    out = sys.argv[1] if len(sys.argv) > 1 else output_path(plugin_folder)
    canvas = Canvas(WIDTH, HEIGHT)
    draw(canvas)
    canvas.save(out)
    print("wrote", out)
