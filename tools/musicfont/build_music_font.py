#!/usr/bin/python3
"""Builds the music font "Kantelo Extra" (Resources/Fonts/KanteloExtra.otf) from Emmentaler.

Run with Debian's python3 (python3-fontforge):
    /usr/bin/python3 tools/musicfont/build_music_font.py [--source emmentaler-20.otf] [--out DIR]

Every glyph sits at the character code the renderer's symbol table gives it, scaled so that one
stave gap is 6 units at 72 points x 24/19 (0.0660 em), with its origin at the point the drawing
code passes. Glyphs Emmentaler lacks are composed from its parts. The same inputs give the same
bytes: the font's time stamps are fixed.

Beside the font the builder writes KanteloExtra.anchors: one row per character code with the ink
box of the glyph in stave gaps relative to its origin (y upward), which the glyph tests check.
"""
import argparse
import os
import sys

# Fixed time stamps (FontForge reads this for the head table's dates).
os.environ["SOURCE_DATE_EPOCH"] = "1577836800"

import fontforge  # noqa: E402
import psMat  # noqa: E402

DEFAULT_SOURCE = "/usr/share/lilypond/2.24.1/fonts/otf/emmentaler-20.otf"
EM = 1000
SOURCE_GAP = 250.0                           # Emmentaler's stave space in font units
GAP_EM = 6.0 / (72.0 * 24.0 / 19.0)          # one stave gap in em: 0.0660
GAP = GAP_EM * EM                            # one stave gap in our units
SCALE = GAP / SOURCE_GAP
# Font_TextOut puts the top of the text box 13/16 of its height above y: ascent and descent
# in that ratio put the baseline on y.
ASCENT = 1950
DESCENT = 450

COPYRIGHT = ("Copyright (c) 1996-2017 The LilyPond authors (lilypond.org), with Reserved Font "
             "Names \"Emmentaler\" and \"Feta\". Kantelo Extra is a Modified Version of "
             "Emmentaler under the SIL Open Font License 1.1; it does not use the Reserved "
             "Font Names.")
LICENCE = ("This Font Software is licensed under the SIL Open Font License, Version 1.1. "
           "This license is available with a FAQ at: https://openfontlicense.org")
LICENCE_URL = "https://openfontlicense.org"

