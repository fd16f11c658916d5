#!/usr/bin/python3
"""Renders the test pages from our own LilyPond sources and writes their ground truth.

For every source in tools/testpages/music/ this engraves the piece once with LilyPond (PDF,
MIDI and the raw ground truth written by truth.ily), rasterises each page with Ghostscript at
150, 200, 300, 400 and 600 dpi, writes 1-bit (CCITT G4) and 8-bit grey TIFF pages with their
resolution tags, and makes the degraded variants (rotation, noise, specks, blur and re-threshold,
uneven lighting, scaling, pages turned by 90 and 180 degrees, white on black), each from a seed.
Beside every page image goes a ground-truth text file in page pixels; beside every piece its
events file and LilyPond's MIDI file (tests/data/pages/FORMAT.md describes them).

  testpages.py build [--out DIR] [--jobs N] [--only PIECE,...]
      Full build into DIR (default build/testpages), then refreshes the committed set in
      tests/data/pages/ and examples/ (all of it only when no --only is given).
  testpages.py check [--out DIR] [--jobs N]
      Rebuilds the committed set into DIR and compares it with what is committed: ground truth,
      MIDI and TIFF files byte for byte, the example PDF page by page as pixels.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import zlib
from concurrent.futures import ProcessPoolExecutor
from fractions import Fraction

import numpy as np
from PIL import Image, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MUSIC = os.path.join(HERE, "music")
DATA = os.path.join(ROOT, "tests", "data", "pages")
# Pages too slow for the page suites, which read every page below DATA: the heavy-noise pages.
HEAVY_DATA = os.path.join(ROOT, "tests", "data", "heavy-noise")
EXAMPLES = os.path.join(ROOT, "examples")
DEFAULT_OUT = os.path.join(ROOT, "build", "testpages")

RESOLUTIONS = (150, 200, 300, 400, 600)
INK_THRESHOLD = 128

# One step of heavy noise, in grey levels (standard deviation): 0.078125 of the grey range, the
# step in which scanner-noise generators are usually set (their "attenuation").
HEAVY_NOISE_UNIT = 0.078125 * 255

# Degraded variants: name -> (operations, bits of the written page).
# Operations run in order on the 8-bit grey render; the result is thresholded for 1-bit pages.
VARIANTS = {
    "rot+0.3": ([("rotate", 0.3)], 1),
    "rot-0.8": ([("rotate", -0.8)], 1),
    "rot+1.5": ([("rotate", 1.5)], 1),
    "rot-2.5": ([("rotate", -2.5)], 1),
    "rot+4.0": ([("rotate", 4.0)], 1),
    "noise": ([("noise", 40.0)], 1),
    "specks": ([("specks", 0.0015)], 1),
    "blur-thick": ([("blur", 1.2), ("threshold", 190)], 1),
    "blur-thin": ([("blur", 0.8), ("threshold", 100)], 1),
    "lighting": ([("lighting", 0.55)], 8),
    "scale-0.96": ([("scale", 0.96)], 1),
    "scale+1.04": ([("scale", 1.04)], 1),
    "turn90": ([("turn", 90)], 1),
    "turn180": ([("turn", 180)], 1),
    "inverted": ([("invert", 1)], 1),
    "scan": ([("rotate", -1.2), ("blur", 0.8), ("noise", 18.0), ("threshold", 150),
              ("specks", 0.0005)], 1),
    # Heavy scanner noise: a light blur, then Gaussian noise strong enough to scatter dense
    # single-pixel and small-clump specks over the whole page (5 and 7 times the noise unit
    # HEAVY_NOISE_UNIT), thresholded at half the grey range. The staves stay plain to the eye.
    "heavy-noise5": ([("blur", 0.6), ("noise", round(5 * HEAVY_NOISE_UNIT, 2)), ("threshold", 128)], 1),
    "heavy-noise7": ([("blur", 0.6), ("noise", round(7 * HEAVY_NOISE_UNIT, 2)), ("threshold", 128)], 1),
}

# What is committed beside the clean 300 dpi pages of every piece:
# (piece, page, dpi, variant, bits), variant "clean" for an undegraded page.
COMMITTED_EXTRA = [
    ("01-scales-treble", 1, 300, "rot+1.5", 1),
    ("02-scales-bass", 1, 300, "noise", 1),
    ("03-note-values", 1, 300, "blur-thick", 1),
    ("04-clefs", 1, 300, "rot-0.8", 1),
    ("05-piano-minuet", 1, 300, "scan", 1),
    ("05-piano-minuet", 1, 150, "clean", 1),
    ("05-piano-minuet", 1, 600, "clean", 1),
    ("05-piano-minuet", 1, 200, "clean", 8),
    ("06-song", 1, 300, "lighting", 8),
    ("06-song", 1, 150, "clean", 1),
    ("07-guitar", 1, 300, "turn90", 1),
    ("08-percussion", 1, 300, "specks", 1),
    ("09-string-trio", 1, 300, "turn180", 1),
    ("09-string-trio", 1, 400, "clean", 1),
    ("10-orchestra", 1, 300, "inverted", 1),
    ("10-orchestra", 1, 600, "clean", 1),
    ("11-figures", 1, 300, "scale-0.96", 1),
    ("12-choir", 1, 300, "blur-thin", 1),
    ("13-quintet", 1, 300, "rot+4.0", 1),
    ("05-piano-minuet", 1, 300, "heavy-noise5", 1),
    ("09-string-trio", 1, 300, "heavy-noise7", 1),
]


def data_folder(variant):
    """Where a committed page of the variant goes: the heavy-noise pages apart from the others."""
    return HEAVY_DATA if variant.startswith("heavy-noise") else DATA

# examples/: pages for the README's main command.
EXAMPLE_PAGES = [
    ("05-piano-minuet", 1, 300, "piano-minuet.tif"),
    ("06-song", 1, 300, "song-page.tif"),
]
EXAMPLE_PDF = ("05-piano-minuet", "piano-minuet.pdf")


def log(*args):
    print("testpages:", *args, flush=True)


def pieces():
    return sorted(f[:-3] for f in os.listdir(MUSIC) if f.endswith(".ly"))


def fmt(v):
    """Pixel values with two decimals, without a negative zero."""
    s = "%.2f" % v
    return "0.00" if s == "-0.00" else s


# ---------------------------------------------------------------------------------------------
# Engraving


def engrave(piece, outdir):
    """Runs LilyPond on one piece; leaves <piece>.pdf, .midi and .raw in outdir."""
    os.makedirs(outdir, exist_ok=True)
    for ext in (".pdf", ".midi", ".raw"):
        path = os.path.join(outdir, piece + ext)
        if os.path.exists(path):
            os.remove(path)
    env = dict(os.environ, SOURCE_DATE_EPOCH="0", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    cmd = ["lilypond", "-dno-point-and-click", "-dno-embed-source-code", "-I", HERE, "--pdf",
           "-o", os.path.join(outdir, piece), os.path.join(MUSIC, piece + ".ly")]
    r = subprocess.run(cmd, cwd=outdir, env=env, capture_output=True, text=True)
    if r.returncode != 0 or not os.path.exists(os.path.join(outdir, piece + ".raw")):
        sys.stderr.write(r.stdout + r.stderr)
        raise RuntimeError("lilypond failed on " + piece)
    problems = [l for l in r.stderr.splitlines() if "warning" in l or "error" in l]
    for p in problems:
        log(piece + ": " + p)


def rasterise(pdf, dpi, pattern):
    """Renders every page of a PDF to 8-bit grey PNG files, anti-aliased as LilyPond does."""
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray",
                    "-r%d" % dpi, "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                    "-sOutputFile=" + pattern, pdf], check=True)


# ---------------------------------------------------------------------------------------------
# Raw ground truth from truth.ily


class Raw:
    def __init__(self, path):
        self.unit_mm = None
        self.pages = 0
        self.staves = []
        self.voices = []
        self.lyrics = []
        self.events = []
        self.geometry = []  # (kind, fields)
        with open(path, encoding="utf-8") as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                kind = fields[0]
                if kind == "unit":
                    self.unit_mm = float(fields[1])
                elif kind == "paper":
                    self.pages = int(fields[3])
                elif kind == "staff":
                    self.staves.append(fields[1:])
                elif kind == "voice":
                    self.voices.append(fields[1:])
                elif kind == "lyrics":
                    self.lyrics.append(fields[1:])
                elif kind == "ev":
                    self.events.append(fields[1:])
                elif kind in ("stave", "bar", "sym"):
                    self.geometry.append((kind, fields[1:]))
        self.renumber_events()
        self.number_systems()

    def renumber_events(self):
        """Events in time order: onset, grace, staff, voice, then the order LilyPond saw them."""

        def key(ev):
            serial, kind, staff, voice, onset, grace = ev[:6]
            return (Fraction(onset), Fraction(grace), int(staff), int(voice), int(serial))

        self.events.sort(key=key)
        self.event_id = {}
        for i, ev in enumerate(self.events, 1):
            self.event_id[ev[0]] = i

    def number_systems(self):
        """Systems per page, numbered from the top of the page."""
        tops = {}
        for kind, f in self.geometry:
            if kind == "stave":
                k = (int(f[0]), int(f[1]))
                y = -float(f[4])
                tops[k] = min(tops.get(k, y), y)
        self.system_number = {}
        for page in range(1, self.pages + 1):
            ids = sorted((y, s) for (p, s), y in tops.items() if p == page)
            for n, (_, s) in enumerate(ids, 1):
                self.system_number[(page, s)] = n

    def events_text(self, piece):
        out = ["kantelo-events 1", "piece %s %d" % (piece, self.pages)]
        for s in self.staves:
            out.append("staff %s %s %s" % (s[0], s[1], s[2].replace(" ", "_")))
        for v in self.voices:
            out.append("voice %s %s %s %s" % (v[0], v[1], v[2], v[3].replace(" ", "_")))
        for l in self.lyrics:
            out.append("lyrics %s %s" % (l[0], l[1].replace(" ", "_")))
        # Notes that share staff, voice, onset and grace time form a chord.
        groups = {}
        for ev in self.events:
            if ev[1] == "note":
                groups.setdefault((ev[2], ev[3], ev[4], ev[5]), []).append(ev[0])
        chord_of = {}
        chord = 0
        for ev in self.events:
            if ev[1] == "note":
                g = groups[(ev[2], ev[3], ev[4], ev[5])]
                if len(g) > 1 and ev[0] == g[0]:
                    chord += 1
                    for serial in g:
                        chord_of[serial] = chord
        for ev in self.events:
            i = self.event_id[ev[0]]
            kind = ev[1]
            staff, voice, onset, grace = ev[2], ev[3], ev[4], ev[5]
            rest = ev[6:]
            if kind == "note":
                log2, dots, scale, length, step, alter, octave, midi, drum = rest
                out.append("note %d %s %s %s %s %s %s %s %s %s %s %s %s %s %d" % (
                    i, staff, voice, onset, grace, log2, dots, scale, length, step, alter,
                    octave, midi, drum, chord_of.get(ev[0], 0)))
            elif kind in ("rest", "mmrest"):
                out.append("%s %d %s %s %s %s %s" % (kind, i, staff, voice, onset, grace,
                                                     " ".join(rest)))
            elif kind == "lyric":
                log2, dots, scale, length, text = rest
                out.append("lyric %d %s %s %s %s %s %s %s %s" % (
                    i, staff, onset, grace, log2, dots, scale, length, text))
            else:
                out.append(("mark %d %s %s %s %s %s %s" % (
                    i, staff, voice, onset, grace, kind, " ".join(rest))).rstrip())
        return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------
# Page geometry in pixels


class Transform:
    """x' = a x + b y + c, y' = d x + e y + f, in continuous pixel coordinates (the top left
    corner of the image is 0,0; pixel (i, j) covers i..i+1, j..j+1)."""

    def __init__(self, m=(1.0, 0.0, 0.0, 0.0, 1.0, 0.0)):
        self.m = tuple(float(v) for v in m)

    def then(self, other):
        a, b, c, d, e, f = self.m
        A, B, C, D, E, F = other.m
        return Transform((A * a + B * d, A * b + B * e, A * c + B * f + C,
                          D * a + E * d, D * b + E * e, D * c + E * f + F))

    def apply(self, x, y):
        a, b, c, d, e, f = self.m
        return a * x + b * y + c, d * x + e * y + f

    def inverse(self):
        a, b, c, d, e, f = self.m
        det = a * e - b * d
        ia, ib, id_, ie = e / det, -b / det, -d / det, a / det
        return Transform((ia, ib, -(ia * c + ib * f), id_, ie, -(id_ * c + ie * f)))

    def box(self, x0, y0, x1, y1):
        pts = [self.apply(x, y) for x, y in ((x0, y0), (x1, y0), (x0, y1), (x1, y1))]
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        return min(xs), min(ys), max(xs), max(ys)

    def text(self):
        return " ".join("%.6f" % v if abs(v) > 5e-7 else "0.000000" for v in self.m)


def page_truth(raw, piece, page, dpi, image_name, size, bits, variant, seed, ops, transform):
    s = raw.unit_mm / 25.4 * dpi
    a, b, _, d, e, _ = transform.m
    lengths = abs(a * e - b * d) ** 0.5  # how the transform scales lengths

    def px(x, y):
        return transform.apply(x * s, -y * s)

    out = ["kantelo-page 1",
           "image %s %d %d %d %d" % (image_name, size[0], size[1], dpi, bits),
           "piece %s %d %d" % (piece, page, raw.pages),
           ("variant %s %d %s" % (variant, seed, " ".join(
               "%s=%s" % (n, v) for n, v in ops))).rstrip(),
           "transform " + transform.text()]
    staves, bars, syms = [], [], []
    for kind, f in raw.geometry:
        if int(f[0]) != page:
            continue
        system = raw.system_number.get((page, int(f[1])), 0)
        staff = int(f[2])
        if kind == "stave":
            x, y, xl, xr, space, thick = (float(v) for v in f[3:9])
            positions = sorted((float(p) for p in f[9].split(",")), reverse=True)
            lines = []
            for p in positions:
                ly = y + p * space / 2.0
                x0, y0 = px(x + xl, ly)
                x1, y1 = px(x + xr, ly)
                lines.append("line %s %s %s %s" % (fmt(x0), fmt(y0), fmt(x1), fmt(y1)))
            top = px(x + xl, y + positions[0] * space / 2.0)[1] if positions else 0.0
            staves.append(((system, staff, top),
                           ["stave %d %d %d %s %s" % (system, staff, len(lines),
                                                      fmt(space * s * lengths),
                                                      fmt(thick * s * lengths))] + lines))
        elif kind == "bar":
            name = f[3]
            x0, y0, x1, y1 = (float(v) for v in f[4:8])
            bx0, by0, bx1, by1 = transform.box(x0 * s, -y1 * s, x1 * s, -y0 * s)
            bars.append(((system, staff, bx0, by0),
                         "bar %d %d %s %s %s %s %s %s %s" % (
                             system, staff, name, f[8], fmt(bx0), fmt(by0), fmt(bx1), fmt(by1),
                             f[9] if len(f) > 9 and f[9] else "-")))
        elif kind == "sym":
            name = f[3]
            event = raw.event_id.get(f[4], 0) if f[4] != "0" else 0
            x0, y0, x1, y1 = (float(v) for v in f[5:9])
            bx0, by0, bx1, by1 = transform.box(x0 * s, -y1 * s, x1 * s, -y0 * s)
            detail = f[9] if len(f) > 9 else ""
            syms.append(((system, staff, name, bx0, by0, event),
                         ("sym %d %d %s %d %s %s %s %s %s" % (
                             system, staff, name, event, fmt(bx0), fmt(by0), fmt(bx1), fmt(by1),
                             detail)).rstrip()))
    for _, lines in sorted(staves, key=lambda t: t[0]):
        out.extend(lines)
    out.extend(t for _, t in sorted(bars, key=lambda t: t[0]))
    out.extend(t for _, t in sorted(syms, key=lambda t: t[0]))
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------
# Degrading a page


def seed_for(piece, page, dpi, variant):
    return zlib.crc32(("%s/%d/%d/%s" % (piece, page, dpi, variant)).encode()) & 0x7FFFFFFF


def degrade(grey, ops, seed):
    """Applies the operations to an 8-bit grey page (numpy array, 255 = paper).
    Returns (array, transform from the clean page, threshold, inverted)."""
    rng = np.random.default_rng(seed)
    img = grey.astype(np.float64)
    t = Transform()
    threshold = INK_THRESHOLD
    inverted = False
    for name, value in ops:
        h, w = img.shape
        if name == "rotate":
            # Counter-clockwise by value degrees about the page centre, same page size.
            a = np.deg2rad(value)
            cx, cy = w / 2.0, h / 2.0
            ca, sa = np.cos(a), np.sin(a)
            fwd = Transform((ca, sa, cx - ca * cx - sa * cy, -sa, ca, cy + sa * cx - ca * cy))
            inv = fwd.inverse()
            im = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
            im = im.transform((w, h), Image.AFFINE, inv.m, resample=Image.BICUBIC, fillcolor=255)
            img = np.asarray(im).astype(np.float64)
            t = t.then(fwd)
        elif name == "scale":
            nw, nh = int(round(w * value)), int(round(h * value))
            im = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
            img = np.asarray(im.resize((nw, nh), Image.BICUBIC)).astype(np.float64)
            t = t.then(Transform((nw / w, 0, 0, 0, nh / h, 0)))
        elif name == "turn":
            if value == 90:  # counter-clockwise: the top right corner comes to the top left
                img = np.rot90(img, 1)
                t = t.then(Transform((0, 1, 0, -1, 0, w)))
            elif value == 180:
                img = img[::-1, ::-1]
                t = t.then(Transform((-1, 0, w, 0, -1, h)))
            img = np.ascontiguousarray(img)
        elif name == "noise":
            img = img + rng.normal(0.0, value, img.shape)
        elif name == "blur":
            im = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
            img = np.asarray(im.filter(ImageFilter.GaussianBlur(value))).astype(np.float64)
        elif name == "threshold":
            threshold = value
        elif name == "lighting":
            # Paper lit from one corner: a smooth fall-off across the page and a darker band.
            yy, xx = np.mgrid[0:h, 0:w]
            u, v = xx / float(w), yy / float(h)
            field = 1.0 - value * (0.55 * u * u + 0.35 * v + 0.25 * np.exp(-((u - 0.8) ** 2) / 0.02))
            img = img * np.clip(field, 0.2, 1.0)
        elif name == "specks":
            binary = np.clip(img, 0, 255) < threshold
            flips = rng.random(binary.shape)
            binary[flips < value] = True
            binary[(flips > 1.0 - value / 3.0) & binary] = False
            # A few larger spots, as dust on the glass leaves them.
            for _ in range(int(binary.size * value / 2000) + 1):
                y, x = rng.integers(0, h - 4), rng.integers(0, w - 4)
                r = rng.integers(1, 4)
                binary[y:y + r, x:x + r] = True
            img = np.where(binary, 0.0, 255.0)
        elif name == "invert":
            inverted = True
        else:
            raise ValueError(name)
    return img, t, threshold, inverted


def write_tiff(path, img, bits, threshold, inverted, dpi):
    g = np.clip(np.rint(img), 0, 255).astype(np.uint8)
    if bits == 1:
        ink = g < threshold
        paper = ~ink if not inverted else ink
        im = Image.fromarray(paper)  # mode "1": True is white
        im.save(path, compression="group4", dpi=(dpi, dpi))
    else:
        if inverted:
            g = 255 - g
        Image.fromarray(g, mode="L").save(path, compression="tiff_adobe_deflate", dpi=(dpi, dpi))


def image_name(piece, page, dpi, variant, bits):
    return "%s-p%d-%d-%s%s.tif" % (piece, page, dpi, variant, "" if bits == 1 else "-grey")


def make_page(raw, piece, page, dpi, variant, bits, pngdir, outdir):
    """Writes one page image and its ground truth; returns the image path."""
    grey = np.asarray(Image.open(os.path.join(pngdir, "%s-%d-%d.png" % (piece, dpi, page))).convert("L"))
    if variant == "clean":
        ops, seed = [], 0
    else:
        ops = VARIANTS[variant][0]
        seed = seed_for(piece, page, dpi, variant)
    img, t, threshold, inverted = degrade(grey, ops, seed)
    name = image_name(piece, page, dpi, variant, bits)
    path = os.path.join(outdir, name)
    write_tiff(path, img, bits, threshold, inverted, dpi)
    size = (img.shape[1], img.shape[0])
    truth = page_truth(raw, piece, page, dpi, name, size, bits, variant, seed, ops, t)
    with open(path[:-4] + ".txt", "w", encoding="utf-8") as f:
        f.write(truth)
    return path


# ---------------------------------------------------------------------------------------------
# Building


def build_piece(args):
    piece, out, full, wanted = args
    pdir = os.path.join(out, piece)
    engrave(piece, pdir)
    raw = Raw(os.path.join(pdir, piece + ".raw"))
    with open(os.path.join(pdir, piece + ".events"), "w", encoding="utf-8") as f:
        f.write(raw.events_text(piece))
    dpis = RESOLUTIONS if full else sorted({w[1] for w in wanted})
    for dpi in dpis:
        rasterise(os.path.join(pdir, piece + ".pdf"), dpi,
                  os.path.join(pdir, "%s-%d-%%d.png" % (piece, dpi)))
    jobs = set(wanted)
    if full:
        for page in range(1, raw.pages + 1):
            for dpi in RESOLUTIONS:
                jobs.add((page, dpi, "clean", 1))
                jobs.add((page, dpi, "clean", 8))
            for v, (_, bits) in VARIANTS.items():
                jobs.add((page, 300, v, bits))
    for page, dpi, variant, bits in sorted(jobs):
        if page <= raw.pages:
            make_page(raw, piece, page, dpi, variant, bits, pdir, pdir)
    return piece, raw.pages


def committed_jobs(piece, pages):
    jobs = {(p, 300, "clean", 1) for p in range(1, pages + 1)}
    for name, page, dpi, variant, bits in COMMITTED_EXTRA:
        if name == piece:
            jobs.add((page, dpi, variant, bits))
    for name, page, dpi, _ in EXAMPLE_PAGES:
        if name == piece:
            jobs.add((page, dpi, "clean", 1))
    return jobs


def declared_pages(piece):
    # Sources declare their page count in a comment "% pages: N" so the committed set is known
    # before engraving.
    with open(os.path.join(MUSIC, piece + ".ly"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("% pages:"):
                return int(line.split(":")[1])
    return 1


def run_builds(out, names, full, jobs):
    os.makedirs(out, exist_ok=True)
    work = [(p, out, full, committed_jobs(p, declared_pages(p))) for p in names]
    results = {}
    with ProcessPoolExecutor(max_workers=jobs) as pool:
        for piece, pages in pool.map(build_piece, work):
            if pages != declared_pages(piece):
                raise RuntimeError("%s has %d pages, its source says %d" %
                                   (piece, pages, declared_pages(piece)))
            results[piece] = pages
            log("built", piece, "(%d page%s)" % (pages, "" if pages == 1 else "s"))
    return results


def committed_files(out, results):
    """(source path in out, destination path) of everything that is committed."""
    files = []
    for piece, pages in sorted(results.items()):
        pdir = os.path.join(out, piece)
        for ext in (".events", ".midi"):
            files.append((os.path.join(pdir, piece + ext),
                          os.path.join(DATA, piece, piece + (".mid" if ext == ".midi" else ext))))
        for page, dpi, variant, bits in sorted(committed_jobs(piece, pages)):
            name = image_name(piece, page, dpi, variant, bits)
            for n in (name, name[:-4] + ".txt"):
                files.append((os.path.join(pdir, n), os.path.join(data_folder(variant), piece, n)))
        for name, page, dpi, target in EXAMPLE_PAGES:
            if name == piece:
                files.append((os.path.join(pdir, image_name(piece, page, dpi, "clean", 1)),
                              os.path.join(EXAMPLES, target)))
        if EXAMPLE_PDF[0] == piece:
            files.append((os.path.join(pdir, piece + ".pdf"), os.path.join(EXAMPLES, EXAMPLE_PDF[1])))
    return files


def install(out, results):
    for piece in results:
        for data in (DATA, HEAVY_DATA):
            d = os.path.join(data, piece)
            if os.path.isdir(d):
                shutil.rmtree(d)
    for src, dst in committed_files(out, results):
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copyfile(src, dst)
    log("committed set written to", os.path.relpath(DATA, ROOT), "and", os.path.relpath(EXAMPLES, ROOT))


def pdf_pixels(pdf, tmp):
    pattern = os.path.join(tmp, os.path.basename(pdf) + "-%d.png")
    rasterise(pdf, 100, pattern)
    pages = []
    n = 1
    while os.path.exists(pattern % n):
        pages.append(hashlib.sha256(Image.open(pattern % n).tobytes()).hexdigest())
        n += 1
    return pages


def check(out, jobs):
    results = run_builds(out, pieces(), False, jobs)
    bad = 0
    expected = set()
    for src, dst in committed_files(out, results):
        expected.add(os.path.abspath(dst))
        if not os.path.exists(dst):
            log("missing:", os.path.relpath(dst, ROOT))
            bad += 1
            continue
        if dst.endswith(".pdf"):
            with tempfile.TemporaryDirectory() as tmp:
                same = pdf_pixels(src, tmp) == pdf_pixels(dst, tmp)
        else:
            with open(src, "rb") as a, open(dst, "rb") as b:
                same = a.read() == b.read()
        if not same:
            log("differs:", os.path.relpath(dst, ROOT))
            bad += 1
    for dirpath, _, names in [w for data in (DATA, HEAVY_DATA) for w in os.walk(data)]:
        for n in names:
            p = os.path.abspath(os.path.join(dirpath, n))
            if p not in expected and n != "FORMAT.md":
                log("not made by the build:", os.path.relpath(p, ROOT))
                bad += 1
    if bad:
        log("check FAILED: %d file(s)" % bad)
        return 1
    log("check passed: %d committed files rebuilt identically" % len(expected))
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("command", nargs="?", default="build", choices=("build", "check"))
    ap.add_argument("--out", default=None)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--only", default=None, help="comma-separated piece names")
    a = ap.parse_args()
    if a.command == "check":
        out = a.out or tempfile.mkdtemp(prefix="testpages-check-")
        try:
            return check(out, a.jobs)
        finally:
            if a.out is None:
                shutil.rmtree(out, ignore_errors=True)
    out = a.out or DEFAULT_OUT
    names = pieces() if a.only is None else a.only.split(",")
    results = run_builds(out, names, True, a.jobs)
    install(out, results)
    log("full set in", out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
