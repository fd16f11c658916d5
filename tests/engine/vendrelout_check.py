#!/usr/bin/env python3
"""vendrelout as a user runs it: a page written raw as QVX and read back writes the same bytes, a
page and a QVX file give one file of two pages, several formats give one file each (the MusicXML
files valid against their DTDs), and a page that cannot be read, a damaged QVX file, a format text
naming no format or a bad command line end with their exit status and leave no file.

    vendrelout_check.py VENDRELOUT PAGE.tif [NIFFWALK]

With NIFFWALK the NIFF file of the several formats is walked back whole.
"""
import os
import re
import subprocess
import sys
import tempfile

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def run(tool, *args):
    return subprocess.run([tool, *args], capture_output=True, text=True, timeout=600)


def pages(path):
    with open(path, encoding="latin-1") as f:
        m = re.search(r"\bpages\s*\{\s*nof (\d+)", f.read())
    return int(m.group(1)) if m else -1


def main(tool, page, niffwalk=None):
    failures = []

    def expect(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as folder:
        first = os.path.join(folder, "minuet.qvx")
        again = os.path.join(folder, "again.qvx")
        two = os.path.join(folder, "two.qvx")
        r = run(tool, "--raw", "-o", first, page)
        expect(r.returncode == 0 and os.path.exists(first), f"a page: exit {r.returncode} {r.stderr}")
        r = run(tool, "--raw", "--qvx-in", first, "-o", again)
        expect(r.returncode == 0, f"read back: exit {r.returncode} {r.stderr}")
        if os.path.exists(first) and os.path.exists(again):
            expect(open(first, "rb").read() == open(again, "rb").read(), "read back and written again: other bytes")
        r = run(tool, "--qvx-in", first, page, "-o", two)
        expect(r.returncode == 0 and pages(two) == 2, f"two inputs: exit {r.returncode}, pages {pages(two)}")

        unreadable = os.path.join(folder, "unreadable.tif")
        with open(unreadable, "wb") as f:
            f.write(b"II*\0not a page")
        out = os.path.join(folder, "bad-page.qvx")
        r = run(tool, "-o", out, unreadable)
        expect(r.returncode == 1 and r.stderr and not os.path.exists(out), f"unreadable page: exit {r.returncode}")

        damaged = os.path.join(folder, "damaged.qvx")
        with open(first, "rb") as f:
            data = f.read()
        with open(damaged, "wb") as f:
            f.write(data[: len(data) // 2] + b' "a string to the end of the file')
        out = os.path.join(folder, "bad-qvx.qvx")
        r = run(tool, "--qvx-in", damaged, "-o", out)
        expect(r.returncode == 1 and r.stderr and not os.path.exists(out), f"damaged QVX: exit {r.returncode}")

        outfolder = os.path.join(folder, "out")
        os.mkdir(outfolder)
        r = run(tool, "--format", "MXML11 NIFF MIDI", "-o", os.path.join(outfolder, "minuet"), page)
        made = sorted(os.listdir(outfolder))
        expect(r.returncode == 0 and made == ["minuet.mid", "minuet.musicxml", "minuet.nif", "minuet.xml"],
               f"four formats: exit {r.returncode} {r.stderr}, files {made}")
        nif = os.path.join(outfolder, "minuet.nif")
        if os.path.exists(nif):
            with open(nif, "rb") as f:
                head = f.read(12)
            expect(head[:4] == b"RIFX" and head[8:] == b"NIFF", "minuet.nif is no NIFF file")
            if niffwalk:
                w = subprocess.run([niffwalk, nif], capture_output=True, text=True, timeout=120)
                expect(w.returncode == 0, f"minuet.nif walked back: {w.stdout.strip()[:600]}")
        for name, version in (("minuet.xml", "1.0"), ("minuet.musicxml", "1.1")):
            path = os.path.join(outfolder, name)
            if not os.path.exists(path):
                continue
            dtd = os.path.join(DATA, "musicxml", version, "partwise.dtd")
            v = subprocess.run(["xmllint", "--nonet", "--noout", "--dtdvalid", dtd, path], capture_output=True,
                               text=True, timeout=120)
            expect(v.returncode == 0, f"{name} against the MusicXML {version} DTD: {v.stderr[:400]}")
        with open(os.path.join(outfolder, "minuet.mid"), "rb") as f:
            expect(f.read(4) == b"MThd", "minuet.mid is no MIDI file")

        out = os.path.join(folder, "unknown")
        r = run(tool, "--format", "PDF", "-o", out, page)
        expect(r.returncode == 1 and "Xbadvndrcfg" in r.stderr and not os.path.exists(out),
               f"no format word: exit {r.returncode} {r.stderr}")
        for bad in (["--system-breaks", "maybe"], ["--page-breaks"]):
            r = run(tool, "-o", out, page, *bad)
            expect(r.returncode == 2 and not os.path.exists(out), f"{' '.join(bad)}: exit {r.returncode}")

        r = run(tool, page)
        expect(r.returncode == 2, f"no -o: exit {r.returncode}")
        r = run(tool)
        expect(r.returncode == 2, f"no arguments: exit {r.returncode}")
        leftovers = sorted(set(os.listdir(folder)) - {"minuet.qvx", "again.qvx", "two.qvx", "unreadable.tif", "damaged.qvx", "out"})
        expect(not leftovers, f"files left behind: {leftovers}")

    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None))
