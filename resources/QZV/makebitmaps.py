#!/usr/bin/env python3
"""Draws the module pictures of the sample catalogue (24-bit BMP files beside this script).

Run once after changing a picture; the BMP files are kept in the repository."""
import os
import struct

FONT = {  # 3 x 5 pixel glyphs, rows top to bottom
    'A': ['010', '101', '111', '101', '101'], 'B': ['110', '101', '110', '101', '110'],
    'C': ['011', '100', '100', '100', '011'], 'D': ['110', '101', '101', '101', '110'],
    'E': ['111', '100', '110', '100', '111'], 'I': ['111', '010', '010', '010', '111'],
    'K': ['101', '101', '110', '101', '101'], 'L': ['100', '100', '100', '100', '111'],
    'N': ['101', '111', '111', '111', '101'], 'O': ['010', '101', '101', '101', '010'],
    'P': ['110', '101', '110', '100', '100'], 'Q': ['010', '101', '101', '110', '011'],
    'R': ['110', '101', '110', '101', '101'], 'S': ['011', '100', '010', '001', '110'],
    'T': ['111', '010', '010', '010', '010'], 'V': ['101', '101', '101', '101', '010'],
    'Y': ['101', '101', '010', '010', '010'], 'Z': ['111', '001', '010', '100', '111'],
    '0': ['111', '101', '101', '101', '111'], '1': ['010', '110', '010', '010', '111'],
    '2': ['110', '001', '010', '100', '111'], '3': ['110', '001', '010', '001', '110'],
    '4': ['101', '101', '111', '001', '001'], '6': ['011', '100', '110', '101', '010'],
    '8': ['010', '101', '010', '101', '010'], '-': ['000', '000', '111', '000', '000'],
    ' ': ['000', '000', '000', '000', '000'],
}


class Picture:
    def __init__(self, w, h, colour):
        self.w, self.h = w, h
        self.px = [[colour] * w for _ in range(h)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = colour

    def frame(self, x0, y0, x1, y1, colour):
        self.rect(x0, y0, x1, y0 + 1, colour)
        self.rect(x0, y1 - 1, x1, y1, colour)
        self.rect(x0, y0, x0 + 1, y1, colour)
        self.rect(x1 - 1, y0, x1, y1, colour)

    def text(self, x, y, s, colour, scale=2):
        for ch in s:
            for row, bits in enumerate(FONT.get(ch, FONT[' '])):
                for col, b in enumerate(bits):
                    if b == '1':
                        self.rect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, colour)
            x += 4 * scale

    def save(self, path):
        row = self.w * 3
        pad = (4 - row % 4) % 4
        data = bytearray()
        for y in range(self.h - 1, -1, -1):
            for (r, g, b) in self.px[y]:
                data += bytes((b, g, r))
            data += b'\0' * pad
        header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
        info = struct.pack('<IiiHHIIiiII', 40, self.w, self.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        with open(path, 'wb') as f:
            f.write(header + info + data)


GREY, DARK, BLACK, WHITE = (192, 192, 192), (96, 96, 96), (0, 0, 0), (255, 255, 255)
GREEN, RED, BLUE, YELLOW = (0, 160, 0), (200, 0, 0), (40, 80, 200), (230, 200, 0)


def module(name, label, colour, leds=0, height=120, subslots=()):
    p = Picture(40, height, GREY)
    p.frame(0, 0, 40, height, BLACK)
    p.rect(2, 2, 38, 14, colour)
    p.text(4, 4, label[:4], WHITE)
    for i in range(leds):
        p.rect(6 + (i % 4) * 8, 20 + (i // 4) * 8, 10 + (i % 4) * 8, 24 + (i // 4) * 8, GREEN)
    for (l, t, r, b) in subslots:
        p.frame(l, t, r, b, DARK)
    p.rect(14, height - 14, 26, height - 4, DARK)  # connector
    return p


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pics = {
        'BUSDP': module('BUSDP', 'DP', BLUE, 2),
        'BUSYKV': module('BUSYKV', 'YKV', RED, 3),
        'BUSEIP': module('BUSEIP', 'EIP', BLUE, 2),
        'BUSPL': module('BUSPL', 'EPL', BLUE, 2),
        'DI8': module('DI8', 'DI8', GREEN, 8),
        'DI16': module('DI16', 'DI16', GREEN, 16),
        'DO8': module('DO8', 'DO8', YELLOW, 8),
        'DIO': module('DIO', 'DIO', YELLOW, 8),
        'AI4': module('AI4', 'AI4', DARK, 4),
        'AO2': module('AO2', 'AO2', DARK, 2),
        'BASE3': module('BASE3', 'BP3', DARK, 0, subslots=[(4, 8, 36, 38), (4, 82, 36, 112)]),
        'BASE2': module('BASE2', 'BP2', DARK, 2, subslots=[(4, 82, 36, 112)]),
        'CNT2': module('CNT2', 'CNT', RED, 4),
        'KVR': module('KVR', 'KVR', BLUE, 4),
        'PNEU': module('PNEU', 'PN', BLUE, 0, height=140),
    }
    base = Picture(60, 140, GREY)
    base.frame(0, 0, 60, 140, BLACK)
    base.rect(4, 4, 56, 22, DARK)
    base.text(8, 8, 'QZV', WHITE, 3)
    base.rect(10, 110, 50, 130, DARK)
    pics['QZVBASE'] = base
    for name, pic in pics.items():
        pic.save(os.path.join(here, name + '.BMP'))


if __name__ == '__main__':
    main()
