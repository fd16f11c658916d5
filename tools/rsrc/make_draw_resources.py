#!/usr/bin/env python3
# Makes the drawing resources of the program: colour tables 128 and 129, colour cursors 128-144,
# the toolbar button frame strips and their masks, the loading-screen and about pictures.
# Usage: make_draw_resources.py RESOURCES_FOLDER
import math, os, struct, subprocess, sys, zlib

out = sys.argv[1]

def png(path, w, h, px, text=None):
    raw = b''.join(b'\0' + b''.join(bytes(px[y][x]) for x in range(w)) for y in range(h))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    for k, v in (text or {}).items():
        data += chunk(b'tEXt', k.encode() + b'\0' + v.encode())
    data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)

# ---- colour tables: 256 entries, white to black; the program fills in its own colours.
os.makedirs(os.path.join(out, 'clut'), exist_ok=True)
for n in (128, 129):
    with open(os.path.join(out, 'clut', str(n)), 'w') as f:
        f.write('# colour table %d: 256 entries "red green blue" (0-65535); the program sets its own colours\n' % n)
        for i in range(256):
            v = (255 - i) * 257
            f.write('%d %d %d\n' % (v, v, v))

# ---- cursors: black shapes with a white outline on a transparent 16 x 16 field.
def cursor(n, pixels, hot):
    black = set(p for p in pixels if 0 <= p[0] < 16 and 0 <= p[1] < 16)
    img = [[(0, 0, 0, 0)] * 16 for _ in range(16)]
    for (x, y) in black:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if 0 <= x + dx < 16 and 0 <= y + dy < 16 and (x + dx, y + dy) not in black:
                    img[y + dy][x + dx] = (255, 255, 255, 255)
    for (x, y) in black:
        img[y][x] = (0, 0, 0, 255)
    png(os.path.join(out, 'crsr', '%d.png' % n), 16, 16, img, {'hotspot': '%d,%d' % hot})

def line(x0, y0, x1, y1):
    pts, n = [], max(abs(x1 - x0), abs(y1 - y0))
    for i in range(n + 1):
        t = i / n if n else 0
        pts.append((round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t)))
    return pts

def head(x, y, dx, dy, size=3):
    # An arrow head at (x, y) pointing along (dx, dy).
    pts = []
    for i in range(size + 1):
        for j in range(-i, i + 1):
            if dx:
                pts.append((x - dx * i, y + j))
            else:
                pts.append((x + j, y - dy * i))
    return pts

def diag_head(x, y, sx, sy, size=4):
    pts = []
    for i in range(size):
        pts += [(x - sx * i, y), (x, y - sy * i)]
    return pts

harrow = line(2, 7, 13, 7) + head(1, 7, -1, 0) + head(14, 7, 1, 0)
varrow = line(7, 2, 7, 13) + head(7, 1, 0, -1) + head(7, 14, 0, 1)
cross = line(7, 0, 7, 5) + line(7, 9, 7, 15) + line(0, 7, 5, 7) + line(9, 7, 15, 7)
arrow = [(0, y) for y in range(12)] + [(x, x) for x in range(8)] + line(0, 11, 3, 8) + line(3, 8, 7, 8)
arrow_fill = [(x, y) for y in range(12) for x in range(y) if x < 7 and not (y > 8 and x > 11 - y)]
ring = [(round(7.5 + 5 * math.cos(a / 20 * 2 * math.pi)), round(7.5 + 5 * math.sin(a / 20 * 2 * math.pi)))
        for a in range(3, 20)]
hand = ([(x, y) for x in range(6, 9) for y in range(0, 8)] + [(x, y) for x in range(3, 13) for y in range(7, 14)] +
        [(x, 14) for x in range(4, 12)])
fist = [(x, y) for x in range(3, 13) for y in range(5, 14) if not (y == 5 and x in (3, 12))]

