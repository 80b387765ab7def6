#!/usr/bin/env python3
"""Compares two folders of PNG pictures the tests kept (QUILLVIEW_SCREENSHOT_DIR), pixel by
pixel: for each picture in both, how many pixels differ and by how many levels at most.
Used to show that a change to the painting code leaves every picture as it was."""
import sys, zlib, struct, pathlib

def read_png(path):
    data = path.read_bytes()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    pos, chunks, idat = 8, {}, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and interlace == 0, path
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    channels = { 2: 3, 6: 4, 0: 1, 4: 2 }[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else (b if pb <= pc else c))) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows

def compare(a, b):
    if a.read_bytes() == b.read_bytes():
        return 0, 0
    wa, ha, ca, ra = read_png(a)
    wb, hb, cb, rb = read_png(b)
    if (wa, ha, ca) != (wb, hb, cb):
        return None
    pixels = largest = 0
    for la, lb in zip(ra, rb):
        if la == lb:
            continue
        for x in range(wa):
            d = max(abs(la[x * ca + k] - lb[x * cb + k]) for k in range(ca))
            if d:
                pixels += 1
                largest = max(largest, d)
    return pixels, largest

before, after = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
failed = False
print(f"| picture | size | pixels differing | largest difference |\n|---|---|---|---|")
for path in sorted(before.glob('*.png')):
    other = after / path.name
    if not other.exists():
        print(f"| {path.stem} | | missing after | |"); failed = True; continue
    result = compare(path, other)
    w, h = struct.unpack('>II', path.read_bytes()[16:24])
    if result is None:
        print(f"| {path.stem} | {w} x {h} | size changed | |"); failed = True; continue
    pixels, largest = result
    failed |= pixels != 0
    print(f"| {path.stem} | {w} x {h} | {pixels} | {largest} |")
sys.exit(1 if failed else 0)
