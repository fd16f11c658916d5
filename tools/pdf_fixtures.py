#!/usr/bin/env python3
"""Builds the PDF documents the PDF-import tests open (tests/data/pdf), byte for byte the same on
every run. Small documents are written by hand here; the locked one is encrypted by qpdf (Debian
package qpdf) with its fixed-id options so that it too comes out the same every time.

    tools/pdf_fixtures.py [FOLDER]        write the fixtures (default tests/data/pdf)
    tools/pdf_fixtures.py check [FOLDER]  rebuild into a temporary folder and compare
"""
import filecmp
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_FOLDER = os.path.join(HERE, "..", "tests", "data", "pdf")
LOCKED_PASSWORD = "minuet"


def pdf(objects):
    """A PDF file of the given objects (bytes, numbered from 1; object 1 is the catalogue)."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stream(data, extra=b""):
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def pages_document(sizes, content):
    """One page per (width, height) in points, all drawing the same content stream."""
    count = len(sizes)
    kids = b" ".join(b"%d 0 R" % (4 + i) for i in range(count))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, count),
        stream(content),
    ]
    for width, height in sizes:
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 3 0 R >>" % (width, height))
    return pdf(objects)


# A black bar and a few thin lines near the lower left corner: something to render.
MARKS = b"0 g 72 72 216 14 re f 1 w 72 120 m 360 120 l S 72 132 m 360 132 l S"


# Many short strokes across a Letter page: a drawing long enough to be stopped part way.
def lines():
    return b"".join(b"%d %d m %d %d l S " % (72 + i % 400, 72 + i // 4, 120 + i % 400, 80 + i // 4)
                    for i in range(2000))


def staves_content():
    """Four five-line staves with barlines and filled noteheads across a letter page: a page the
    program finds staves on and reads into a score."""
    ops = [b"0 g 0 G"]
    for stave in range(4):
        top = 700 - stave * 150
        ops.append(b"0.8 w")
        for line in range(5):
            y = top - line * 7
            ops.append(b"72 %d m 540 %d l S" % (y, y))
        ops.append(b"1.2 w")
        for x in (72, 189, 306, 423, 540):
            ops.append(b"%d %d m %d %d l S" % (x, top, x, top - 28))
        for bar in range(4):
            for beat in range(4):
                x = 95 + bar * 117 + beat * 26
                y = top - 14 - ((bar + beat) % 5) * 3.5
                # A filled head (two Bezier halves) with its stem.
                ops.append(b"%.1f %.1f m %.1f %.1f %.1f %.1f %.1f %.1f c %.1f %.1f %.1f %.1f %.1f %.1f c f"
                           % (x - 4.5, y, x - 4.5, y + 4, x + 4.5, y + 4, x + 4.5, y,
                              x + 4.5, y - 4, x - 4.5, y - 4, x - 4.5, y))
                ops.append(b"%.1f %.1f m %.1f %.1f l S" % (x + 4, y, x + 4, y + 24))
    return b"\n".join(ops)


def fixtures():
    letter = pages_document([(612, 792)], MARKS)
    return {
        "letter.pdf": letter,
        "tabloid.pdf": pages_document([(792, 1224)], MARKS),
        "huge.pdf": pages_document([(5000, 5000)], MARKS),
        "pages-450.pdf": pages_document([(612, 792)] * 450, b""),
        "truncated.pdf": letter[: len(letter) // 2],
        "lines.pdf": pages_document([(612, 792)], lines()),
        "staves-30.pdf": pages_document([(612, 792)] * 30, staves_content()),
        "staves-3.pdf": pages_document([(612, 792)] * 3, staves_content()),
    }


def write(folder):
    os.makedirs(folder, exist_ok=True)
    for name, data in fixtures().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    # The locked document: the letter page, AES 128-bit, opened by the user password "minuet". The
    # fixed id and initialisation vector make the output the same on every run.
    subprocess.run(["qpdf", "--static-id", "--static-aes-iv", "--encrypt", LOCKED_PASSWORD,
                    LOCKED_PASSWORD + "-owner", "128", "--use-aes=y", "--", os.path.join(folder, "letter.pdf"), os.path.join(folder, "locked.pdf")],
                   check=True)


def check(folder):
    with tempfile.TemporaryDirectory() as scratch:
        write(scratch)
        different = [n for n in sorted(os.listdir(scratch))
                     if not os.path.exists(os.path.join(folder, n))
                     or not filecmp.cmp(os.path.join(scratch, n), os.path.join(folder, n), shallow=False)]
    for name in different:
        print("differs:", name)
    return 1 if different else 0


def main(argv):
    if argv[:1] == ["check"]:
        return check(argv[1] if len(argv) > 1 else DEFAULT_FOLDER)
    write(argv[0] if argv else DEFAULT_FOLDER)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
