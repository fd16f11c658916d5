#!/usr/bin/python3
"""Renders the training and held-out pages for the learned symbol patterns.

The pieces are our own LilyPond sources in tools/learned/music/ (train-*.ly for the training
set, heldout-*.ly for the held-out set; tab-*.ly and tpl-*.ly for the text-character definitions
and the symbol templates). Each piece is engraved once per staff size through a
small generated wrapper that sets the staff size and includes the ground-truth recorder
(tools/testpages/truth.ily plus music/truth-extra.ily) before the piece. Engraving,
rasterising, degrading and writing the pages and their ground truth are done by
tools/testpages/testpages.py, imported as a module, so the pages have exactly the test pages'
formats (tests/data/pages/FORMAT.md).

  render.py --out DIR --set train|heldout|tab|templates [--jobs N] [--only PIECE,...]

writes DIR/<set>/<piece>-s<SIZE>/<piece>-s<SIZE>-pP-DPI-VARIANT.tif, the .txt ground truth
beside each page and <piece>-s<SIZE>.events. Same sources, same bytes: the variants' random
numbers come from seeds made from the page's name (testpages.seed_for).
"""

import argparse
import os
import shutil
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MUSIC = os.path.join(HERE, "music")
sys.path.insert(0, os.path.join(ROOT, "tools", "testpages"))

import testpages as tp  # noqa: E402

# (staff size in points, resolution in dpi, degraded variants besides the clean page).
# The stave spacing in pixels is size / 4 / 72 * dpi: 12.2 px (16 pt, 220 dpi) to 45.1 px
# (25 pt, 520 dpi). The variants are names of testpages.VARIANTS, spread over the renders so
# every kind of degradation meets every staff size.
TRAIN_RENDERS = [
    (16, 170, ("noise", "blur-thin", "specks")),
    (16, 220, ("noise", "blur-thick", "rot-0.8")),
    (16, 330, ("specks", "blur-thin", "scale-0.96")),
    (16, 520, ("noise", "rot+0.3", "scale+1.04")),
    (18, 260, ("specks", "blur-thick", "rot+0.3")),
    (18, 420, ("noise", "blur-thin", "scale-0.96")),
    (22, 220, ("specks", "blur-thin", "rot-0.8")),
    (22, 330, ("noise", "blur-thick", "scale+1.04")),
    (22, 520, ("specks", "blur-thin", "rot+0.3")),
    (25, 260, ("noise", "blur-thin", "scale-0.96")),
    (25, 420, ("specks", "blur-thick", "rot-0.8")),
    (25, 520, ("noise", "blur-thick", "scale+1.04")),
]

HELDOUT_RENDERS = [
    (20, 240, ("noise", "specks", "blur-thick", "blur-thin", "rot-0.8", "scale-0.96")),
    (20, 480, ("noise", "specks", "blur-thick", "blur-thin", "rot+0.3", "scale+1.04")),
]

# Tablature fret numbers for the text-character definitions (tools/textchrs): the tab-* pieces,
# in three fonts, at the resolutions the page reader meets. Not part of the learned patterns.
TAB_RENDERS = [
    (18, 300, ("noise", "blur-thin")),
    (20, 200, ("specks", "blur-thick")),
    (22, 400, ("noise", "rot+0.3")),
    (16, 600, ("blur-thin",)),
]

SETS = {
    "train": ("train-", TRAIN_RENDERS),
    # Pieces only the symbol templates (tools/templates) are made from, rendered as the training
    # set is. Not part of the learned patterns.
    "templates": ("tpl-", TRAIN_RENDERS),
    "heldout": ("heldout-", HELDOUT_RENDERS),
    "tab": ("tab-", TAB_RENDERS),
}


def log(*args):
    print("render:", *args, flush=True)


def pieces(prefix):
    return sorted(f[:-3] for f in os.listdir(MUSIC) if f.startswith(prefix) and f.endswith(".ly"))


def wrapper_text(piece, size):
    """The generated source engraved for one piece at one staff size."""
    return "\n".join([
        '\\version "2.24.0"',
        "#(set-global-staff-size %d)" % size,
        '\\include "truth.ily"',
        '\\include "%s"' % os.path.join(MUSIC, "truth-extra.ily"),
        '\\include "%s"' % os.path.join(MUSIC, piece + ".ly"),
        ""])


def render_piece(job):
    """Engraves one piece at one staff size and writes all its pages at every resolution
    and variant of that size. Returns (name, pages, page images written)."""
    piece, size, renders, setdir = job
    name = "%s-s%d" % (piece, size)
    outdir = os.path.join(setdir, name)
    if os.path.isdir(outdir):
        shutil.rmtree(outdir)
    os.makedirs(outdir)
    with tempfile.TemporaryDirectory(prefix="learned-render-") as work:
        src = os.path.join(work, "src")
        os.makedirs(src)
        with open(os.path.join(src, name + ".ly"), "w", encoding="utf-8") as f:
            f.write(wrapper_text(piece, size))
        # testpages.engrave reads its source from testpages.MUSIC; each worker process points
        # it at its own wrapper folder.
        tp.MUSIC = src
        eng = os.path.join(work, "engraved")
        tp.engrave(name, eng)
        raw = tp.Raw(os.path.join(eng, name + ".raw"))
        with open(os.path.join(outdir, name + ".events"), "w", encoding="utf-8") as f:
            f.write(raw.events_text(name))
        count = 0
        for dpi, variants in renders:
            tp.rasterise(os.path.join(eng, name + ".pdf"), dpi,
                         os.path.join(eng, "%s-%d-%%d.png" % (name, dpi)))
            for page in range(1, raw.pages + 1):
                for variant in ("clean",) + tuple(variants):
                    bits = 1 if variant == "clean" else tp.VARIANTS[variant][1]
                    tp.make_page(raw, name, page, dpi, variant, bits, eng, outdir)
                    count += 1
            for page in range(1, raw.pages + 1):
                os.remove(os.path.join(eng, "%s-%d-%d.png" % (name, dpi, page)))
    return name, raw.pages, count


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", required=True, help="output folder (the set goes into OUT/SET)")
    ap.add_argument("--set", required=True, choices=sorted(SETS))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--only", default=None, help="comma-separated piece names (without size)")
    a = ap.parse_args()
    prefix, renders = SETS[a.set]
    names = pieces(prefix)
    if a.only is not None:
        wanted = [n for n in a.only.split(",") if n]
        unknown = [n for n in wanted if n not in names]
        if unknown:
            ap.error("no %s piece named %s in %s" % (a.set, ", ".join(unknown), MUSIC))
        names = wanted
    setdir = os.path.join(os.path.abspath(a.out), a.set)
    os.makedirs(setdir, exist_ok=True)
    sizes = sorted({r[0] for r in renders})
    jobs = []
    for piece in names:
        for size in sizes:
            jobs.append((piece, size, [(dpi, v) for s, dpi, v in renders if s == size], setdir))
    total = 0
    with ProcessPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        for name, pages, count in pool.map(render_piece, jobs):
            total += count
            log("%s: %d page%s, %d image%s" % (name, pages, "" if pages == 1 else "s",
                                               count, "" if count == 1 else "s"))
    log("%d page images in %s" % (total, setdir))
    return 0


if __name__ == "__main__":
    sys.exit(main())
