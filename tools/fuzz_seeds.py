#!/usr/bin/python3
"""Writes the hand-made starting inputs of three fuzz targets into tests/data/fuzz/TARGET/ (the
other targets start from files the program itself reads or writes; tests/fuzz/seeds.txt names
all of them). The same run writes the same bytes.

  apple_event_wire  whole messages as the Apple-event transport sends them: an 'odoc' with two
                    files, a 'quit', a scanning-helper 'ACQU' with a record and integers (the
                    framing big-endian, plain data such as codes and integers in the machine's
                    own order, as the sender keeps it)
  stave_sidecar     ".stv" files: the eight staves of the piano minuet's 300-dpi page (from its ground
                    truth, the piano pairs joined), and one six-line tablature stave
  page_decompress   the stored-page stream (value, count pairs; count 0: value bytes copied), each
                    after the two little-endian bytes of the output capacity the target gives it

usage: tools/fuzz_seeds.py [SOURCE-FOLDER]
"""
import os
import struct
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
out = os.path.join(root, "tests", "data", "fuzz")


def write(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- Apple-event messages ----

def code(text):
    return text.encode("latin-1")


def native_code(text):
    """A four-character code as data: in the machine's own order, as the sender stores it."""
    return struct.pack("<I", struct.unpack(">I", code(text))[0])


def plain(kind, data):
    return code(kind) + bytes([0]) + struct.pack(">I", len(data)) + data


def listing(nodes):
    return code("list") + bytes([1]) + struct.pack(">I", len(nodes)) + b"".join(nodes)


def keyed(items):
    return struct.pack(">I", len(items)) + b"".join(code(k) + n for k, n in items)


def record(items):
    return code("reco") + bytes([2]) + keyed(items)


def event(cls, eid, params, extra_attributes=()):
    attributes = [("evcl", plain("type", native_code(cls))), ("evid", plain("type", native_code(eid)))] + list(extra_attributes)
    return code("aevt") + bytes([3]) + keyed(attributes) + keyed(params)


def message(sender, node):
    body = struct.pack(">I", sender) + node
    return code("KAE1") + struct.pack(">I", len(body)) + body


write("apple_event_wire", "odoc.bin", message(0, event("aevt", "odoc", [
    ("----", listing([plain("fss ", b"/home/anna/scores/minuet.tif"),
                      plain("fss ", "/home/anna/scores/Lied \u00fcber.pdf".encode("utf-8"))]))])))
write("apple_event_wire", "quit.bin", message(struct.unpack(">I", code("KNTL"))[0], event("aevt", "quit", [])))
write("apple_event_wire", "acquire.bin", message(struct.unpack(">I", code("LUMV"))[0], event("LUMV", "ACQU", [
    ("prms", record([("resl", plain("long", struct.pack("<i", 300))),
                     ("mode", plain("shor", struct.pack("<h", 1))),
                     ("name", plain("TEXT", b"Lumvane"))])),
    ("pags", plain("long", struct.pack("<i", 2)))], [("subj", plain("null", b""))])))

# ---- stave sidecars ----


def sidecar(staves):
    data = struct.pack("<i", len(staves))
    for lines, joined, left, top, width, height in staves:
        data += struct.pack("<6i", lines, joined, left, top, width, height)
    return data


def truth_staves(path):
    staves = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if words and words[0] == "stave":
                staves.append({"system": int(words[1]), "index": int(words[2]), "lines": []})
            elif words and words[0] == "line" and staves:
                staves[-1]["lines"].append([float(w) for w in words[1:5]])
    result = []
    for s in staves:
        xs = [p for l in s["lines"] for p in (l[0], l[2])]
        ys = [p for l in s["lines"] for p in (l[1], l[3])]
        # A stave joined to the next is the upper of a brace's pair on the same system.
        joined = int(any(t["system"] == s["system"] and t["index"] == s["index"] + 1 for t in staves))
        result.append((len(s["lines"]), joined, round(min(xs)), round(min(ys)), round(max(xs) - min(xs)),
                       round(max(ys) - min(ys))))
    return result


minuet = os.path.join(root, "tests", "data", "pages", "05-piano-minuet", "05-piano-minuet-p1-300-clean.txt")
write("stave_sidecar", "minuet-300.tif.stv", sidecar(truth_staves(minuet)))
write("stave_sidecar", "tablature.tif.stv", sidecar([(6, 0, 120, 400, 2200, 90)]))

# ---- the stored-page stream ----


def compress(data):
    """Runs of four or more as (value, count) pairs, anything else copied in blocks of at most 255."""
    pairs = bytearray()
    verbatim = bytearray()

    def flush():
        while verbatim:
            block = verbatim[:255]
            del verbatim[:255]
            pairs.extend([len(block), 0])
            pairs.extend(block)

    i = 0
    while i < len(data):
        j = i
        while j < len(data) and data[j] == data[i] and j - i < 255:
            j += 1
        if j - i >= 4:
            flush()
            pairs.extend([data[i], j - i])
        else:
            verbatim.extend(data[i:j])
        i = j
    flush()
    return bytes(pairs)


def page_rows(width_bytes, rows):
    data = bytearray()
    for r in range(rows):
        if r % 12 == 5:
            data.extend([0xFF] * width_bytes)                         # a stave line across the page
        else:
            data.extend((0x18 if (r + c) % 9 == 0 else 0) for c in range(width_bytes))  # sparse ink
    return bytes(data)


for name, raw in (("rows.bin", page_rows(40, 48)), ("text.bin", b"Kantelo page store " * 6 + bytes(range(64)))):
    packed = compress(raw)
    write("page_decompress", name, struct.pack("<H", len(raw)) + packed)
