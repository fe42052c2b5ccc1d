#!/usr/bin/env python3
"""Firmware package files for the upgrade tests, written from the package
format alone: a head scrambled with the package key (key[(p + p // n) % n]
XOR each byte from the head's first byte), little-endian words, the byte sum
of head bytes 12.. at offset 4, and 44-byte part entries.

Usage: package_writer.py OUTDIR
Writes the packages and OUTDIR/manifest.txt, one line per file:
    NAME ok PARTS        PARTS: OFFSET:LENGTH,... the bytes a device must get
    NAME bad LOGTEXT     a package the reader refuses with that log text
"""
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
VALUES = os.path.join(HERE, "..", "simdev", "profiles", "protocol-values.txt")


def package_key():
    for line in open(VALUES):
        words = line.split()
        if words and words[0] == "package-key":
            key = bytes(int(w, 16) for w in words[1:])
            assert len(key) == 16
            return key
    raise SystemExit("no package-key in " + VALUES)


KEY = package_key()


def scramble(data):
    n = len(KEY)
    return bytes(b ^ KEY[(p + p // n) % n] for p, b in enumerate(data))


def entry(name, offset, length):
    raw = name.encode()[:20].ljust(20, b"\0")
    return raw + b"\xEE" * 12 + struct.pack("<II", offset & 0xFFFFFFFF, length & 0xFFFFFFFF) + b"\xDD" * 4


def seal(head, sum_delta=0):
    """Fills in the checksum and scrambles the head."""
    head = bytearray(head)
    total = (sum(head[12:]) + sum_delta) & 0xFFFFFFFF
    head[4:8] = struct.pack("<I", total)
    return scramble(bytes(head))


def multi_head(entries, package_size, count=None, head_size=None, magic=b"02QZ"):
    body = b"".join(entries)
    size = head_size if head_size is not None else 64 + len(body)
    head = bytearray(magic + b"\0\0\0\0" + struct.pack("<I", size) + b"\xAB" * 4)
    head += struct.pack("<II", package_size, len(entries) if count is None else count)
    head += b"\x5C" * 40
    head += body
    if len(head) < size:
        head += b"\x11" * (size - len(head))
    return head[:max(size, 16)] if head_size is not None and head_size < len(head) else head


def multi_package(names_and_sizes, rnd, **kw):
    """A multi-part package; returns (bytes, [(offset, length)] per entry)."""
    count = len(names_and_sizes)
    head_size = 64 + 44 * count
    bodies = [bytes(rnd.getrandbits(8) for _ in range(n)) for _, n in names_and_sizes]
    offsets = []
    at = head_size
    for b in bodies:
        offsets.append(at)
        at += len(b)
    total = at
    entries = [entry(name, off, len(b)) for (name, _), off, b in zip(names_and_sizes, offsets, bodies)]
    head = multi_head(entries, total)
    return seal(head, kw.get("sum_delta", 0)) + b"".join(bodies), list(zip(offsets, map(len, bodies)))


def single_package(ids, name, body_length, rnd, head_size=64 + 44):
    """A single-part package; its last entry's offset plus length is its own length."""
    head = bytearray(b"RVQZ" + b"\0\0\0\0" + struct.pack("<I", head_size) + b"\xAB" * 4)
    head += struct.pack("<III", *ids)
    head += b"\x5C" * 16
    head += name.encode()[:20].ljust(20, b"\0")
    assert len(head) == 64
    while len(head) < head_size - 44:
        head += b"\x22"
    head += entry(name, head_size, body_length)
    body = bytes(rnd.getrandbits(8) for _ in range(body_length))
    return seal(head) + body


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(104)
    manifest = []

    def write(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    # A row of three single-part packages; the second has the device's identifiers.
    a = single_package((1, 2, 3), "ALPHA", 30000, rnd)
    b = single_package((0x11, 0x22, 0x33), "BETA", 50000, rnd, head_size=64 + 44 * 2)
    c = single_package((7, 8, 9), "GAMMA", 20000, rnd)
    write("singles3.bin", a + b + c)
    manifest.append("singles3.bin ok %d:%d" % (len(a), len(b)))
    # Not a package: sent whole.
    plain = bytes(rnd.getrandbits(8) for _ in range(100000))
    write("plain.bin", plain)
    manifest.append("plain.bin ok 0:%d" % len(plain))
    # A single-part head above 1 MiB.
    big = bytearray(single_package((1, 2, 3), "BIG", 100, rnd))
    head = bytearray(scramble(bytes(big[:64])))
    head[8:12] = struct.pack("<I", 0x100001)
    big[:64] = scramble(bytes(head))
    write("bighead.bin", bytes(big))
    manifest.append("bighead.bin bad #Firm pack head size error, headsize: 1048577")

    # Multi-part: entries 0 and 2 fit a TYPE7 device.
    data, parts = multi_package([("TYPE7B", 40000), ("OTHER", 30000), ("TYPE7", 45000)], rnd)
    write("multi3.bin", data)
    manifest.append("multi3.bin ok %s" % ",".join("%d:%d" % p for p in (parts[0], parts[2])))
    # Names: TYPE7 fits TYPE7 and TYPE7B, not TYPE; an empty name fits.
    data, parts = multi_package([("TYPE", 100), ("TYPE7", 200), ("TYPE7B", 300), ("", 400), ("X" * 20, 50)], rnd)
    write("names.bin", data)
    manifest.append("names.bin ok %s" % ",".join("%d:%d" % p for p in parts[1:4]))
    # A single-part package whose name fits: not a multi-part package.
    write("singlefits.bin", single_package((1, 2, 3), "TYPE7", 1000, rnd))
    manifest.append("singlefits.bin single -")

    # Refused packages, each with the log line that names its fault.
    good, _ = multi_package([("TYPE7", 5000), ("TYPE7", 6000)], rnd)
    head_len = 64 + 44 * 2

    def plain_head(pkg, n):
        return bytearray(scramble(pkg[:n]))

    def rebuild(head, rest, delta=0):
        return seal(bytes(head), delta) + rest

    write("sum_off_by_one.bin", multi_package([("TYPE7", 5000)], rnd, sum_delta=1)[0])
    manifest.append("sum_off_by_one.bin bad #Firm pack compare checksum error")

    h = plain_head(good, head_len)
    h[16:20] = struct.pack("<I", len(good) + 1)
    write("wrong_size.bin", rebuild(h, good[head_len:]))
    manifest.append("wrong_size.bin bad #Firm pack size error,packsize: %d" % (len(good) + 1))

    for count in (0, 65):
        h = plain_head(good, head_len)
        h[20:24] = struct.pack("<I", count)
        write("count%d.bin" % count, rebuild(h, good[head_len:]))
        manifest.append("count%d.bin bad #Firm pack number error,packcount: %d" % (count, count))

    h = plain_head(good, head_len)
    h[20:24] = struct.pack("<I", 0x80000001)
    write("count_top_bit.bin", rebuild(h, good[head_len:]))
    manifest.append("count_top_bit.bin bad #Firm pack number error,packcount: %d" % -0x7FFFFFFF)

    # Truncated: the file is shorter than its head: 64 bytes or more, but not the whole head.
    t = bytearray(plain_head(good, head_len))
    t[8:12] = struct.pack("<I", 5000 + head_len + 6000 + 100)
    t[16:20] = struct.pack("<I", len(good))
    write("truncated_head.bin", seal(bytes(t)) + good[head_len:][:10])
    manifest.append("truncated_head.bin bad #Firm pack read file error")

    write("short_file.bin", good[:40])
    manifest.append("short_file.bin bad error to exit")

    h = plain_head(good, head_len)
    h[8:12] = struct.pack("<I", 16)
    write("head16.bin", scramble(bytes(h[:16])) + good[16:])
    manifest.append("head16.bin bad #Firm pack head size error, headsize: 16")

    h = plain_head(good, head_len)
    h[8:12] = struct.pack("<I", 65537)
    write("head65537.bin", scramble(bytes(h[:16])) + good[16:])
    manifest.append("head65537.bin bad #Firm pack head size error, headsize: 65537")

    # Entry table past the head: two parts announced, a head of 64 + 44 bytes.
    h = plain_head(good, head_len)[:64 + 44]
    h[8:12] = struct.pack("<I", 64 + 44)
    rest = good[64 + 44:]
    data = seal(bytes(h)) + rest
    data = bytearray(data)
    hh = bytearray(scramble(bytes(data[:64 + 44])))
    hh[16:20] = struct.pack("<I", len(data))
    data[:64 + 44] = seal(bytes(hh))
    write("table_past_head.bin", bytes(data))
    manifest.append("table_past_head.bin bad #Firm pack entry table past head, headsize: 108, packcount: 2")

    # Each value below the package size, the part past the file's end.
    h = plain_head(good, head_len)
    struct.pack_into("<II", h, 64 + 44 + 32, len(good) - 10, 1000)
    write("offset_past_file.bin", rebuild(h, good[head_len:]))
    manifest.append("offset_past_file.bin bad #Firm pack body error")

    h = plain_head(good, head_len)
    struct.pack_into("<II", h, 64 + 32, 0x10, 0xFFFFFFF8)
    write("length_wraps.bin", rebuild(h, good[head_len:]))
    manifest.append("length_wraps.bin bad #Firm pack body error")

    h = plain_head(good, head_len)
    struct.pack_into("<II", h, 64 + 32, 0xFFFFFF00, 0x200)
    write("offset_wraps.bin", rebuild(h, good[head_len:]))
    manifest.append("offset_wraps.bin bad #Firm pack body error")

    h = plain_head(good, head_len)
    h[0:4] = b"XXQZ"
    write("magic.bin", rebuild(h, good[head_len:]))
    manifest.append("magic.bin bad #Firm pack magicnum error")

    with open(os.path.join(out, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
