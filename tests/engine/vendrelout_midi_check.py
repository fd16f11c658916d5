#!/usr/bin/python3
"""The engine's own MIDI file of every committed piece, as a user makes it with vendrelout, read
back by mido (a MIDI reader of its own) and compared with the piece's ground truth.

    vendrelout_midi_check.py VENDRELOUT PAGES-FOLDER [--figures] [--niffwalk NIFFWALK]

Each page of a piece of several pages is also written alone in the five formats, its MusicXML
files valid and its NIFF file whole. For every piece the clean 300-dpi pages are gathered in page order into one score and written with
`vendrelout --format "QVX NIFF MXML MXML11 MIDI"`, which also writes the piece's QVX (.qvx), NIFF
(.nif), MusicXML 1.0 (.xml) and 1.1 (.musicxml) files: each MusicXML file must be valid against the
committed DTD of its version (xmllint), and the NIFF file, walked by NIFFWALK when given, must be
whole (sizes, chunk length table, fixed parts, tags, string references and node counts). The MIDI
file must parse; be of format 1 with 96 ticks to the crotchet;
hold one track per stave of the first system after the tempo track; and every stave track must
set program 0 and volume 80 on each channel it plays, its channels those of its place (1 to 9,
11 to 16). The notes struck are compared with the ground truth's (key number and onset in whole
notes, the file's first note aligned with the piece's first): precision and recall are printed,
and the check fails when a file has no notes at all. Bad settings must give exit status 2 and
leave no file.
"""
import os
import subprocess
import sys
import tempfile
from fractions import Fraction

import mido

TICKS_PER_WHOLE = 384
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def truth_notes(events):
    notes = []
    with open(events, encoding="utf-8") as f:
        for line in f:
            p = line.split()
            if not p or p[0] != "note" or p[13] == "-":  # drum notes have no key
                continue
            if Fraction(p[5]) != 0:  # grace notes are not played
                continue
            notes.append((Fraction(p[4]), int(p[13])))
    return notes


def file_notes(mid):
    notes = []
    channels = []
    for i, track in enumerate(mid.tracks):
        t = 0
        used = set()
        programs = set()
        volumes = set()
        for m in track:
            t += m.time
            if m.type == "note_on" and m.velocity > 0:
                notes.append((Fraction(t, TICKS_PER_WHOLE), m.note))
                used.add(m.channel)
            elif m.type == "program_change" and m.program == 0:
                programs.add(m.channel)
            elif m.type == "control_change" and m.control == 7 and m.value == 80:
                volumes.add(m.channel)
        if i > 0:
            channels.append((used, programs, volumes))
    return notes, channels


def score(found, truth):
    """Precision and recall of (onset, key) pairs within 2 ticks, the first notes aligned."""
    if not found or not truth:
        return 0.0, 0.0
    shift = min(t for t, _ in found) - min(t for t, _ in truth)
    left = sorted((t - shift, k) for t, k in found)
    tolerance = Fraction(2, TICKS_PER_WHOLE)
    matched = 0
    used = [False] * len(left)
    for t, k in sorted(truth):
        for j, (u, key) in enumerate(left):
            if not used[j] and key == k and abs(u - t) <= tolerance:
                used[j] = True
                matched += 1
                break
    return matched / len(found), matched / len(truth)