cursor(128, harrow + line(7, 3, 7, 11) + line(8, 3, 8, 11), (7, 7))   # dbladjusth
cursor(129, varrow + line(3, 7, 11, 7) + line(3, 8, 11, 8), (7, 7))   # dbladjustv
cursor(130, cross, (7, 7))                                            # cross
cursor(140, cross + [(7, 7)], (7, 7))                                 # cross, alternate keypad style
cursor(131, hand, (7, 0))                                             # hand
cursor(132, ring + head(12, 5, 0, -1, 2), (7, 7))                     # rotate
cursor(133, harrow + varrow, (7, 7))                                  # adjusthv
cursor(134, varrow, (7, 7))                                           # adjustv
cursor(135, harrow, (7, 7))                                           # adjusth
cursor(136, line(2, 2, 13, 13) + diag_head(1, 1, -1, -1) + diag_head(14, 14, 1, 1), (7, 7))  # adjustd1
cursor(137, line(13, 2, 2, 13) + diag_head(14, 1, 1, -1) + diag_head(1, 14, -1, 1), (7, 7))  # adjustd2
cursor(138, arrow + arrow_fill + [(x, 14) for x in range(9, 15, 2)] + [(14, y) for y in range(9, 15, 2)], (0, 0))  # select
cursor(139, fist, (7, 7))                                             # handgrab
for k, n in enumerate((141, 142, 143, 144)):                          # adjust 1-4: arrow and k + 1 dots
    cursor(n, arrow + arrow_fill + [(9 + 2 * i, 14) for i in range(k + 1)], (0, 0))

# ---- toolbar button frames: plain (hover) and inset (pressed) strips, 22 high; magenta is
# transparent. Both keypad styles use the same look.
MAG = (255, 0, 255, 255)
BORDER, FILL = (176, 176, 176, 255), (248, 248, 248, 255)
BORDER_IN, FILL_IN = (150, 150, 150, 255), (218, 218, 218, 255)

def strip(kind, border, fill):
    if kind == 'left':
        cols = [[MAG] + [border] * 20 + [MAG], [border] + [fill] * 20 + [border]]
    elif kind == 'right':
        cols = [[border] + [fill] * 20 + [border], [MAG] + [border] * 20 + [MAG]]
    elif kind == 'middle':
        cols = [[border] + [fill] * 20 + [border]]
    else:  # midleft, midright: the divider between grouped buttons
        cols = [[border] * 22]
    w = len(cols)
    return w, [[cols[x][y] for x in range(w)] for y in range(22)]

def mask(kind):
    w, img = strip(kind, (0, 0, 0, 255), (0, 0, 0, 255))
    return w, [[(255, 255, 255, 255) if p == MAG else p for p in row] for row in img]

kinds = ['left', 'right', 'middle', 'midleft', 'midright']
for base_plain, base_in in ((196, 201), (251, 256)):
    for i, k in enumerate(kinds):
        w, img = strip(k, BORDER, FILL)
        png(os.path.join(out, 'PICT', '%d.png' % (base_plain + i)), w, 22, img)
        w, img = strip(k, BORDER_IN, FILL_IN)
        png(os.path.join(out, 'PICT', '%d.png' % (base_in + i)), w, 22, img)
for i, k in enumerate(kinds):
    w, img = mask(k)
    png(os.path.join(out, 'PICT', '%d.png' % (206 + i)), w, 22, img)
    png(os.path.join(out, 'PICT', '%d.png' % (211 + i)), w, 22, img)

# ---- loading screen (128) and about picture (158): the name over a stave.
def title_picture(n, w, h, subtitle):
    path = os.path.join(out, 'PICT', '%d.png' % n)
    draw = ['-fill', '#303030']
    top = h // 2 + 18
    for i in range(5):
        y = top + i * 7
        draw += ['-draw', 'line 40,%d %d,%d' % (y, w - 40, y)]
    subprocess.run(['convert', '-size', '%dx%d' % (w, h), 'xc:#f6f5f4', '-fill', '#d0d0d0', '-draw',
                    'rectangle 0,%d %d,%d' % (h - 1, w - 1, h - 1)] + draw +
                   ['-font', 'DejaVu-Sans-Bold', '-pointsize', '40', '-fill', '#202020', '-gravity', 'north',
                    '-annotate', '+0+30', 'Kantelo', '-font', 'DejaVu-Sans', '-pointsize', '14', '-fill', '#505050',
                    '-annotate', '+0+%d' % (h - 34), subtitle, '-strip', 'PNG24:' + path], check=True)

title_picture(128, 420, 240, 'Reading sheet music')
title_picture(158, 360, 220, 'Sheet music into scores')
