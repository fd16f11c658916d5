#!/usr/bin/env python3
# Makes the toolbar's colour icons ('cicn', 16 x 16 PNG): simple symbolic shapes drawn at 64 x 64
# with ImageMagick and reduced, in the flat style of a Linux desktop.
# Usage: make_toolbar_icons.py RESOURCES_FOLDER
import os, subprocess, sys

out = os.path.join(sys.argv[1], 'cicn')
os.makedirs(out, exist_ok=True)
INK, BLUE, RED, GREEN, ORANGE, PAPER = '#3d3d3d', '#3465a4', '#cc0000', '#4e9a06', '#f57900', '#ffffff'

def draw(n, *cmds):
    args = ['convert', '-size', '64x64', 'xc:none', '-strokewidth', '5']
    for c in cmds:
        args += c
    args += ['-resize', '16x16', '-strip', 'PNG32:' + os.path.join(out, '%d.png' % n)]
    subprocess.run(args, check=True)

def fill(colour, prim, stroke='none', width=5):
    return ['-fill', colour, '-stroke', stroke, '-strokewidth', str(width), '-draw', prim]

def line(colour, prim, width=6):
    return ['-fill', 'none', '-stroke', colour, '-strokewidth', str(width), '-draw', prim]

page = fill(PAPER, 'polygon 12,4 42,4 54,16 54,60 12,60', INK, 4)
staff = [line(INK, 'line 18,%d 48,%d' % (y, y), 3) for y in (22, 30, 38, 46, 54)]
cross = [line(RED, 'line 30,30 58,58', 8), line(RED, 'line 58,30 30,58', 8)]
disk = [fill(BLUE, 'roundrectangle 6,6 58,58 6,6'), fill(PAPER, 'rectangle 16,8 48,26'),
        fill('#d3d7cf', 'rectangle 18,38 46,58')]

def magnifier(extra=()):
    return [line(INK, 'circle 26,26 26,8', 7), line(INK, 'line 39,39 58,58', 10),
            fill(PAPER, 'circle 26,26 26,11')] + list(extra)

draw(153, fill(INK, 'polygon 6,32 32,8 32,22 58,22 58,42 32,42 32,56'))          # left
draw(154, fill(INK, 'polygon 58,32 32,8 32,22 6,22 6,42 32,42 32,56'))           # right
draw(353, *disk)                                                                  # save
draw(156, *disk, fill(BLUE, 'circle 48,48 48,36', PAPER, 4))                      # save for Quenzel
draw(160, *disk, fill(ORANGE, 'circle 48,48 48,36', PAPER, 4))                    # save for Brisko
draw(147, *magnifier())                                                           # zoom
draw(148, *magnifier([line(BLUE, 'rectangle 17,17 35,35', 4)]))                   # zoom to screen
draw(149, *magnifier([line(BLUE, 'line 16,26 36,26', 6)]))                        # 50%
draw(150, *magnifier([line(BLUE, 'line 26,15 26,37', 6)]))                        # 100%
draw(161, *magnifier([line(BLUE, 'line 16,26 36,26', 6), line(BLUE, 'line 26,16 26,36', 6)]))  # 200%
draw(157, page, *cross)                                                           # delete page
draw(158, page, *staff, *cross)                                                   # delete score
draw(356, page, fill(GREEN, 'polygon 24,22 24,54 50,38'))                         # read
draw(155, page, line(BLUE, 'arc 16,16 50,50 200,340', 6), fill(BLUE, 'polygon 44,16 56,26 42,32'))  # upside down
draw(413, page, line(BLUE, 'arc 16,16 50,50 180,300', 6), fill(BLUE, 'polygon 10,28 22,28 16,40'))  # on side (anticlockwise)
draw(1247, page, line(BLUE, 'arc 16,16 50,50 240,360', 6), fill(BLUE, 'polygon 42,28 54,28 48,40'))  # on side clockwise
draw(1248, *[line(INK, 'line 4,%d 60,%d' % (y, y), 3) for y in (12, 20, 28, 36, 44)],
     line(BLUE, 'circle 38,38 38,24', 6), line(BLUE, 'line 48,48 60,60', 8))    # find staves