# Placement of a source glyph: 'keep' keeps Emmentaler's origin (heads and accidentals on their
# left edge at the pitch, clefs on their line, flags at the stem end, time digits on their
# bottom); 'right' anchors on the right edge; 'centre' centres the ink on the origin;
# ('vcentre', gaps) centres the ink vertically that many gaps below the origin (rests on the
# stave middle); 'bottom' puts the ink's bottom on the origin.
# Rows: code, glyph name, parts [(source, placement, scale factor, x shift in gaps)].
def rows():
    r = []
    def add(code, name, parts):
        r.append((code, name, parts))
    add(65, "chead", [("noteheads.s2", "keep")])
    add(66, "chead.right", [("noteheads.s2", "right")])
    add(67, "mhead", [("noteheads.s1", "keep")])
    add(68, "mhead.right", [("noteheads.s1", "right")])
    add(69, "sbhead", [("noteheads.s0", "keep")])
    add(70, "bhead", [("noteheads.sM1", "keep")])
    add(71, "xhead", [("noteheads.s2cross", "keep")])
    add(72, "xhead.right", [("noteheads.s2cross", "right")])
    add(35, "sharp", [("accidentals.sharp", "keep")])
    add(36, "flat", [("accidentals.flat", "keep")])
    add(37, "dsharp", [("accidentals.doublesharp", "keep")])
    add(38, "dflat", [("accidentals.flatflat", "keep")])
    add(39, "natural", [("accidentals.natural", "keep")])
    add(40, "natsharp", [("accidentals.natural", "keep"), ("accidentals.sharp", "keep", 1.0, "after")])
    add(41, "natflat", [("accidentals.natural", "keep"), ("accidentals.flat", "keep", 1.0, "after")])
    add(93, "tclef", [("clefs.G", "keep")])
    add(92, "aclef", [("clefs.C", "keep")])
    add(91, "bclef", [("clefs.F", "keep")])
    add(107, "tab", [("clefs.tab", "bottom")])
    add(108, "tabs", [("clefs.tab", "bottom", 2.0 / 3.0)])
    add(46, "dot", [("dots.dot", "keep")])
    add(116, "accent", [("scripts.sforzato", "centre")])
    add(120, "tenuto", [("scripts.tenuto", "centre")])
    add(119, "plus", [("scripts.stopped", "centre")])
    add(122, "upbow", [("scripts.upbow", "centre")])
    add(121, "downbow", [("scripts.downbow", "centre")])
    add(118, "fermatau", [("scripts.ufermata", "keep")])
    add(117, "fermatad", [("scripts.dfermata", "keep")])
    add(113, "marcatou", [("scripts.umarcato", "keep")])
    add(112, "marcatod", [("scripts.dmarcato", "keep")])
    add(115, "staccatissu", [("scripts.ustaccatissimo", "keep")])
    add(114, "staccatissd", [("scripts.dstaccatissimo", "keep")])
    add(111, "harmonic", [("scripts.flageolet", "centre")])
    add(43, "xrest", [("rests.M2", "keep")])
    add(44, "brest", [("rests.M1", "keep")])
    add(45, "sbrest", [("rests.0", "keep")])
    add(47, "mrest", [("rests.1", "keep")])
    add(48, "crest", [("rests.2", ("vcentre", 0.0))])
    add(49, "qrest", [("rests.3", ("vcentre", 0.0))])
    add(50, "sqrest", [("rests.4", ("vcentre", 0.5))])
    add(51, "dsqrest", [("rests.5", ("vcentre", 0.0))])
    add(52, "hdsqrest", [("rests.6", ("vcentre", 0.25))])
    add(53, "shdsqrest", [("rests.7", ("vcentre", 0.5))])
    for k in range(1, 6):
        add(96 + 2 * k, "flagu%d" % k, [("flags.u%d" % (k + 2), "keep")])
        add(95 + 2 * k, "flagd%d" % k, [("flags.d%d" % (k + 2), "keep")])
    add(125, "repeatdots", [("dots.dot", ("dotat", 0.5)), ("dots.dot", ("dotat", -0.5))])
    add(123, "bracket1", [("brackettips.up", "keep")])
    add(78, "clefs8", [("eight", "keep", 0.5)])
    add(79, "clefs15", [("one", "keep", 0.5), ("five", "keep", 0.5, "after")])
    add(80, "common44", [("timesig.C44", "keep")])
    add(81, "common24", [("timesig.C22", "keep")])
    digits = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
    for d in range(10):
        add(54 + d, "ts%d" % d, [(digits[d], "keep")])
    for k in range(9):
        add(90 - k, "timecount%d" % k, [("timecount", k)])
    add(161, "pedalengage", [("pedal.Ped", "keep")])
    add(162, "pedalrelease", [("pedal.*", "keep")])
    add(168, "trill", [("scripts.trill", "centre")])
    add(169, "mordentu", [("scripts.prall", "centre")])
    add(170, "mordentl", [("scripts.mordent", "centre")])
    add(172, "turn", [("scripts.turn", "centre")])
    add(174, "turni", [("scripts.reverseturn", "centre")])
    add(176, "coda", [("scripts.coda", "centre")])
    add(177, "segno", [("scripts.segno", "centre")])
    return r


def placed(src, glyphname, placement, factor, xshift):
    """The source glyph's outline scaled into our units and moved to its origin."""
    g = src[glyphname]
    layer = g.foreground.dup()
    s = SCALE * factor
    layer.transform(psMat.scale(s))
    x0, y0, x1, y1 = g.boundingBox()
    x0, y0, x1, y1 = x0 * s, y0 * s, x1 * s, y1 * s
    dx, dy = xshift, 0.0
    if placement == "right":
        dx -= g.width * s
    elif placement == "centre":
        dx -= (x0 + x1) / 2
        dy -= (y0 + y1) / 2
    elif placement == "bottom":
        dy -= y0
    elif isinstance(placement, tuple) and placement[0] == "vcentre":
        dy -= (y0 + y1) / 2 + placement[1] * GAP
    elif isinstance(placement, tuple) and placement[0] == "dotat":
        dy -= (y0 + y1) / 2 - placement[1] * GAP
    layer.transform(psMat.translate(round(dx), round(dy)))
    return layer, g.width * s


