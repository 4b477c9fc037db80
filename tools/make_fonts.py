#!/usr/bin/python3
"""Derives the three embedded Commodore screen fonts from the C-64 font of fonts-sixtyfour.

The source draws every character from pixel.1 .. pixel.8 parts (runs of 1 to 8 pixels drawn as
rounded scanline bars). This script gathers the character cells each glyph covers, draws them
as solid rectangles (crisper at small sizes), stretches them horizontally and writes:

  PetMe64.ttf     "Pet Me 64"      normal width (8 x 8 pixels in a 1024-unit square)
  PetMe2X.ttf     "Pet Me 2X"      twice as wide (VIC 20 characters)
  PetMe1282Y.ttf  "Pet Me 128 2Y"  half as wide (80-column screen)

The command line editor stores the circumflex and underscore keys as U+E01E and U+E01F, where
the Commodore keyboard has its up-arrow and left-arrow keys. The source draws two other
graphics there, so both code points are pointed at the source's own arrow glyphs.

The output is committed; run this only to regenerate it:
  /usr/bin/python3 tools/make_fonts.py [SOURCE.ttf] [OUTPUT_FOLDER]
"""

import os
import sys

from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/sixtyfour/C-64-Regular.ttf"
OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "fonts")

PIXEL = 128  # font units per Commodore pixel in the source
COPYRIGHT = "Copyright 2019 The Homecomputer Fonts Project Authors"
LICENSE = (
    "This Font Software is licensed under the SIL Open Font License, Version 1.1. "
    "This license is available with a FAQ at: https://openfontlicense.org"
)
LICENSE_URL = "https://openfontlicense.org"
VERSION = "Version 1.000"

# code point -> glyph shown for it instead of the source's glyph
REMAPPED = {0xE01E: "arrowup", 0xE01F: "arrowleft"}

# file name, family, PostScript name, horizontal scale
VARIANTS = [
    ("PetMe64.ttf", "Pet Me 64", "PetMe64-Regular", 1.0),
    ("PetMe2X.ttf", "Pet Me 2X", "PetMe2X-Regular", 2.0),
    ("PetMe1282Y.ttf", "Pet Me 128 2Y", "PetMe1282Y-Regular", 0.5),
]


def pixel_run_length(name):
    """Length of the run a pixel.N part stands for, or 0 for any other glyph."""
    if name.startswith("pixel.") and name[6:].isdigit():
        return int(name[6:])
    return 0


def collect_cells(glyf, name, dx=0, dy=0, cells=None):
    """Set of (column, row) pixel cells that glyph `name`, placed at (dx, dy), covers."""
    if cells is None:
        cells = set()
    run = pixel_run_length(name)
    if run:
        for i in range(run):
            cells.add((dx // PIXEL + i, dy // PIXEL))
        return cells
    glyph = glyf[name]
    if glyph.isComposite():
        for component in glyph.components:
            if hasattr(component, "transform"):
                raise ValueError(f"{name}: scaled component {component.glyphName}")
            if component.x % PIXEL or component.y % PIXEL:
                raise ValueError(f"{name}: component {component.glyphName} off the pixel grid")
            collect_cells(glyf, component.glyphName, dx + component.x, dy + component.y, cells)
    elif glyph.numberOfContours > 0:
        raise ValueError(f"{name}: outline that is not made of pixel parts")
    return cells


def cells_to_rectangles(cells):
    """Covers the cells with few non-overlapping rectangles (column0, row0, column1, row1):
    horizontal runs per row, then runs of equal span stacked over consecutive rows."""
    runs = []
    for row in sorted({r for _, r in cells}):
        columns = sorted(c for c, r in cells if r == row)
        start = previous = columns[0]
        for column in columns[1:] + [None]:
            if column is not None and column == previous + 1:
                previous = column
                continue
            runs.append((start, previous + 1, row))
            if column is not None:
                start = previous = column
    open_rects = {}  # (column0, column1) -> [row0, row1]
    rectangles = []
    for c0, c1, row in runs:
        rect = open_rects.get((c0, c1))
        if rect and rect[1] == row:
            rect[1] = row + 1
            continue
        if rect:
            rectangles.append((c0, rect[0], c1, rect[1]))
        open_rects[(c0, c1)] = [row, row + 1]
    rectangles.extend((c0, r0, c1, r1) for (c0, c1), (r0, r1) in open_rects.items())
    return sorted(rectangles, key=lambda r: (r[1], r[0]))


def draw_glyph(glyf, name, scale):
    pen = TTGlyphPen(None)
    for c0, r0, c1, r1 in cells_to_rectangles(collect_cells(glyf, name)):
        x0, x1 = round(c0 * PIXEL * scale), round(c1 * PIXEL * scale)
        y0, y1 = r0 * PIXEL, r1 * PIXEL
        # clockwise: the filled side of a TrueType contour lies to the right
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    glyph = pen.glyph()
    glyph.recalcBounds(glyf)
    return glyph


def remap_keys(font):
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap.update(REMAPPED)


def set_names(font, family, postscript):
    name = font["name"]
    name.names = []
    entries = {
        0: COPYRIGHT,
        1: family,
        2: "Regular",
        3: f"{family} Regular; {VERSION}",
        4: f"{family} Regular",
        5: VERSION,
        6: postscript,
        13: LICENSE,
        14: LICENSE_URL,
        16: family,
        17: "Regular",
    }
    for name_id, text in entries.items():
        name.setName(text, name_id, 3, 1, 0x409)  # Windows, Unicode BMP, English (US)
        name.setName(text, name_id, 1, 0, 0)  # Macintosh, Roman, English


def derive(source, target, family, postscript, scale):
    font = TTFont(source, recalcTimestamp=False)  # same input, same bytes
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    order = font.getGlyphOrder()
    glyphs = {name: draw_glyph(glyf, name, scale) for name in order}
    for name in order:
        glyf[name] = glyphs[name]
        advance = round(hmtx[name][0] * scale)
        hmtx[name] = (advance, getattr(glyphs[name], "xMin", 0))
    font["OS/2"].recalcAvgCharWidth(font)
    remap_keys(font)
    set_names(font, family, postscript)
    font.save(target)  # head, hhea and maxp are recalculated on save


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    output = sys.argv[2] if len(sys.argv) > 2 else OUTPUT
    os.makedirs(output, exist_ok=True)
    for file_name, family, postscript, scale in VARIANTS:
        derive(source, os.path.join(output, file_name), family, postscript, scale)
        print(f"{file_name}: {family}")


if __name__ == "__main__":
    main()