draw(357, fill('#d3d7cf', 'roundrectangle 4,24 60,52 6,6', INK, 4), fill(BLUE, 'rectangle 10,32 54,36'),
     fill(GREEN, 'circle 52,45 52,42'))                                           # scan
draw(358, *[line(INK, 'line 20,%d 58,%d' % (y, y), 5) for y in (14, 26, 38, 50)],
     *[fill(BLUE, 'rectangle 6,%d 12,%d' % (y - 3, y + 3)) for y in (14, 26, 38, 50)])  # list
draw(359, page, *staff, fill(INK, 'ellipse 28,46 6,4 0,360'), line(INK, 'line 33,46 33,22', 3))  # score
draw(146, fill(INK, 'polygon 14,24 50,24 32,44'))                                 # menu arrow
draw(159, fill(BLUE, 'circle 32,32 32,4'), fill(PAPER, 'circle 32,18 32,13'), fill(PAPER, 'rectangle 27,26 37,50'))  # about
draw(424, fill(GREEN, 'polygon 14,8 14,56 56,32'))                                # play
draw(425, fill(RED, 'rectangle 12,12 52,52'))                                     # stop
draw(2100, fill(INK, 'rectangle 14,10 26,54'), fill(INK, 'rectangle 38,10 50,54'))  # pause
draw(3003, fill(GREEN, 'polygon 4,10 4,54 32,32'), fill(INK, 'rectangle 38,10 46,54'), fill(INK, 'rectangle 52,10 60,54'))  # play/pause
draw(752, fill('#c4a000', 'polygon 4,14 24,14 30,20 60,20 60,56 4,56', INK, 3),
     fill('#fce94f', 'polygon 4,56 12,28 62,28 54,56', INK, 3))                   # open
draw(1217, page, fill(RED, 'rectangle 12,34 54,50'), ['-fill', PAPER, '-stroke', 'none', '-pointsize', '15',
     '-font', 'DejaVu-Sans-Bold', '-draw', "text 15,48 'PDF'"])                   # open PDF
draw(753, fill('#d3d7cf', 'roundrectangle 4,22 60,48 4,4', INK, 3), fill(PAPER, 'rectangle 16,6 48,22', INK, 3),
     fill(PAPER, 'rectangle 16,40 48,60', INK, 3), fill(GREEN, 'circle 52,30 52,27'))  # print
draw(754, fill(INK, 'ellipse 16,48 9,7 0,360'), line(INK, 'line 24,48 24,10', 4),
     fill(BLUE, 'polygon 46,4 36,18 56,18'), fill(BLUE, 'polygon 46,60 36,46 56,46'), line(BLUE, 'line 46,16 46,48', 5))  # transpose
draw(1257, fill(PAPER, 'polygon 4,4 30,4 30,60 4,60', INK, 4), fill(PAPER, 'polygon 34,12 60,12 60,60 34,60', INK, 4),
     *[line(INK, 'line 8,%d 26,%d' % (y, y), 3) for y in (16, 24, 32)],
     *[line(BLUE, 'line 38,%d 56,%d' % (y, y), 3) for y in (26, 34)])            # extract parts
draw(1196, fill(INK, 'ellipse 18,48 10,8 0,360'), line(INK, 'line 27,48 27,8', 5), line(INK, 'line 27,8 42,18', 5),
     line(GREEN, 'arc 36,28 56,56 -60,60', 4), line(GREEN, 'arc 30,20 64,64 -60,60', 4))  # perform
draw(165, fill(INK, 'circle 32,32 32,8'), *[line(INK, 'line %d,%d %d,%d' % (32 + 26 * dx, 32 + 26 * dy, 32 - 26 * dx, 32 - 26 * dy), 9)
     for dx, dy in ((1, 0), (0, 1), (0.7, 0.7), (0.7, -0.7))], fill(PAPER, 'circle 32,32 32,24'))  # preferences
draw(166, fill(BLUE, 'circle 32,32 32,4'), ['-fill', PAPER, '-stroke', 'none', '-pointsize', '44',
     '-font', 'DejaVu-Sans-Bold', '-draw', "text 19,49 '?'"])                     # help
draw(167, fill('#729fcf', 'circle 32,32 32,4', INK, 3), line(INK, 'ellipse 32,32 12,28 0,360', 3),
     line(INK, 'line 4,32 60,32', 3), line(INK, 'line 32,4 32,60', 3))            # web
