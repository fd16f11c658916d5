#!/usr/bin/env python3
# Makes the note-entry keypad pictures of both keypad styles: key caps (up, up dark, down and
# down in each voice's colour) in the plain, wide and tall sizes, the five page tabs in their
# three states, the four voice buttons and the all-voices button off and on, and the layout
# toggle. Plain drawings in the style of the toolbar button frames: one-pixel borders, flat light
# fills, magenta (255, 0, 255) where nothing is to be drawn. Labels use a small built-in pixel
# font, so the output depends on nothing installed.
# Usage: make_keypad_pictures.py RESOURCES_FOLDER
import os, struct, sys, zlib

out = sys.argv[1]
MAG = (255, 0, 255)


def png(n, img):
    h, w = len(img), len(img[0])
    raw = b''.join(b'\0' + b''.join(bytes(p + (255,)) for p in row) for row in img)

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)

    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    path = os.path.join(out, 'PICT', '%d.png' % n)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


# 3 x 5 digits and the letters of "ALL".
GLYPHS = {
    '1': ['010', '110', '010', '010', '111'],
    '2': ['111', '001', '111', '100', '111'],
    '3': ['111', '001', '011', '001', '111'],
    '4': ['101', '101', '111', '001', '001'],
    '5': ['111', '100', '111', '001', '111'],
    'A': ['010', '101', '111', '101', '101'],
    'L': ['100', '100', '100', '100', '111'],
}


def blank(w, h, colour=MAG):
    return [[colour] * w for _ in range(h)]


def label(img, text, colour, scale=1, dy=0):
    w, h = len(img[0]), len(img)
    tw = (len(text) * 4 - 1) * scale
    x0, y0 = (w - tw) // 2, (h - 5 * scale) // 2 + dy
    for i, ch in enumerate(text):
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, bit in enumerate(row):
                if bit == '1':
                    for sy in range(scale):
                        for sx in range(scale):
                            img[y0 + gy * scale + sy][x0 + (i * 4 + gx) * scale + sx] = colour


def panel(w, h, border, fill, light=None, dark=None, rounded=False):
    # A framed field; `light` and `dark` give a one-pixel bevel inside the border.
    img = blank(w, h, fill)
    for x in range(w):
        img[0][x] = img[h - 1][x] = border
    for y in range(h):
        img[y][0] = img[y][w - 1] = border
    if light:
        for x in range(1, w - 1):
            img[1][x] = light
        for y in range(1, h - 1):
            img[y][1] = light
    if dark:
        for x in range(1, w - 1):
            img[h - 2][x] = dark
        for y in range(1, h - 1):
            img[y][w - 2] = dark
    if rounded:
        for (x, y) in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
            img[y][x] = MAG
    return img


# The two styles: the default keypad in light greys, the alternate one in cooler blue-greys with
# rounded corners.
STYLES = {
    'default': dict(border=(150, 150, 150), up=(248, 248, 248), up_dark=(222, 222, 222), down=(206, 206, 206),
                    light=(255, 255, 255), dark=(190, 190, 190), text=(40, 40, 40), rounded=False),
    'alternate': dict(border=(96, 108, 128), up=(236, 240, 246), up_dark=(208, 214, 226), down=(178, 188, 206),
                      light=(250, 252, 255), dark=(150, 160, 180), text=(30, 36, 56), rounded=True),
}
VOICES = [(60, 110, 255), (34, 153, 34), (255, 153, 0), (160, 40, 160)]


