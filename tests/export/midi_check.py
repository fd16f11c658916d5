#!/usr/bin/python3
"""Reads the MIDI files that midi_pieces_writer made of the committed test pieces with mido, a
MIDI reader of its own, and checks them against the pieces' ground truth.

usage: midi_check.py MIDI-FOLDER PAGES-FOLDER GENERAL-MIDI-FILE

For every piece, in written order (NAME-written.mid) and in performance order
(NAME-performed.mid): the file parses; format 1, 256 ticks per crotchet; one track per staff with
notes after the conductor track; each track's name, channel and program. In written order the
notes of each staff are those of the events file: key (sounding pitch plus the instrument's
transposition; drum notes the key of the percussion kit at their staff position), onset and
length (ties joined, less the staccato cuts). In performance order every staff plays its bars in
the order of the table below, and the notes of each played bar are those of the written bar.
"""
import os
import re
import sys
from fractions import Fraction

import mido

TICKS_PER_WHOLE = 1024
TOLERANCE = 2  # ticks: tuplet times are rounded to whole ticks

# Bars (from 1, as written) in the order they are performed.
PERFORMED_BARS = {
    # repeat with first (15-16) and second (17-18) endings, then a repeated second half
    "05-piano-minuet": list(range(1, 17)) + list(range(1, 15)) + [17, 18] + list(range(19, 36)) * 2,
    # to the D.S. (after bar 25), back to the segno (bar 1), to the To Coda sign (after bar 22),
    # then the coda
    "11-figures": list(range(1, 26)) + list(range(1, 23)) + [26, 27],
}


def fail(message):
    print("FAIL " + message)
    return 1