def timecount(src, k):
    """A small note standing for 8 << k units: breve, semibreve, minim with a stem, crotchet
    with a stem, and k = 4 down to 0 with one to five flags."""
    f = 0.6
    s = SCALE * f
    head = {8: "noteheads.sM1", 7: "noteheads.s0", 6: "noteheads.s1"}.get(k, "noteheads.s2")
    layer = src[head].foreground.dup()
    layer.transform(psMat.scale(s))
    width = src[head].width * s
    if k <= 6:
        stem_w = 30 * s
        top = 3.5 * SOURCE_GAP * s
        x1 = width
        x0 = x1 - stem_w
        pen_layer = fontforge.layer()
        c = fontforge.contour()
        c.moveTo(round(x0), round(0.3 * SOURCE_GAP * s))
        c.lineTo(round(x0), round(top))
        c.lineTo(round(x1), round(top))
        c.lineTo(round(x1), round(0.3 * SOURCE_GAP * s))
        c.closed = True
        pen_layer += c
        layer += pen_layer
        if k <= 4:
            flag = src["flags.u%d" % (7 - k)].foreground.dup()
            flag.transform(psMat.scale(s))
            flag.transform(psMat.translate(round(x0), round(top)))
            layer += flag
    return layer, width


def build(source, outdir):
    src = fontforge.open(source)
    font = fontforge.font()
    # FontForge makes the em the sum of ascent and descent: those stay 800 + 200, and the
    # line metrics below carry the 13:3 split.
    font.ascent = 800
    font.descent = 200
    font.em = EM
    font.encoding = "UnicodeFull"
    font.fontname = "KanteloExtra"
    font.familyname = "Kantelo Extra"
    font.fullname = "Kantelo Extra"
    font.weight = "Regular"
    font.version = "1.000"
    font.copyright = COPYRIGHT
    for lang, key, value in (("English (US)", "License", LICENCE),
                             ("English (US)", "License URL", LICENCE_URL),
                             ("English (US)", "UniqueID", "Kantelo Extra 1.000")):
        font.appendSFNTName(lang, key, value)
    font.os2_winascent = ASCENT
    font.os2_windescent = DESCENT
    font.os2_typoascent = ASCENT
    font.os2_typodescent = -DESCENT
    font.os2_typolinegap = 0
    font.hhea_ascent = ASCENT
    font.hhea_descent = -DESCENT
    font.hhea_linegap = 0
    font.os2_winascent_add = False
    font.os2_windescent_add = False
    font.os2_typoascent_add = False
    font.os2_typodescent_add = False
    font.hhea_ascent_add = False
    font.hhea_descent_add = False
    font.os2_use_typo_metrics = True

    # Font_TextOut draws " " + the character in a box that starts at the space: ink reaching
    # left of a glyph's origin (right-anchored heads, centred marks) stays inside it.
    space = font.createChar(32, "space")
    space.width = round(4 * GAP)

    anchors = []
    for code, name, parts in rows():
        glyph = font.createChar(code, name)
        layer = fontforge.layer()
        advance = 0.0
        for part in parts:
            if part[0] == "timecount":
                lay, width = timecount(src, part[1])
                xshift = 0.0
            else:
                srcname, placement = part[0], part[1]
                factor = part[2] if len(part) > 2 else 1.0
                xshift = advance + 0.15 * GAP if len(part) > 3 else 0.0
                lay, width = placed(src, srcname, placement, factor, xshift)
            layer += lay
            advance = max(advance, xshift + width)
        glyph.foreground = layer
        glyph.round()
        x0, y0, x1, y1 = glyph.boundingBox()
        # The text box ends at the advance: it reaches past the ink.
        glyph.width = max(1, round(advance), int(x1) + 2)
        anchors.append((code, name, x0 / GAP, y0 / GAP, x1 / GAP, y1 / GAP))

    os.makedirs(outdir, exist_ok=True)
    out = os.path.join(outdir, "KanteloExtra.otf")
    font.generate(out, flags=("opentype", "omit-instructions", "no-hints", "no-flex"))
    with open(os.path.join(outdir, "KanteloExtra.anchors"), "w") as fh:
        fh.write("# code name left bottom right top: ink box in stave gaps from the origin, y upward\n")
        for code, name, x0, y0, x1, y1 in sorted(anchors):
            fh.write("%d %s %.3f %.3f %.3f %.3f\n" % (code, name, x0, y0, x1, y1))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", default=DEFAULT_SOURCE)
    parser.add_argument("--out", default=os.path.join(here, "..", "..", "Resources", "Fonts"))
    args = parser.parse_args()
    if not os.path.isfile(args.source):
        sys.exit("build_music_font: no source font at %s (Debian package lilypond-fonts)" % args.source)
    print(build(args.source, os.path.abspath(args.out)))


if __name__ == "__main__":
    main()
