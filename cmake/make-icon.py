#!/usr/bin/env python3
"""Packs PNG pictures into one Windows icon file (.ico), each kept as PNG,
which every Windows since Vista reads at any size.
Usage: make-icon.py OUT.ico PICTURE.png..."""
import struct
import sys


def size_of(png):
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        raise SystemExit("make-icon: not a PNG picture")
    return struct.unpack(">II", png[16:24])


def main(out, pictures):
    pngs = [open(p, "rb").read() for p in pictures]
    entries, offset = [], 6 + 16 * len(pngs)
    for png in pngs:
        width, height = size_of(png)
        if width > 256 or height > 256:
            raise SystemExit("make-icon: a picture larger than 256 pixels")
        # 256 is written as 0; 32 bits a pixel, one plane.
        entries.append(struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), offset))
        offset += len(png)
    with open(out, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(pngs)))
        f.write(b"".join(entries))
        f.write(b"".join(pngs))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2:])