def tint(colour, towards, amount):
    return tuple(c + (t - c) * amount // 100 for c, t in zip(colour, towards))


def cap(style, kind, w, h, voice=None):
    s = STYLES[style]
    if kind == 'up':
        return panel(w, h, s['border'], s['up'], s['light'], s['dark'], s['rounded'])
    if kind == 'up_dark':
        return panel(w, h, s['border'], s['up_dark'], s['light'], s['dark'], s['rounded'])
    fill = s['down'] if voice is None else tint(VOICES[voice], (255, 255, 255), 55)
    # Pressed: the bevel turned round.
    return panel(w, h, s['border'], fill, s['dark'], None, s['rounded'])


def tab(style, state, number, w, h):
    s = STYLES[style]
    fill = {'grey': s['up_dark'], 'light': s['up'], 'on': s['light']}[state]
    img = panel(w, h, s['border'], fill, None, None, s['rounded'])
    if state == 'on':  # the chosen tab opens onto the keypad below it
        for x in range(1, w - 1):
            img[h - 1][x] = fill
    colour = s['text'] if state != 'grey' else tint(s['text'], fill, 50)
    label(img, str(number), colour, 2 if h >= 24 else 1)
    return img


def voice_button(style, voice, on, w, h):
    s = STYLES[style]
    colour = VOICES[voice] if voice is not None else s['text']
    fill = tint(colour, (255, 255, 255), 30) if on else s['up']
    img = panel(w, h, s['border'], fill, None if on else s['light'], None if on else s['dark'], s['rounded'])
    text = 'ALL' if voice is None else str(voice + 1)
    label(img, text, (255, 255, 255) if on else colour, 2 if (h >= 24 and voice is not None) else 1)
    return img


def layout_toggle(style):
    s = STYLES[style]
    img = panel(9, 9, s['border'], s['up'], None, None, False)
    for i in range(2, 7):  # two small key rows
        img[3][i] = img[5][i] = s['text']
    return img


def build(style, ids, cells):
    caps = [
        ('Numpad_Dn', 'down', None), ('Numpad_Dn_Voice1', 'down', 0), ('Numpad_Dn_Voice2', 'down', 1),
        ('Numpad_Dn_Voice3', 'down', 2), ('Numpad_Dn_Voice4', 'down', 3), ('Numpad_Up', 'up', None),
        ('Numpad_Up_Dark', 'up_dark', None),
        ('NumpadHz_Dn', 'down', None), ('NumpadHz_Dn_Voice1', 'down', 0), ('NumpadHz_Dn_Voice2', 'down', 1),
        ('NumpadHz_Dn_Voice3', 'down', 2), ('NumpadHz_Dn_Voice4', 'down', 3), ('NumpadHz_Up', 'up', None),
        ('NumpadVt_Dn_Voice1', 'down', 0), ('NumpadVt_Dn_Voice2', 'down', 1), ('NumpadVt_Dn_Voice3', 'down', 2),
        ('NumpadVt_Dn_Voice4', 'down', 3), ('NumpadVt_Up', 'up', None),
    ]
    for name, kind, voice in caps:
        size = (56, 28) if name.startswith('NumpadHz') else (28, 56) if name.startswith('NumpadVt') else (28, 28)
        png(ids[name], cap(style, kind, size[0], size[1], voice))
    for t in range(1, 6):
        for state in ('grey', 'light', 'on'):
            name = 'Tab%d_%s' % (t, state.capitalize())
            png(ids[name], tab(style, state, t, *cells['tab']))
    for v in range(4):
        for on in (False, True):
            name = 'Voice%d_%s' % (v + 1, 'On' if on else 'Off')
            png(ids[name], voice_button(style, v, on, *cells['voice%d' % (v + 1)]))
    for on in (False, True):
        png(ids['AllVoices_' + ('On' if on else 'Off')], voice_button(style, None, on, *cells['all']))
    png(ids['KeypadLayoutToggle'], layout_toggle(style))


def numbered(pairs):
    ids = {}
    for names, numbers in pairs:
        for name, n in zip(names.split(), numbers):
            ids[name] = n
    return ids


TABS = ' '.join('Tab%d_Grey Tab%d_Light Tab%d_On' % (t, t, t) for t in range(1, 6))
VOICE_NAMES = 'Voice1_Off Voice1_On Voice2_Off Voice2_On'
DEFAULT_IDS = numbered([
    ('Numpad_Dn Numpad_Dn_Voice1 Numpad_Dn_Voice2', (161, 162, 163)),
    ('Numpad_Dn_Voice3 Numpad_Dn_Voice4', (265, 266)),
    ('Numpad_Up Numpad_Up_Dark', (164, 165)),
    ('NumpadHz_Dn NumpadHz_Dn_Voice1 NumpadHz_Dn_Voice2', (166, 167, 168)),
    ('NumpadHz_Dn_Voice3 NumpadHz_Dn_Voice4', (263, 264)),
    ('NumpadHz_Up', (169,)),
    ('NumpadVt_Dn_Voice1 NumpadVt_Dn_Voice2', (171, 172)),
    ('NumpadVt_Dn_Voice3 NumpadVt_Dn_Voice4', (267, 268)),
    ('NumpadVt_Up', (173,)),
    (TABS, range(174, 189)),
    (VOICE_NAMES, (189, 190, 191, 192)),
    ('Voice3_Off Voice3_On Voice4_Off Voice4_On', (269, 270, 271, 272)),
    ('AllVoices_Off AllVoices_On', (193, 194)),
    ('KeypadLayoutToggle', (283,)),
])
ALTERNATE_IDS = numbered([
    ('Numpad_Dn Numpad_Dn_Voice1 Numpad_Dn_Voice2', (216, 217, 218)),
    ('Numpad_Dn_Voice3 Numpad_Dn_Voice4', (277, 278)),
    ('Numpad_Up Numpad_Up_Dark', (219, 220)),
    ('NumpadHz_Dn NumpadHz_Dn_Voice1 NumpadHz_Dn_Voice2', (221, 222, 223)),
    ('NumpadHz_Dn_Voice3 NumpadHz_Dn_Voice4', (279, 280)),
    ('NumpadHz_Up', (224,)),
    ('NumpadVt_Dn_Voice1 NumpadVt_Dn_Voice2', (226, 227)),
    ('NumpadVt_Dn_Voice3 NumpadVt_Dn_Voice4', (281, 282)),
    ('NumpadVt_Up', (228,)),
    (TABS, range(229, 244)),
    (VOICE_NAMES, (244, 245, 246, 247)),
    ('Voice3_Off Voice3_On Voice4_Off Voice4_On', (273, 274, 275, 276)),
    ('AllVoices_Off AllVoices_On', (248, 249)),
    ('KeypadLayoutToggle', (284,)),
])

build('default', DEFAULT_IDS, {'tab': (20, 18), 'voice1': (20, 18), 'voice2': (20, 18), 'voice3': (20, 18),
                               'voice4': (20, 18), 'all': (20, 18)})
build('alternate', ALTERNATE_IDS, {'tab': (22, 25), 'voice1': (22, 24), 'voice2': (20, 24), 'voice3': (20, 24),
                                   'voice4': (20, 24), 'all': (28, 24)})
