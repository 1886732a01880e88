#!/usr/bin/env python3
"""Draws the program's bitmaps (24-bit BMP, lime green 00FF00 as the transparent colour).

Run once from this folder after changing a picture; the .bmp files are kept in the tree.
Every picture is drawn twice: NAME.bmp at its designed size and NAME@2x.bmp at twice the
size for screens with a scale factor of 2 (curves drawn anew, not the pixels doubled).
"""
import struct

LIME = (0, 255, 0)
S = 1  # pixels per designed pixel


def write_bmp(path, pixels):
    height = len(pixels)
    width = len(pixels[0])
    row_size = (width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (row_size - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def canvas(w, h):
    return [[LIME] * (w * S) for _ in range(h * S)]


def ellipse(img, ox, cx, cy, rx, ry, fill, outline=None):
    for y in range(len(img)):
        for x in range(16 * S if ox is not None else len(img[0])):
            dx = ((x + 0.5) / S - cx) / rx
            dy = ((y + 0.5) / S - cy) / ry
            d = dx * dx + dy * dy
            if d <= 1.0:
                edge = outline is not None and d > 0.62
                img[y][(ox or 0) * S + x] = outline if edge else fill


def put(img, ox, points, colour):
    """Designed pixels: an S-by-S block each."""
    for x, y in points:
        for j in range(S):
            for i in range(S):
                img[y * S + j][(ox + x) * S + i] = colour


def bubble(img, ox, fill, outline):
    """A speech bubble: the program's own sign."""
    ellipse(img, ox, 8, 7, 7.6, 5.8, fill, outline)
    tail = [(3, 11), (4, 11), (5, 11), (2, 12), (3, 12), (4, 12), (2, 13), (3, 13), (1, 14)]
    put(img, ox, tail, outline)
    put(img, ox, [(4, 11), (3, 12)], fill)
    dots = [(5, 7), (8, 7), (11, 7)]
    put(img, ox, dots, outline)


def person(img, ox, skin, body, outline, size=16):
    s = size / 16.0
    ellipse(img, ox, 8 * s, 4.5 * s, 3.2 * s, 3.2 * s, skin, outline)
    for y in range(len(img)):
        for x in range(size * S):
            dx = ((x + 0.5) / S - 8 * s) / (6.0 * s)
            dy = ((y + 0.5) / S - 15.5 * s) / (7.0 * s)
            if dx * dx + dy * dy <= 1.0 and (y + 0.5) / S > 8.5 * s:
                d = dx * dx + dy * dy
                img[y][ox * S + x] = outline if d > 0.7 else body


def question(img, ox, colour, back):
    ellipse(img, ox, 8, 8, 7.5, 7.5, back, (96, 96, 96))
    mark = [(6, 3), (7, 3), (8, 3), (9, 3), (5, 4), (10, 4), (5, 5), (10, 5), (9, 6), (10, 6), (8, 7),
            (9, 7), (7, 8), (8, 8), (7, 9), (7, 10), (7, 12), (7, 13), (8, 12), (8, 13), (6, 4), (9, 4), (8, 9),
            (8, 10)]
    put(img, ox, mark, colour)


def diamond(img, ox, fill, outline):
    for y in range(16 * S):
        for x in range(16 * S):
            d = abs((x + 0.5) / S - 8) + abs((y + 0.5) / S - 8)
            if d <= 7.5:
                img[y][ox * S + x] = outline if d > 6.2 else fill


def square(img, ox, fill, outline):
    for y in range(2, 14):
        for x in range(2, 14):
            edge = x in (2, 13) or y in (2, 13)
            put(img, ox, [(x, y)], outline if edge else fill)
    put(img, ox, [(5, 8), (6, 9), (7, 10), (8, 9), (9, 8), (10, 7), (11, 6)], (255, 255, 255))


GOLD, GOLD_DARK = (250, 200, 40), (150, 100, 0)
GREY, GREY_DARK = (190, 190, 190), (110, 110, 110)

# Tool-button glyphs: two 20-by-20 images side by side, the normal look and the
# disabled look (the same picture, greyed and lightened).
def glyph(draw):
    img = canvas(40, 20)
    normal = canvas(20, 20)
    draw(normal)
    for y in range(20 * S):
        for x in range(20 * S):
            img[y][x] = normal[y][x]
            r, g, b = normal[y][x]
            if (r, g, b) != LIME:
                v = (r * 30 + g * 59 + b * 11) // 100
                v = 128 + v // 2
                img[y][20 * S + x] = (v, v, v)
    return img


def rect(img, x0, y0, x1, y1, fill, outline):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            put(img, 0, [(x, y)], outline if edge else fill)


def line(img, x0, y0, x1, y1, colour):
    """A stroke one designed pixel wide, stepped on the fine grid."""
    steps = (max(abs(x1 - x0), abs(y1 - y0)) or 1) * S
    for i in range(steps + 1):
        x = round((x0 + (x1 - x0) * i / steps) * S)
        y = round((y0 + (y1 - y0) * i / steps) * S)
        for j in range(S):
            for k in range(S):
                img[y + j][x + k] = colour


PAPER, INK = (255, 255, 240), (60, 60, 60)
BLUE, GREEN, RED = (30, 90, 200), (0, 140, 0), (200, 40, 40)


def draw_send(img):
    rect(img, 1, 5, 14, 15, PAPER, INK)
    line(img, 1, 5, 7, 11, INK)
    line(img, 14, 5, 8, 11, INK)
    for y in (10, 11):
        line(img, 14, y, 18, y, BLUE)
    line(img, 16, 8, 19, 10, BLUE)
    line(img, 16, 13, 19, 11, BLUE)


def draw_recv(img):
    rect(img, 3, 8, 18, 17, PAPER, INK)
    line(img, 3, 8, 10, 13, INK)
    line(img, 18, 8, 11, 13, INK)
    for y in range(1, 7):
        put(img, 0, [(10, y), (11, y)], GREEN)
    line(img, 7, 4, 10, 7, GREEN)
    line(img, 14, 4, 11, 7, GREEN)


def draw_absence_request(img):
    ellipse(img, None, 10, 9, 9, 7.5, PAPER, INK)
    put(img, 0, [(8, 5), (9, 4), (10, 4), (11, 4), (12, 5), (12, 6), (11, 7), (10, 8), (10, 9), (10, 11)], BLUE)
    put(img, 0, [(3, 16), (4, 15), (2, 17)], INK)


def draw_menu(img):
    rect(img, 3, 2, 16, 17, PAPER, INK)
    for y in (6, 9, 12, 15):
        line(img, 6, y, 13, y, BLUE)


def draw_absence(img):
    ellipse(img, None, 9, 10, 7.5, 7.5, (250, 210, 60), (160, 120, 0))
    ellipse(img, None, 13, 7, 6, 6, LIME)
    put(img, 0, [(14, 13), (15, 13), (16, 13), (16, 14), (15, 15), (14, 16), (15, 16), (16, 16)], INK)



def name_for(base):
    return base + (".bmp" if S == 1 else "@%dx.bmp" % S)


def draw_all():
    task = canvas(48, 16)
    bubble(task, 16, GOLD, GOLD_DARK)
    bubble(task, 32, GREY, GREY_DARK)
    write_bmp(name_for("TASK_ICON"), task)

    users = canvas(80, 16)
    question(users, 0, (80, 80, 80), (225, 225, 225))
    person(users, 16, (255, 220, 170), (40, 110, 220), (20, 50, 120))
    person(users, 32, (215, 215, 215), (160, 160, 160), (100, 100, 100))
    put(users, 32, [(10, 14), (11, 15), (12, 14), (13, 13), (14, 12), (15, 11)], (0, 130, 0))
    diamond(users, 48, (240, 130, 40), (140, 60, 0))
    square(users, 64, (130, 60, 170), (70, 20, 100))
    write_bmp(name_for("LOGINUSER_ICON"), users)

    present = canvas(11, 11)
    person(present, 0, (255, 220, 170), (40, 110, 220), (20, 50, 120), size=11)
    write_bmp(name_for("TASKMENU_ICON_1"), present)

    absent = canvas(11, 11)
    person(absent, 0, (215, 215, 215), (160, 160, 160), (100, 100, 100), size=11)
    put(absent, 0, [(6, 8), (7, 9), (8, 8), (9, 7), (10, 6)], (0, 130, 0))
    write_bmp(name_for("TASKMENU_ICON_2"), absent)

    program = canvas(32, 32)
    big = canvas(16, 16)
    bubble(big, 0, GOLD, GOLD_DARK)
    for y in range(32 * S):
        for x in range(32 * S):
            program[y][x] = big[y // 2][x // 2]
    write_bmp(name_for("PROGRAM_ICON"), program)


    for name, draw in (("SEND", draw_send), ("RECV", draw_recv), ("ABSENCE_REQUEST", draw_absence_request),
                       ("MENU", draw_menu), ("ABSENCE", draw_absence)):
        write_bmp(name_for("GLYPH_%s" % name), glyph(draw))


for S in (1, 2):
    draw_all()


# The options dialog's pictures are drawn at one size only.
S = 1

# The options dialog's page icons: 32 by 32, purple (800080) transparent.
PURPLE = (128, 0, 128)


def page_icon():
    return [[PURPLE] * 32 for _ in range(32)]


def disc(img, cx, cy, r, fill, outline=None, ring=1.2):
    for y in range(32):
        for x in range(32):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if d <= r:
                img[y][x] = outline if outline is not None and d > r - ring else fill


def box(img, x0, y0, x1, y1, fill, outline):
    rect(img, x0, y0, x1, y1, fill, outline)


def draw_profile(img):  # a name card with a person
    box(img, 2, 6, 29, 25, PAPER, INK)
    disc(img, 10, 13, 3.5, (255, 220, 170), (120, 80, 40))
    disc(img, 10, 24, 6, BLUE, BLUE)
    for x in range(3, 29):
        img[25][x] = INK
    for y in (11, 15, 19):
        line(img, 17, y, 26, y, INK)


def draw_customise(img):  # a gear
    disc(img, 16, 16, 12, (150, 150, 160), (70, 70, 80))
    for (x, y) in ((16, 2), (16, 29), (2, 16), (29, 16), (6, 6), (26, 6), (6, 26), (26, 26)):
        disc(img, x, y, 3, (150, 150, 160), (70, 70, 80))
    disc(img, 16, 16, 5, PURPLE)


def draw_absence_page(img):  # a moon beside a clock
    disc(img, 12, 14, 10, (250, 210, 60), (160, 120, 0))
    disc(img, 17, 10, 8, PURPLE)
    disc(img, 23, 23, 7, PAPER, INK)
    line(img, 23, 23, 23, 18, INK)
    line(img, 23, 23, 26, 23, RED)


def draw_event(img):  # a bell
    disc(img, 16, 14, 10, (250, 200, 40), (150, 100, 0))
    for y in range(14, 25):
        for x in range(6, 27):
            img[y][x] = (250, 200, 40) if 7 <= x <= 25 else (150, 100, 0)
    for x in range(4, 29):
        img[25][x] = (150, 100, 0)
    disc(img, 16, 28, 2.5, (150, 100, 0))
    disc(img, 16, 4, 2, (150, 100, 0))


def draw_direct(img):  # two computers joined by a line
    for ox in (1, 17):
        box(img, ox, 4, ox + 13, 14, (200, 230, 255), INK)
        box(img, ox + 4, 15, ox + 9, 17, (160, 160, 160), INK)
    line(img, 8, 18, 8, 24, GREEN)
    line(img, 24, 18, 24, 24, GREEN)
    line(img, 8, 24, 24, 24, GREEN)
    box(img, 13, 22, 19, 27, (240, 240, 240), INK)


def draw_sound(img):  # a loudspeaker with waves
    box(img, 4, 12, 10, 20, (90, 90, 90), INK)
    for i in range(8):
        line(img, 11 + i, 12 - i, 11 + i, 20 + i, (90, 90, 90))
    for r in (4, 8):
        for a in range(-5, 6):
            y = 16 + a
            x = 20 + int((r * r - a * a) ** 0.5) if r * r >= a * a else None
            if x is not None and 0 <= x < 32:
                img[y][x] = BLUE


def draw_animation(img):  # a pointer inside a circle
    disc(img, 16, 16, 14, PURPLE, RED, ring=2)
    arrow = [(10, 8), (10, 24), (14, 20), (17, 26), (19, 25), (16, 19), (21, 19)]
    for y in range(8, 27):
        for x in range(10, 22):
            inside = x - 10 <= (y - 8) * 0.7 and y <= 24 - (x - 10) * 0.4
            if inside:
                img[y][x] = (255, 255, 255)
    for (x0, y0), (x1, y1) in zip(arrow, arrow[1:] + arrow[:1]):
        line(img, x0, y0, x1, y1, INK)


def draw_port(img):  # a plug going into a socket
    box(img, 2, 10, 12, 22, (200, 200, 200), INK)
    for y in (13, 19):
        line(img, 12, y, 18, y, (180, 150, 40))
    box(img, 18, 8, 29, 24, (60, 60, 60), INK)
    for y in range(14, 19):
        line(img, 29, y, 31, y, (60, 60, 60))


for number, draw in enumerate((draw_profile, draw_customise, draw_absence_page, draw_event, draw_direct,
                               draw_sound, draw_animation, draw_port), start=1):
    img = page_icon()
    draw(img)
    write_bmp("OPTION_ICON_%d.bmp" % number, img)


# The sound page's browse buttons: an open folder, 16 by 16, lime transparent.
folder = canvas(16, 16)
for y in range(4, 14):
    for x in range(1, 14):
        folder[y][x] = (240, 200, 80) if 1 < x < 13 and 4 < y < 13 else (150, 110, 20)
for x in range(1, 7):
    folder[3][x] = (150, 110, 20)
for y in range(7, 14):
    line(folder, 4 + (y - 7) // 3, y, 15 - (13 - y) // 3, y, (255, 225, 120))
write_bmp("GLYPH_SOUND_SEARCH.bmp", folder)