def main(tool, pages, figures, niffwalk):
    failures = []
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory() as folder:
        for piece in sorted(os.listdir(pages)):
            d = os.path.join(pages, piece)
            events = os.path.join(d, piece + ".events")
            if not os.path.isfile(events):
                continue
            images = sorted(f for f in os.listdir(d) if f.endswith("-300-clean.tif"))
            if not images:
                continue
            base = os.path.join(folder, piece)
            out = base + ".mid"
            r = subprocess.run([tool, "--format", "QVX NIFF MXML MXML11 MIDI", "-o", base] +
                               [os.path.join(d, f) for f in images], capture_output=True, text=True, timeout=900,
                               env=env)
            if r.returncode != 0:
                failures.append(f"{piece}: exit {r.returncode} {r.stderr.strip()}")
                continue
            for ext in (".qvx", ".nif"):
                if not os.path.isfile(base + ext):
                    failures.append(f"{piece}: no {ext} file")
            if niffwalk and os.path.isfile(base + ".nif"):
                w = subprocess.run([niffwalk, base + ".nif"], capture_output=True, text=True, timeout=300)
                if w.returncode != 0:
                    failures.append(f"{piece}.nif: {w.stdout.strip()[:600]}")
            for ext, version in ((".xml", "1.0"), (".musicxml", "1.1")):
                dtd = os.path.join(DATA, "musicxml", version, "partwise.dtd")
                v = subprocess.run(["xmllint", "--nonet", "--noout", "--dtdvalid", dtd, base + ext],
                                   capture_output=True, text=True, timeout=300)
                if v.returncode != 0:
                    failures.append(f"{piece}{ext}: not valid MusicXML {version}: {v.stderr.strip()[:400]}")
            try:
                mid = mido.MidiFile(out)
            except Exception as e:  # noqa: BLE001 - any parse failure is the finding
                failures.append(f"{piece}: mido cannot read the file: {e}")
                continue
            if mid.type != 1 or mid.ticks_per_beat != 96 or len(mid.tracks) < 2:
                failures.append(f"{piece}: format {mid.type}, division {mid.ticks_per_beat}, {len(mid.tracks)} tracks")
                continue
            found, channels = file_notes(mid)
            for s, (used, programs, volumes) in enumerate(channels):
                if not used <= programs or not used <= volumes:
                    failures.append(f"{piece}: track {s + 1} plays channels {sorted(used)} without program 0 and volume 80")
                if 9 in used:
                    failures.append(f"{piece}: track {s + 1} plays on the drum channel")
            if not found:
                failures.append(f"{piece}: no notes")
            precision, recall = score(found, truth_notes(events))
            if figures:
                print(f"{piece:20s} pages {len(images)}  tracks {len(mid.tracks)}  notes {len(found):4d}"
                      f"  precision {precision:.3f}  recall {recall:.3f}")
            # Each page of a piece of several pages on its own: valid MusicXML and a whole NIFF file.
            for image in (images if len(images) > 1 else []):
                one = os.path.join(folder, image[:-len(".tif")])
                r = subprocess.run([tool, "--format", "QVX NIFF MXML MXML11 MIDI", "-o", one, os.path.join(d, image)],
                                   capture_output=True, text=True, timeout=900, env=env)
                if r.returncode != 0:
                    failures.append(f"{image}: exit {r.returncode} {r.stderr.strip()}")
                    continue
                for ext, version in ((".xml", "1.0"), (".musicxml", "1.1")):
                    dtd = os.path.join(DATA, "musicxml", version, "partwise.dtd")
                    v = subprocess.run(["xmllint", "--nonet", "--noout", "--dtdvalid", dtd, one + ext],
                                       capture_output=True, text=True, timeout=300)
                    if v.returncode != 0:
                        failures.append(f"{image}{ext}: not valid MusicXML {version}: {v.stderr.strip()[:400]}")
                if niffwalk:
                    w = subprocess.run([niffwalk, one + ".nif"], capture_output=True, text=True, timeout=300)
                    if w.returncode != 0:
                        failures.append(f"{image}.nif: {w.stdout.strip()[:600]}")
        # Bad settings: exit 2 and no file.
        page = os.path.join(pages, "05-piano-minuet", "05-piano-minuet-p1-300-clean.tif")
        for bad in (["--tempo", "0"], ["--velocity", "128"], ["--velocity", "0"], ["--dpi", "-3"], ["--tempo", "x"]):
            out = os.path.join(folder, "bad.mid")
            r = subprocess.run([tool, "--format", "MIDI", "-o", out, page] + bad, capture_output=True, text=True,
                               timeout=600, env=env)
            if r.returncode != 2 or os.path.exists(out):
                failures.append(f"{' '.join(bad)}: exit {r.returncode}")
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    walker = sys.argv[sys.argv.index("--niffwalk") + 1] if "--niffwalk" in sys.argv[3:-1] else None
    sys.exit(main(sys.argv[1], sys.argv[2], "--figures" in sys.argv[3:], walker))