def read_events(path):
    staves, voices, notes, rests, marks = {}, {}, [], [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            p = line.split()
            if not p or p[0].startswith("#"):
                continue
            if p[0] == "staff":
                staves[int(p[1])] = p[2]
            elif p[0] == "voice":
                voices[int(p[1])] = int(p[2])
            elif p[0] == "note":
                notes.append(dict(id=int(p[1]), staff=int(p[2]), voice=int(p[3]), onset=Fraction(p[4]),
                                  grace=Fraction(p[5]), length=Fraction(p[9]),
                                  midi=None if p[13] == "-" else int(p[13]), drum=p[14] != "-"))
            elif p[0] in ("rest", "mmrest"):
                rests.append(dict(id=int(p[1]), voice=int(p[3]), onset=Fraction(p[4]), length=Fraction(p[9])))
            elif p[0] == "mark":
                marks.append(dict(voice=int(p[3]), onset=Fraction(p[4]), grace=Fraction(p[5]), kind=p[6],
                                  detail=p[7:]))
    return staves, voices, notes, rests, marks


class Pages:
    """What the clean 300 dpi page files say: notehead positions (0 = middle line) by event, where
    each event is printed, the clefs, the barlines and the first time signature."""

    def __init__(self, folder, piece):
        self.positions, self.place, self.clefs, self.bars, self.time = {}, {}, [], [], None
        for name in sorted(os.listdir(folder)):
            m = re.match(re.escape(piece) + r"-p(\d+)-300-clean\.txt$", name)
            if not m:
                continue
            page = int(m.group(1))
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for line in f:
                    p = line.split()
                    if len(p) >= 9 and p[0] == "bar" and p[3] == "BarLine":
                        self.bars.append((page, int(p[1]), int(p[2]), float(p[5])))
                    if len(p) < 9 or p[0] != "sym":
                        continue
                    system, staff, kind, event, x = int(p[1]), int(p[2]), p[3], int(p[4]), float(p[5])
                    if kind == "NoteHead":
                        self.positions[event] = int(p[9])
                    if kind in ("NoteHead", "Rest", "MultiMeasureRest", "TabNoteHead") and event not in self.place:
                        self.place[event] = (page, system, staff, x)
                    if kind == "Clef":
                        self.clefs.append((page, system, staff, x, p[9]))
                    if kind == "TimeSignature" and self.time is None:
                        num, den = p[9].split("/")
                        self.time = Fraction(int(num), int(den))

    def under_percussion_clef(self, event_id, staff):
        """A note printed after a percussion clef on a staff of pitched notes."""
        if event_id not in self.place:
            return False
        page, system, _, x = self.place[event_id]
        clefs = [c for c in self.clefs if c[0] == page and c[1] == system and c[2] == staff and c[3] < x]
        return bool(clefs) and max(clefs, key=lambda c: c[3])[4].startswith("clefs.percussion")

    def pickup(self, notes, rests):
        """The length of a short first bar (0 without one): where the first bar line's bar starts."""
        first = sorted(b for b in self.bars if b[0] == 1 and b[1] == 1)
        if not first or self.time is None:
            return Fraction(0)
        bar_x = first[0][3]
        onsets = [e["onset"] for e in notes + rests if e.get("id") in self.place and
                  self.place[e["id"]][:2] == (1, 1) and self.place[e["id"]][3] > bar_x]
        start = min(onsets) if onsets else self.time
        return start if start < self.time else Fraction(0)


WHITE_STEPS = [2, 2, 1, 2, 2, 2, 1]


def white_key(position0, letter0, line):
    """The key `line` white keys above the key position0 of letter letter0 (0 = C)."""
    key, letter = position0, letter0
    for _ in range(line):
        key += WHITE_STEPS[letter]
        letter = (letter + 1) % 7
    return key


def read_general_midi(path):
    """Programs: list of (number, [names], transposition per name); kits: number -> position map."""
    lines = []
    with open(path, encoding="latin-1") as f:
        for raw in f:
            raw = raw.strip()
            m = re.match(r"(\d+)\s+(.*)", raw)
            if not m:
                continue
            number = int(m.group(1))
            entries = []
            for name, options in re.findall(r'"([^"]*)"([^,"]*)', m.group(2)):
                fields = options.split(":")
                transposition = 0
                kit = {}
                for field in fields:
                    if re.fullmatch(r"[+-]\d+", field):
                        transposition = int(field)
                if number >= 1000:
                    values = [int(v) for v in fields if v.isdigit()]
                    for i in range(0, len(values) - 1, 2):
                        kit[values[i] - 48] = values[i + 1] - 1
                entries.append((name.lower(), transposition, kit))
            lines.append((number, entries))
    return lines


def program_of(gm, name, staff_lines):
    """Program, transposition and kit map of an instrument name, as the writer's table finds it."""
    lower = name.lower()
    best = None
    for number, entries in gm:
        if number >= 1000 and number != 1000 + staff_lines:
            continue
        for entry, transposition, kit in entries:
            if entry and entry == lower:
                return number, transposition, kit
            if entry and re.search(r"(^|[^a-z])" + re.escape(entry), lower):
                if best is None or len(entry) > best[0]:
                    best = (len(entry), number, transposition, kit)
    if best:
        return best[1], best[2], best[3]
    return None


pages_pickup = [Fraction(0)]  # the short first bar of the piece being checked

DEFAULT_PERCUSSION = [0, 45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81,
                      83, 84, 86, 88, 89, 91, 93, 95, 96]


def staccato_cut(length, articulations):
    if "staccatissimo" in articulations:
        return length - int(length / 3.6)
    if "staccato" in articulations or "portato" in articulations:
        return length - int(length * 0.5)
    return 0


def expected_notes(notes, voices, marks, setups, gm_info, pages, shift):
    """Per staff: list of (on, key, off) as the writer plays the written order; graces apart."""
    ties = {(m["voice"], m["onset"], m["grace"]) for m in marks if m["kind"] == "tie"}
    articulation = {}
    for m in marks:
        if m["kind"] == "articulation" and m["detail"]:
            articulation.setdefault((m["voice"], m["onset"], m["grace"]), set()).add(m["detail"][0])
    by_voice = {}
    for n in notes:
        by_voice.setdefault(n["voice"], []).append(n)
    result, graces = {}, {}
    for voice, vnotes in by_voice.items():
        staff = voices[voice]
        setup = setups[staff]
        info = gm_info[staff]
        vnotes.sort(key=lambda n: (n["onset"], n["grace"]))
        used = set()
        for i, n in enumerate(vnotes):
            if n["id"] in used:
                continue
            if n["grace"] != 0:
                graces.setdefault(staff, []).append(n)
                continue
            if n["drum"]:
                line = pages.positions[n["id"]] + 16
                key = info["kit"].get(line, DEFAULT_PERCUSSION[line] if 0 < line < 32 else 0)
            elif pages.under_percussion_clef(n["id"], n["staff"]):
                # playback reads a percussion clef's code as that of the soprano clef (line 0: E2)
                key = white_key(40, 2, pages.positions[n["id"]] + 16) + info["transposition"]
            elif setup["tab"]:
                key = n["midi"]
            else:
                key = n["midi"] + info["transposition"]
            start = n["onset"]
            last = n
            # a tie joins the next note of the same pitch that starts where this one ends
            while (last["voice"], last["onset"], last["grace"]) in ties:
                following = [m for m in vnotes if m["id"] not in used and m["grace"] == 0 and m["midi"] == last["midi"]
                             and m["onset"] == last["onset"] + last["length"]]
                if not following:
                    break
                used.add(following[0]["id"])
                last = following[0]
            # a short first bar is played as a whole bar
            def ticks(t):
                return int((t + (shift if t >= pages_pickup[0] > 0 else 0)) * TICKS_PER_WHOLE)
            on = ticks(start)
            last_on = ticks(last["onset"])
            last_length = int(round(last["length"] * TICKS_PER_WHOLE))
            cut = staccato_cut(last_length, articulation.get((voice, last["onset"], last["grace"]), set()))
            result.setdefault(staff, []).append((on, key, last_on + last_length - cut))
    return result, graces


def actual_notes(track):
    notes, open_notes, tick = [], {}, 0
    for msg in track:
        tick += msg.time
        if msg.type == "note_on" and msg.velocity > 0:
            open_notes.setdefault((msg.channel, msg.note), []).append(len(notes))
            notes.append([tick, msg.note, None])
        elif msg.type in ("note_on", "note_off"):
            waiting = open_notes.get((msg.channel, msg.note))
            if waiting:
                notes[waiting.pop(0)][2] = tick
    return [tuple(n) for n in notes]


def match(expected, actual, grace_count, grace_onsets):
    """Pairs expected and actual notes; returns the unmatched of each."""
    remaining = sorted(actual)
    missing = []
    for on, key, off in sorted(expected):
        found = None
        for j, (aon, akey, aoff) in enumerate(remaining):
            # a note after grace notes gives them its first part
            late = 256 if on in grace_onsets else 0
            if akey == key and -TOLERANCE <= aon - on <= late + TOLERANCE and aoff is not None:
                if abs(aoff - off) <= TOLERANCE:
                    found = j
                    break
        if found is None:
            missing.append((on, key, off))
        else:
            remaining.pop(found)
    # the grace notes themselves sound as extra notes
    extra = remaining[grace_count:] if len(remaining) >= grace_count else []
    return missing, extra if len(remaining) > grace_count else []


def check_piece(out, pages, gm, piece):
    errors = 0
    folder = os.path.join(pages, piece)
    staves, voices, notes, rests, marks = read_events(os.path.join(folder, piece + ".events"))
    pages_info = Pages(folder, piece)
    pickup = pages_info.pickup(notes, rests)
    shift = (pages_info.time - pickup) if pickup > 0 else Fraction(0)
    pages_pickup[0] = pickup
    setups = {}
    with open(os.path.join(out, piece + ".staves"), encoding="utf-8") as f:
        for line in f:
            p = line.rstrip("\n").split("\t")
            setups[int(p[0])] = dict(lines=int(p[1]), tab=p[2] == "1", drum=p[3] == "1", name=p[4])
    staves_with_notes = sorted({voices[n["voice"]] for n in notes})
    gm_info, expected_channels = {}, {}
    next_channel = 1
    for staff in staves_with_notes:
        s = setups[staff]
        found = program_of(gm, s["name"], s["lines"]) if s["name"] else None
        program, transposition, kit = found if found else ((26 if s["lines"] != 4 else 33) if s["tab"] else 1, 0, {})
        percussion = s["lines"] <= 3 or program >= 1000
        if percussion and not s["tab"]:
            channel, program, transposition = 10, 1, 0
        else:
            if percussion:
                program = 26 if s["lines"] != 4 else 33
            channel = next_channel
            if next_channel < 16:
                next_channel += 1
                if next_channel == 10:
                    next_channel += 1
        gm_info[staff] = dict(program=program, transposition=transposition, kit=kit)
        expected_channels[staff] = (channel, program)
    expected, graces = expected_notes(notes, voices, marks, setups, gm_info, pages_info, shift)

    for order in ("written", "performed"):
        path = os.path.join(out, "%s-%s.mid" % (piece, order))
        try:
            midi = mido.MidiFile(path)
        except Exception as e:  # a file another reader cannot parse
            errors += fail("%s: mido cannot read it: %s" % (path, e))
            continue
        if midi.type != 1 or midi.ticks_per_beat != 256:
            errors += fail("%s: type %d, %d ticks per beat" % (path, midi.type, midi.ticks_per_beat))
        if len(midi.tracks) != 1 + len(staves_with_notes):
            errors += fail("%s: %d tracks for %d staves with notes" % (path, len(midi.tracks), len(staves_with_notes)))
            continue
        for index, staff in enumerate(staves_with_notes):
            track = midi.tracks[index + 1]
            names = [m.name for m in track if m.type == "track_name"]
            programs = [(m.channel + 1, m.program + 1) for m in track if m.type == "program_change"]
            # the name in the 8-bit code page: compare what any code page spells alike
            want_name = re.match(r"[ -~]*", setups[staff]["name"]).group(0)
            if not names or not names[0].startswith(want_name):
                errors += fail("%s staff %d: track name %r, wanted %r" % (path, staff, names, want_name))
            if not programs or programs[0] != expected_channels[staff]:
                errors += fail("%s staff %d: channel and program %r, wanted %r" %
                               (path, staff, programs[:1], expected_channels[staff]))
            got = actual_notes(track)
            staff_graces = graces.get(staff, [])
            grace_onsets = {int((g["onset"] + (shift if g["onset"] >= pickup > 0 else 0)) * TICKS_PER_WHOLE)
                            for g in staff_graces}
            if order == "written":
                missing, extra = match(expected.get(staff, []), got, len(staff_graces), grace_onsets)
                if missing or extra:
                    errors += fail("%s staff %d: %d notes missing, %d extra; first missing %s, first extra %s" %
                                   (path, staff, len(missing), len(extra), missing[:3], extra[:3]))
                else:
                    print("ok %s staff %d: %d notes" % (path, staff, len(got)))
            elif piece in PERFORMED_BARS:
                errors += check_performance(path, staff, PERFORMED_BARS[piece], expected.get(staff, []), got,
                                            staff_graces, bar_length_of(piece))
    return errors


def bar_length_of(piece):
    return {"05-piano-minuet": Fraction(3, 4), "11-figures": Fraction(1)}[piece]


def check_performance(path, staff, bars, expected, got, staff_graces, bar_length):
    """The keys of each played bar, in order, are those of the written bar."""
    bar_ticks = int(bar_length * TICKS_PER_WHOLE)
    grace_bars = {int(g["onset"] // bar_length) + 1 for g in staff_graces}
    written = {}
    for on, key, off in expected:
        written.setdefault(on // bar_ticks + 1, []).append(key)
    played = {}
    for on, key, off in got:
        played.setdefault(on // bar_ticks, []).append(key)
    errors = 0
    for position, bar in enumerate(bars):
        want = sorted(written.get(bar, []))
        have = sorted(played.get(position, []))
        if bar in grace_bars:
            have = [k for k in have if k in want] if len(have) > len(want) else have
        if want != have:
            errors += fail("%s staff %d: played bar %d should be written bar %d: keys %s, wanted %s" %
                           (path, staff, position + 1, bar, have, want))
            break
    extra = [p for p in played if p >= len(bars)]
    if extra:
        errors += fail("%s staff %d: %d bars played, wanted %d" % (path, staff, max(played) + 1, len(bars)))
    if not errors:
        print("ok %s staff %d: %d bars in performance order" % (path, staff, len(bars)))
    return errors


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    out, pages, gm_path = sys.argv[1:4]
    gm = read_general_midi(gm_path)
    pieces = sorted(d for d in os.listdir(pages) if os.path.isdir(os.path.join(pages, d)))
    errors = 0
    for piece in pieces:
        errors += check_piece(out, pages, gm, piece)
    print("%d pieces, %d failures" % (len(pieces), errors))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
