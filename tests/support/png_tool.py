#!/usr/bin/env python3
"""Reads and writes small PNG files with nothing but zlib, independently of the
program's own PNG code.

  png_tool.py ihdr FILE                  -> "width height depth colour-type"
  png_tool.py pixels FILE X,Y ...        -> "r g b a" per point (8-bit RGBA files)
  png_tool.py region FILE X Y W H        -> SHA-1 of the RGBA bytes of that rectangle, row by row
  png_tool.py border FILE                -> every distinct "r g b a" on the image's edge rows and columns
  png_tool.py match FILE R0-R1,G0-G1,B0-B1 X,Y,W,H ...
        -> per rectangle "count min-x max-x" of the pixels whose red, green and blue lie in the
           ranges (inclusive); min-x and max-x are -1 when none does. Only the rows down to the
           lowest rectangle are decoded.
  png_tool.py write FILE W H TYPE DEPTH HEX [PLTE=HEX] [tRNS=HEX]
        writes one image; HEX is the raw scanlines without filter bytes
  png_tool.py hostile FOLDER             -> writes a set of broken files
"""
import hashlib
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(width, height, colour_type, depth, raw, extra=()):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    row = (width * channels * depth + 7) // 8
    lines = b"".join(b"\x00" + raw[y * row:(y + 1) * row] for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    for kind, data in extra:
        out += chunk(kind, data)
    return out + chunk(b"IDAT", zlib.compress(lines)) + chunk(b"IEND", b"")


def read_chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG file")
    at = 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        yield data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length


def unfilter(kind, line, previous, bpp):
    """Undoes one scanline's filter in place, given the row above (all zeros for the first)."""
    n = len(line)
    if kind == 0:
        return
    if kind == 1:
        for i in range(bpp, n):
            line[i] = (line[i] + line[i - bpp]) & 0xFF
    elif kind == 2:
        for i in range(n):
            line[i] = (line[i] + previous[i]) & 0xFF
    elif kind == 3:
        for i in range(bpp):
            line[i] = (line[i] + (previous[i] >> 1)) & 0xFF
        for i in range(bpp, n):
            line[i] = (line[i] + ((line[i - bpp] + previous[i]) >> 1)) & 0xFF
    elif kind == 4:
        for i in range(bpp):
            line[i] = (line[i] + previous[i]) & 0xFF
        for i in range(bpp, n):
            a = line[i - bpp]
            b = previous[i]
            c = previous[i - bpp]
            pa = b - c if b >= c else c - b
            pb = a - c if a >= c else c - a
            pc = a + b - c - c
            if pc < 0:
                pc = -pc
            if pa <= pb and pa <= pc:
                line[i] = (line[i] + a) & 0xFF
            elif pb <= pc:
                line[i] = (line[i] + b) & 0xFF
            else:
                line[i] = (line[i] + c) & 0xFF
    else:
        raise SystemExit("bad filter type")


def decode_rgba8(path, row_limit=None):
    """Width, height and the unfiltered rows; with a limit only the rows above it are decoded."""
    data = open(path, "rb").read()
    idat = b""
    for kind, body in read_chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or colour_type != 6 or interlace != 0:
        raise SystemExit("only 8-bit RGBA without interlacing is read")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height if row_limit is None else max(0, min(height, row_limit))):
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        unfilter(raw[y * (stride + 1)], line, previous, 4)
        rows.append(line)
        previous = line
    return width, height, rows


def main(argv):
    command = argv[1]
    if command == "ihdr":
        for kind, body in read_chunks(open(argv[2], "rb").read()):
            if kind == b"IHDR":
                width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
                print(width, height, depth, colour_type)
                return
    elif command == "pixels":
        _, _, rows = decode_rgba8(argv[2])
        for point in argv[3:]:
            x, y = (int(v) for v in point.split(","))
            print(*rows[y][x * 4:x * 4 + 4])
    elif command == "region":
        _, _, rows = decode_rgba8(argv[2])
        x, y, w, h = (int(v) for v in argv[3:7])
        digest = hashlib.sha1()
        for line in rows[y:y + h]:
            digest.update(bytes(line[x * 4:(x + w) * 4]))
        print(digest.hexdigest())
    elif command == "colours":
        _, _, rows = decode_rgba8(argv[2])
        x, y, w, h = (int(v) for v in argv[3:7])
        seen = set()
        for line in rows[y:y + h]:
            for i in range(x, x + w):
                seen.add(tuple(line[i * 4:i * 4 + 4]))
        for colour in sorted(seen):
            print(*colour)
    elif command == "match":
        (r0, r1), (g0, g1), (b0, b1) = (tuple(int(v) for v in part.split("-")) for part in argv[3].split(","))
        rectangles = [tuple(int(v) for v in rectangle.split(",")) for rectangle in argv[4:]]
        _, _, rows = decode_rgba8(argv[2], max((y + h for _, y, _, h in rectangles), default=0))
        for x, y, w, h in rectangles:
            count, low, high = 0, -1, -1
            for line in rows[y:y + h]:
                for i in range(x * 4, (x + w) * 4, 4):
                    if r0 <= line[i] <= r1 and g0 <= line[i + 1] <= g1 and b0 <= line[i + 2] <= b1:
                        count += 1
                        low = i if low < 0 else min(low, i)
                        high = max(high, i)
            print(count, low // 4 if low >= 0 else -1, high // 4 if high >= 0 else -1)
    elif command == "border":
        width, height, rows = decode_rgba8(argv[2])
        seen = set()
        for y in range(height):
            for x in ([0, width - 1] if 0 < y < height - 1 else range(width)):
                seen.add(tuple(rows[y][x * 4:x * 4 + 4]))
        for colour in sorted(seen):
            print(*colour)
    elif command == "write":
        width, height, colour_type, depth = (int(v) for v in argv[3:7])
        extra = [(kind.encode(), bytes.fromhex(value)) for kind, value in (a.split("=") for a in argv[8:])]
        with open(argv[2], "wb") as out:
            out.write(png_bytes(width, height, colour_type, depth, bytes.fromhex(argv[7]), extra))
    elif command == "hostile":
        folder = argv[2]
        good = png_bytes(4, 4, 6, 8, bytes(range(64)))
        files = {
            "truncated.png": good[:60],
            "bad-crc.png": good[:29] + bytes([good[29] ^ 0xFF]) + good[30:],
            "width-zero.png": png_bytes(0, 4, 6, 8, b""),
            "huge.png": b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00" * 1000)) + chunk(b"IEND", b""),
            "palette-without-plte.png": png_bytes(2, 2, 3, 8, bytes([0, 1, 1, 0])),
            "not-a-png.png": b"GIF89a" + bytes(40),
        }
        for name, data in files.items():
            with open(folder + "/" + name, "wb") as out:
                out.write(data)
        print(*files)
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
