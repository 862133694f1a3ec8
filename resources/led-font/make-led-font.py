#!/usr/bin/python3
"""Builds resources/LEDCALCULATOR.TTF, the segment-display face of casino mode.

The face is DSEG14 Classic Regular (Debian package fonts-dseg, SIL Open Font
License 1.1, Reserved Font Name "DSEG"), changed here so that it suits the
plug-in's text boxes:

  * every glyph is narrowed to NARROW of its width and lowered to SHORT of
    its height, and the space widened a little, so "Cash $999" at 14 px fits
    the 71 px the right-hand cash read-out has left and its space shows;
  * the line box (ascent + descent, which is what the editor's font height
    means) stays 1000 units, with the lower glyphs centred in it;
  * "!" gets ink: the upper middle segment over a dot.  DSEG leaves "!" blank
    and uses it as a full-width space; that blank moves to U+2007 FIGURE SPACE,
    the character meant for a digit-wide gap;
  * "." is given a width of its own so that the "..." of a curtailed line shows
    three dots instead of one (DSEG's "." is a zero-width decimal point);
  * hinting instructions are dropped (the editor draws outlines unhinted);
  * the names become "LED Calculator" / "Regular", as the licence asks of a
    modified version; the original copyright notice is kept and ours added.

Usage:  make-led-font.py SOURCE.ttf OUTPUT.ttf
The output depends only on the source file (checked by its SHA-256) and on
this script, so running it again gives the same bytes.
"""

import hashlib
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphCoordinates

# fonts-dseg 0.46-1: /usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf
SOURCE_SHA256 = "b259cfd546bdc6eae1d0f7f48da5a5fd1f2a17edab3a94a987388fd88a6966da"

NARROW = 0.68  # horizontal scale of every outline and advance: a 555-unit cell
SHORT = 0.86  # vertical scale of every outline: glyphs 860 units high
SPACE = 260  # width of " ", about half a cell (DSEG's 200 would shrink to 136)
LINE = 1000  # ascent + descent, unchanged from the source
DOT_SCALE = SHORT  # size of the "!" dot and the "." against DSEG's decimal point

FAMILY = "LED Calculator"
STYLE = "Regular"
VERSION = "Version 1.000"
COPYRIGHT = (
    'Copyright (c) 2017-2020 keshikan (http://www.keshikan.net), '
    'with Reserved Font Name "DSEG". '
    "Copyright (c) 2026 Osvane (narrowed outlines, \"!\" and \".\", names)."
)
LICENSE = (
    "This Font Software is licensed under the SIL Open Font License, "
    "Version 1.1. This license is available with a FAQ at: "
    "https://openfontlicense.org"
)
LICENSE_URL = "https://openfontlicense.org"
DESCRIPTION = (
    "14-segment calculator display face for the Pivor plug-in. Modified "
    "version of DSEG14 Classic Regular 0.46 by keshikan: narrowed, lowered, "
    "with a visible exclamation mark."
)
# 2026-01-01 00:00:00 UTC in seconds since 1904-01-01 (head.created/modified).
TIMESTAMP = 3850070400


def scaled(value, factor):
    return int(round(value * factor))


def contours_of(glyph, glyf):
    coords, ends, flags = glyph.getCoordinates(glyf)
    start = 0
    for end in ends:
        yield list(coords[start : end + 1]), list(flags[start : end + 1])
        start = end + 1


def tidy(points, flags):
    """Drops on-curve points that rounding has made redundant.

    DSEG's outlines have some points one unit apart; scaled and rounded they
    fall onto each other or onto a straight edge, which leaves zero-length or
    folded edges. A point goes when it and both neighbours are on-curve and it
    repeats its predecessor or lies on the straight line between them."""
    points, flags = list(points), [f & 1 for f in flags]
    changed = True
    while changed and len(points) > 3:
        changed = False
        for i in range(len(points)):
            prev, cur, nxt = points[i - 1], points[i], points[(i + 1) % len(points)]
            if not (flags[i - 1] and flags[i] and flags[(i + 1) % len(points)]):
                continue
            cross = (cur[0] - prev[0]) * (nxt[1] - prev[1]) - (cur[1] - prev[1]) * (nxt[0] - prev[0])
            inside = min(prev[0], nxt[0]) <= cur[0] <= max(prev[0], nxt[0]) and min(prev[1], nxt[1]) <= cur[1] <= max(
                prev[1], nxt[1]
            )
            if cur == prev or (cross == 0 and inside):
                del points[i], flags[i]
                changed = True
                break
    return points, flags


def simple_glyph(contours):
    """A TrueType glyph from [(points, flags), ...] without instructions."""
    glyph = Glyph()
    glyph.numberOfContours = len(contours)
    points, flags, ends = [], [], []
    for contour_points, contour_flags in contours:
        contour_points, contour_flags = tidy(contour_points, contour_flags)
        points.extend(contour_points)
        flags.extend(f & 1 for f in contour_flags)  # keep the on-curve bit only
        ends.append(len(points) - 1)
    glyph.coordinates = GlyphCoordinates(points)
    glyph.flags = bytearray(flags)
    glyph.endPtsOfContours = ends
    glyph.program = ttProgram.Program()
    glyph.program.fromBytecode(b"")
    return glyph


