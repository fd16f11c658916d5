#!/usr/bin/python3
"""The engine's MIDI and MusicXML 1.1 files of the piano minuet as a user makes them, opened by
MuseScore 3 and written as pictures, checked on pixels.

    vendrelout_picture_check.py VENDRELOUT PAGE.tif [KEEP-FOLDER]

`vendrelout --format MIDI -o minuet.mid PAGE`, then `mscore3 -o minuet-engine.png minuet.mid`
(offscreen, with a temporary HOME and XDG_RUNTIME_DIR). The first picture, minuet-engine-1.png,
must show stave lines (rows holding a dark run of at least a third of the picture's width) in
groups of five, at least five for each stave track of the file, and ink (notes) between them.
Then `vendrelout --format "MXML11 MIDI" -o minuet PAGE` must write minuet.xml, minuet.musicxml and
minuet.mid, and `mscore3 -o minuet-xml.png minuet.musicxml` must open the MusicXML 1.1 file
without a line naming an error (but for the one about the part list naming no score instrument,
which the import passes over) and draw minuet-xml-1.png with stave lines in groups of five, at
least five for each stave of the file's parts, and ink between them.
With KEEP-FOLDER the files and the pictures are copied there.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def read_png(path):
    """Width, height and rows of grey values (0 black .. 255 white) of an 8-bit PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, width, height, depth, colour = 8, b"", 0, 0, 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if depth != 8 or colour not in (0, 2, 4, 6):
        raise ValueError(f"PNG of depth {depth}, colour type {colour}")
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = line
        grey = []
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            value = px[0] if channels <= 2 else (px[0] + px[1] + px[2]) // 3
            if channels in (2, 4) and px[-1] < 128:
                value = 255  # transparent counts as paper
            grey.append(value)
        rows.append(grey)
    return width, height, rows


def stave_lines(width, rows):
    """The rows of stave lines, each run of neighbouring rows counted once."""
    lines, last = [], -2
    for y, row in enumerate(rows):
        run = best = 0
        for v in row:
            run = run + 1 if v < 128 else 0
            best = max(best, run)
        if best >= width // 3:
            if y != last + 1:
                lines.append(y)
            last = y
    return lines


def picture_failures(picture, staves):
    """What is wrong with the first picture of a score of the given number of staves."""
    width, height, rows = read_png(picture)
    lines = stave_lines(width, rows)
    failures = []
    if len(lines) < 5 * staves or len(lines) % 5 != 0:
        failures.append(f"{os.path.basename(picture)}: {len(lines)} stave lines for {staves} staves")
    ink = 0
    if lines:
        for y in range(lines[0], lines[-1]):
            if y not in lines:
                ink += sum(1 for v in rows[y] if v < 128)
    if ink == 0:
        failures.append(f"{os.path.basename(picture)}: no ink between the stave lines")
    print(f"{os.path.basename(picture)} {width}x{height}: {len(lines)} stave lines, {staves} staves, {ink} dark pixels between")
    return failures


def musicxml_failures(tool, page, out, env):
    """The MusicXML 1.1 file of the minuet opened by MuseScore 3 and drawn."""
    base = os.path.join(out, "minuet")
    r = subprocess.run([tool, "--format", "MXML11 MIDI", "-o", base, page], capture_output=True, text=True,
                       timeout=600, env=env)
    made = [base + ext for ext in (".xml", ".musicxml", ".mid")]
    if r.returncode != 0 or not all(os.path.exists(f) for f in made):
        return [f"vendrelout --format 'MXML11 MIDI': exit {r.returncode} {r.stderr.strip()}"]
    with open(base + ".musicxml", encoding="utf-8") as f:
        text = f.read()
    staves = 0
    for part in re.findall(r"<part id=.*?</part>", text, re.S):
        m = re.search(r"<staves>(\d+)</staves>", part)
        staves += int(m.group(1)) if m else 1
    r = subprocess.run(["mscore3", "-o", os.path.join(out, "minuet-xml.png"), base + ".musicxml"],
                       capture_output=True, text=True, timeout=600, env=env)
    picture = os.path.join(out, "minuet-xml-1.png")
    if r.returncode != 0 or not os.path.exists(picture):
        return [f"mscore3 on the MusicXML 1.1 file: exit {r.returncode} {r.stderr.strip()[-500:]}"]
    # The part list names no score instrument, which MuseScore reports on an error line of its own
    # while it imports the part; every other error line fails.
    failures = [f"mscore3: {line}" for line in (r.stdout + r.stderr).splitlines()
                if "error" in line.lower() and "no instrument found for part" not in line]
    return failures + picture_failures(picture, staves)


def main(tool, page, keep):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory() as folder:
        env["HOME"] = os.path.join(folder, "home")
        env["XDG_RUNTIME_DIR"] = os.path.join(folder, "runtime")
        for d in (env["HOME"], env["XDG_RUNTIME_DIR"]):
            os.makedirs(d, mode=0o700)
        out = os.path.join(folder, "out")
        os.makedirs(out)
        midi = os.path.join(out, "minuet.mid")
        r = subprocess.run([tool, "--format", "MIDI", "-o", midi, page], capture_output=True, text=True,
                           timeout=600, env=env)
        if r.returncode != 0:
            print(f"FAIL vendrelout: exit {r.returncode} {r.stderr.strip()}")
            return 1
        with open(midi, "rb") as f:
            data = f.read()
        tracks = struct.unpack(">H", data[10:12])[0]
        if not shutil.which("mscore3"):
            print("FAIL mscore3 is not installed (Debian musescore3)")
            return 1
        r = subprocess.run(["mscore3", "-o", os.path.join(out, "minuet-engine.png"), midi], capture_output=True,
                           text=True, timeout=600, env=env)
        picture = os.path.join(out, "minuet-engine-1.png")
        if r.returncode != 0 or not os.path.exists(picture):
            print(f"FAIL mscore3: exit {r.returncode} {r.stderr.strip()[-500:]}")
            return 1
        failures = picture_failures(picture, tracks - 1)
        failures += musicxml_failures(tool, page, out, env)
        if keep:
            os.makedirs(keep, exist_ok=True)
            for f in os.listdir(out):
                shutil.copy(os.path.join(out, f), keep)
        for f in failures:
            print("FAIL " + f)
        return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None))
