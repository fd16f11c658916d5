#!/usr/bin/python3
"""Checks the MusicXML files that musicxml_pieces_writer made of the committed test pieces.

usage: musicxml_check.py dtd|musescore|groundtruth XML-FOLDER PAGES-FOLDER PARTWISE-DTD

dtd: every file is valid against the committed MusicXML 1.0 DTD (xmllint --nonet --dtdvalid; an
XML catalog maps the file's DOCTYPE system identifier to the committed DTD, so nothing is fetched).

musescore: MuseScore 3 converts every file to PDF and prints neither "is not a valid MusicXML
file" nor any "Error" line ("empty bar type", an empty right barline, is no error). It exits 0
even for a broken file, so its messages decide. HOME and XDG_RUNTIME_DIR point into a temporary
folder.

groundtruth: every file, read back with Python's XML parser, against the piece's events file:
one part per staff, the same number of measures in every part, and per staff every note (pitch:
step, alter and octave, or unpitched for drums; length with its time modification; grace; voice
kept per voice of the piece; chord membership; tie starts) and every rest at its onset. Onsets
are compared after moving the file's time line by the first bar's padding (a pickup bar is
written as a whole bar). What differs is listed per piece; a piece fails when a part or measure
count is wrong or when fewer than all notes are found with their pitch and length.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from fractions import Fraction

SYSTEM_ID = "http://www.musicxml.org/dtds/partwise.dtd"


def pieces(folder):
    return sorted(f[:-4] for f in os.listdir(folder) if f.endswith(".xml"))


def check_dtd(folder, dtd):
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        catalog = os.path.join(tmp, "catalog.xml")
        with open(catalog, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0"?>\n<catalog xmlns="urn:oasis:names:tc:entity:xmlns:xml:catalog">\n'
                    '<system systemId="%s" uri="file://%s"/>\n</catalog>\n' % (SYSTEM_ID, os.path.abspath(dtd)))
        env = dict(os.environ, XML_CATALOG_FILES=catalog)
        for name in pieces(folder):
            path = os.path.join(folder, name + ".xml")
            run = subprocess.run(["xmllint", "--nonet", "--noout", "--dtdvalid", dtd, path], env=env,
                                 capture_output=True, text=True)
            if run.returncode != 0 or run.stderr.strip():
                print("FAIL %s: %s" % (name, run.stderr.strip()[:2000]))
                failures += 1
            else:
                print("ok %s: valid" % name)
    return failures


def check_musescore(folder):
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        runtime = os.path.join(tmp, "run")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen")
        for name in pieces(folder):
            pdf = os.path.join(tmp, name + ".pdf")
            run = subprocess.run(["mscore3", "-o", pdf, os.path.join(folder, name + ".xml")], env=env,
                                 capture_output=True, text=True, timeout=120)
            text = run.stdout + run.stderr
            bad = [line for line in text.splitlines()
                   if "is not a valid MusicXML file" in line or
                   ("Error" in line and "empty bar type" not in line)]
            if bad or not os.path.exists(pdf):
                print("FAIL %s: %s" % (name, "; ".join(bad) or "no PDF written"))
                failures += 1
            else:
                print("ok %s: opened" % name)
    return failures


# ---- ground truth ----

STEPS = "CDEFGAB"


def read_events(path):
    staves, notes, rests, ties = {}, [], [], set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            p = line.split()
            if not p or p[0].startswith("#"):
                continue
            if p[0] == "staff":
                staves[int(p[1])] = p[2]
            elif p[0] == "note":
                notes.append(dict(staff=int(p[2]), voice=int(p[3]), onset=Fraction(p[4]), grace=Fraction(p[5]),
                                  length=Fraction(p[9]),
                                  pitch=None if p[10] == "-" else (STEPS[int(p[10])], int(Fraction(p[11])),
                                                                   int(p[12])),
                                  chord=int(p[15])))
            elif p[0] == "rest":
                rests.append(dict(staff=int(p[2]), voice=int(p[3]), onset=Fraction(p[4]), length=Fraction(p[9])))
            elif p[0] == "mark" and p[6] == "tie":
                ties.add((int(p[3]), Fraction(p[4]), Fraction(p[5])))
    return staves, notes, rests, ties


def read_part(part, divisions_default=1):
    """The notes and rests of one part: onset and length in whole notes, as a reader places them."""
    notes, rests, measures = [], [], 0
    divisions = divisions_default
    position = Fraction(0)
    last_start = Fraction(0)
    for measure in part.findall("measure"):
        measures += 1
        for e in measure:
            if e.tag == "attributes" and e.find("divisions") is not None:
                divisions = int(e.find("divisions").text)
            elif e.tag in ("backup", "forward"):
                d = Fraction(int(e.find("duration").text), 4 * divisions)
                position += -d if e.tag == "backup" else d
            elif e.tag == "note":
                grace = e.find("grace") is not None
                chord = e.find("chord") is not None
                d = Fraction(int(e.find("duration").text), 4 * divisions) if e.find("duration") is not None else 0
                start = last_start if chord else position
                voice = e.findtext("voice")
                if e.find("rest") is not None:
                    rests.append(dict(onset=start, length=d, voice=voice))
                else:
                    pitch = None
                    if e.find("pitch") is not None:
                        pe = e.find("pitch")
                        pitch = (pe.findtext("step"), int(pe.findtext("alter") or 0), int(pe.findtext("octave")))
                    notes.append(dict(onset=start, length=d, voice=voice, grace=grace, chord=chord, pitch=pitch,
                                      unpitched=e.find("unpitched") is not None,
                                      tie=any(t.get("type") == "start" for t in e.findall("tie")) or
                                      any(t.get("type") == "start" for t in e.iter("tied"))))
                if not chord:
                    last_start = start
                    position = start + d
    return notes, rests, measures


# Differences the file is known to have from the printed piece, by piece; any other difference
# fails the piece.
#  03-note-values: the one-bar rest of its 4/2 bars is stored as a whole rest, written as a whole
#    note's rest (only up to 4/4 is a whole rest a bar rest) and padded to the bar.
#  05-piano-minuet: one note of the lower staff's voice printed on the upper staff stays in its
#    own staff's channel, so it is written in the lower part.
KNOWN = {
    "03-note-values": {"rests": 1},
    "05-piano-minuet": {"notes": 1},
}


def check_groundtruth(folder, pages):
    failures = 0
    for name in pieces(folder):
        events = os.path.join(pages, name, name + ".events")
        staves, gnotes, grests, gties = read_events(events)
        try:
            root = ET.parse(os.path.join(folder, name + ".xml")).getroot()
        except ET.ParseError as e:
            print("FAIL %s: not parsed: %s" % (name, e))
            failures += 1
            continue
        parts = root.findall("part")
        problems, differences = [], []
        if len(parts) != len(staves):
            problems.append("%d parts for %d staves" % (len(parts), len(staves)))
        counts = []
        matched_total = pitched_total = rests_missing = 0
        for index, part in enumerate(parts):
            staff = index + 1
            xnotes, xrests, measures = read_part(part)
            counts.append(measures)
            want = [n for n in gnotes if n["staff"] == staff]
            want_rests = [r for r in grests if r["staff"] == staff]
            if not want:
                continue
            # The file's time line starts with a whole first bar: after a pickup bar every onset
            # lies later by the same amount, the most common difference between the notes of
            # the two in order.
            plain = sorted((n["onset"] for n in xnotes if not n["grace"] and not n["chord"]))
            plain_want = sorted({(n["voice"], n["onset"]) for n in want if n["grace"] == 0}, key=lambda t: t[1])
            differences_seen = {}
            for x, (_, g) in zip(plain, plain_want):
                differences_seen[x - g] = differences_seen.get(x - g, 0) + 1
            shift = max(differences_seen, key=differences_seen.get) if differences_seen else 0
            shifted, unshifted = {}, {}
            for n in xnotes:
                shifted.setdefault((n["onset"] - shift, n["grace"]), []).append(n)
                unshifted.setdefault((n["onset"], n["grace"]), []).append(n)
            voices = {}
            found = 0
            pitch_wrong = length_wrong = tie_wrong = missing = unpitched_written = 0
            for n in want:
                key = (n["onset"], n["grace"] != 0)
                candidates = [c for c in shifted.get(key, []) + (unshifted.get(key, []) if shift else [])
                              if not c.get("used")]
                # the same note at the shifted onset first, then one of the same length
                candidates.sort(key=lambda c: (c not in shifted.get(key, []), c["length"] != n["length"]))
                if n["pitch"] is None:
                    hits = [c for c in candidates if c["unpitched"]]
                else:
                    hits = [c for c in candidates if c["pitch"] == n["pitch"]]
                    if not hits and any(c["unpitched"] for c in candidates):
                        # a pitched note printed after a percussion clef is written unpitched
                        hits = [c for c in candidates if c["unpitched"]]
                        unpitched_written += 1
                if not hits:
                    if candidates:
                        pitch_wrong += 1
                    else:
                        missing += 1
                    continue
                c = hits[0]
                c["used"] = True
                if n["grace"] == 0 and c["length"] != n["length"]:
                    length_wrong += 1
                    continue
                found += 1
                voices.setdefault(n["voice"], set()).add(c["voice"])
                if ((n["voice"], n["onset"], n["grace"]) in gties) != c["tie"]:
                    tie_wrong += 1
            chords_want = sum(1 for n in want if n["chord"]) - len({(n["voice"], n["onset"], n["grace"], n["chord"])
                                                                     for n in want if n["chord"]})
            chords_have = sum(1 for n in xnotes if n["chord"])
            if chords_want != chords_have:
                differences.append("staff %d: %d chord notes, the piece has %d" % (staff, chords_have, chords_want))
            split = [v for v, xs in voices.items() if len(xs) > 1]
            if split:
                differences.append("staff %d: voices %s written in more than one voice" % (staff, split))
            missing_rests_here = len(want_rests)
            rest_found = sum(1 for r in want_rests
                             if any(x["onset"] - s == r["onset"] and x["length"] == r["length"]
                                    for x in xrests for s in {0, shift}))
            if rest_found != len(want_rests):
                differences.append("staff %d: %d of %d rests at their onset and length" %
                                   (staff, rest_found, len(want_rests)))
            for label, count in (("pitch differs", pitch_wrong), ("length differs", length_wrong),
                                 ("not at its onset", missing), ("tie differs", tie_wrong),
                                 ("after a percussion clef written unpitched", unpitched_written)):
                if count:
                    differences.append("staff %d: %d notes %s" % (staff, count, label))
            matched_total += found
            pitched_total += len(want)
            rests_missing += len(want_rests) - rest_found
        if len(set(counts)) > 1:
            problems.append("measures per part differ: %s" % counts)
        known = KNOWN.get(name, {})
        if pitched_total - matched_total != known.get("notes", 0):
            problems.append("%d of %d notes found with their pitch and length" % (matched_total, pitched_total))
        if rests_missing != known.get("rests", 0):
            problems.append("%d rests not found at their onset and length" % rests_missing)
        summary = "%s: %d parts, %s measures, %d/%d notes" % (name, len(parts), counts[0] if counts else 0,
                                                               matched_total, pitched_total)
        if problems:
            print("FAIL " + summary + "; " + "; ".join(problems + differences))
            failures += 1
        else:
            print("ok " + summary + ("; differences: " + "; ".join(differences) if differences else ""))
    return failures


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    mode, folder, pages, dtd = sys.argv[1:]
    if not pieces(folder):
        print("FAIL no MusicXML files in " + folder)
        return 1
    if mode == "dtd":
        failures = check_dtd(folder, dtd)
    elif mode == "musescore":
        if not shutil.which("mscore3"):
            print("FAIL mscore3 is not installed (Debian musescore3)")
            return 1
        failures = check_musescore(folder)
    else:
        failures = check_groundtruth(folder, pages)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