def empty_glyph():
    glyph = Glyph()
    glyph.numberOfContours = 0
    return glyph


def moved(contour, dx, dy, factor=1.0, about=(0, 0)):
    points, flags = contour
    ax, ay = about
    return (
        [(int(round(ax + (x - ax) * factor + dx)), int(round(ay + (y - ay) * factor + dy))) for x, y in points],
        flags,
    )


def main(source_path, output_path):
    data = open(source_path, "rb").read()
    digest = hashlib.sha256(data).hexdigest()
    if digest != SOURCE_SHA256:
        sys.exit(
            f"make-led-font: {source_path} is not the expected DSEG14 Classic Regular "
            f"(fonts-dseg 0.46-1); SHA-256 {digest}"
        )

    font = TTFont(source_path, recalcTimestamp=False)
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    order = font.getGlyphOrder()

    # Outline pieces taken from the source before anything is scaled.
    dp = next(contours_of(glyf["period"], glyf))  # decimal point, round, centred on x = 0
    upper_middle = next(contours_of(glyf["quotesingle"], glyf))  # upper middle vertical segment
    cell = hmtx["eight"][0]  # 816: every digit and letter
    middle_x = sum(p[0] for p in upper_middle[0]) / len(upper_middle[0])  # 408

    # Narrow and lower every outline and advance.
    new_glyphs = {}
    for name in order:
        glyph = glyf[name]
        advance, _ = hmtx[name]
        if glyph.numberOfContours > 0:
            contours = [
                ([(scaled(x, NARROW), scaled(y, SHORT)) for x, y in points], flags)
                for points, flags in contours_of(glyph, glyf)
            ]
            new_glyphs[name] = (simple_glyph(contours), scaled(advance, NARROW))
        else:
            new_glyphs[name] = (empty_glyph(), scaled(advance, NARROW))

    narrow_cell = scaled(cell, NARROW)
    narrow_middle = scaled(middle_x, NARROW)

    # "!": the upper middle segment and below it a dot in the middle of the cell.
    stroke = ([(scaled(x, NARROW), scaled(y, SHORT)) for x, y in upper_middle[0]], upper_middle[1])
    dot = moved(dp, narrow_middle, 0, DOT_SCALE, about=(0, 0))
    new_glyphs["exclam"] = (simple_glyph([stroke, dot]), narrow_cell)

    # ".": the same dot with a width of its own, like ":".
    colon_advance = new_glyphs["colon"][1]
    new_glyphs["period"] = (simple_glyph([moved(dp, colon_advance / 2, 0, DOT_SCALE)]), colon_advance)

    # U+2007 FIGURE SPACE: the digit-wide blank DSEG kept in "!".
    new_glyphs["uni2007"] = (empty_glyph(), narrow_cell)
    new_glyphs["space"] = (empty_glyph(), SPACE)
    order = order + ["uni2007"]
    font.setGlyphOrder(order)

    glyf.glyphs = {}
    glyf.glyphOrder = order
    hmtx.metrics = {}
    for name in order:
        glyph, advance = new_glyphs[name]
        glyf[name] = glyph
        glyph.recalcBounds(glyf)
        lsb = glyph.xMin if glyph.numberOfContours > 0 else 0
        hmtx[name] = (advance, lsb)

    for table in font["cmap"].tables:
        if table.format == 4:
            table.cmap[0x2007] = "uni2007"

    # Line metrics: ascent + descent = LINE, glyphs (0 .. top) centred in it.
    top = scaled(1000, SHORT)
    descent = (LINE - top) // 2
    ascent = LINE - descent
    hhea = font["hhea"]
    hhea.ascent, hhea.descent, hhea.lineGap = ascent, -descent, 0
    os2 = font["OS/2"]
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = ascent, -descent, 0
    os2.usWinAscent, os2.usWinDescent = ascent, descent
    os2.sxHeight = os2.sCapHeight = top
    os2.yStrikeoutPosition = scaled(os2.yStrikeoutPosition, SHORT)
    os2.achVendID = "NONE"
    os2.fsType = 0  # installable, as the OFL allows
    os2.recalcAvgCharWidth(font)

    head = font["head"]
    head.fontRevision = 1.0
    head.created = head.modified = TIMESTAMP

    font["post"].isFixedPitch = 0

    # No hinting: drop the control values and the FontForge time stamp; the
    # GDEF table only held an empty mark class list.
    for tag in ("cvt ", "fpgm", "prep", "FFTM", "GDEF"):
        if tag in font:
            del font[tag]
    font["gasp"].gaspRange = {0xFFFF: 0x000F}

    name = font["name"]
    name.names = []
    postscript = FAMILY.replace(" ", "") + "-" + STYLE
    entries = {
        0: COPYRIGHT,
        1: FAMILY,
        2: STYLE,
        3: f"{VERSION};Osvane;{postscript}",
        4: f"{FAMILY} {STYLE}",
        5: VERSION,
        6: postscript,
        8: "Osvane",
        9: "keshikan (DSEG14 Classic); Osvane (modifications)",
        10: DESCRIPTION,
        13: LICENSE,
        14: LICENSE_URL,
    }
    for name_id, text in entries.items():
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)

    font.save(output_path, reorderTables=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
