#!/usr/bin/python3
"""Checks what `fuzzcorpus export` wrote of the score_export corpus.

usage: export_check.py FOLDER PARTWISE-DTD

Every NAME.xml is valid against the committed MusicXML DTD (xmllint --nonet --dtdvalid; an XML
catalog maps the DOCTYPE's system identifier to the committed DTD, so nothing is fetched), and
every NAME-*.mid is read back whole by mido (Debian python3-mido), each track ending with its
end-of-track event. Fails when either kind of file is missing altogether: a corpus that exports
nothing checks nothing.
"""
import os
import subprocess
import sys
import tempfile

import mido

SYSTEM_ID = "http://www.musicxml.org/dtds/partwise.dtd"


def check_xml(files, dtd):
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        catalog = os.path.join(tmp, "catalog.xml")
        with open(catalog, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0"?>\n<catalog xmlns="urn:oasis:names:tc:entity:xmlns:xml:catalog">\n'
                    '<system systemId="%s" uri="file://%s"/>\n</catalog>\n' % (SYSTEM_ID, os.path.abspath(dtd)))
        env = dict(os.environ, XML_CATALOG_FILES=catalog)
        for path in files:
            run = subprocess.run(["xmllint", "--nonet", "--noout", "--dtdvalid", dtd, path], env=env,
                                 capture_output=True, text=True)
            if run.returncode != 0 or run.stderr.strip():
                print("FAIL %s: %s" % (os.path.basename(path), run.stderr.strip()[:2000]))
                failures += 1
    return failures


def check_midi(files):
    failures = 0
    for path in files:
        try:
            midi = mido.MidiFile(path)
            if not midi.tracks:
                raise ValueError("no tracks")
            for number, track in enumerate(midi.tracks):
                if not track or track[-1].type != "end_of_track":
                    raise ValueError("track %d does not end with end_of_track" % number)
        except Exception as e:  # mido raises several kinds for a damaged file
            print("FAIL %s: mido cannot read it: %s" % (os.path.basename(path), e))
            failures += 1
    return failures


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    folder, dtd = sys.argv[1], sys.argv[2]
    names = sorted(os.listdir(folder))
    xml = [os.path.join(folder, n) for n in names if n.endswith(".xml")]
    midi = [os.path.join(folder, n) for n in names if n.endswith(".mid")]
    failures = check_xml(xml, dtd) + check_midi(midi)
    print("%d MusicXML files, %d MIDI files, %d failed" % (len(xml), len(midi), failures))
    if not xml or not midi:
        print("FAIL: the corpus exported no %s file" % ("MusicXML" if not xml else "MIDI"))
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
