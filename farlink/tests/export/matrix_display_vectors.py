#!/usr/bin/env python3
"""The display and scene exports, described from their record layouts alone.
One request per line on stdin, one answer line each (hex; "-" for no body):

  get48 seed=S b46=X b47=Y   -> REPLY RECORD   the 48-byte reply and the caller's record
  set48 seed=S b46=X b47=Y channel=C -> RECORD BODY   the caller's record and the body
  control a=A b=B c=C        -> BODY   (FLK_MatrixDiaplayControl)
  zoom values=v1,...,v7      -> RECORD BODY   (FLK_ScreenZoomIn)
  scenectl a=A b=B c=C       -> BODY   (FLK_MatrixSceneControl)
  scenehead scene=N name=TEXT walls=W windows=N items=I v37=V v39=V words=a,b,c
                             -> RECORD BODYHEAD   the caller's 80-byte head (array
                                pointers zero) and the first 60 bytes sent

Wire integers are big-endian, the caller's records host (little-endian)."""

import struct
import sys


def filler(n, seed):
    return bytearray((i * 11 + seed * 29 + 3) & 0xFF for i in range(n))


def wire_to_api48(w):
    """The oldest display record, wire to API: size 48; 4..7 copied; the word at
    8 turned; 12..27 and 28, 29 copied; bytes 46 and 47 change places; the 16
    bytes at 30 only when the switch (API 46, wire 47) is 0 or 1."""
    a = bytearray(48)
    struct.pack_into("<I", a, 0, 48)
    a[4:8] = w[4:8]
    struct.pack_into("<I", a, 8, struct.unpack_from(">I", w, 8)[0])
    a[12:30] = w[12:30]
    a[46], a[47] = w[47], w[46]
    if a[46] in (0, 1):
        a[30:46] = w[30:46]
    return a


def api_to_wire48(a):
    w = bytearray(48)
    struct.pack_into(">I", w, 0, 48)
    w[4:8] = a[4:8]
    struct.pack_into(">I", w, 8, struct.unpack_from("<I", a, 8)[0])
    w[12:30] = a[12:30]
    w[47], w[46] = a[46], a[47]
    if a[46] in (0, 1):
        w[30:46] = a[30:46]
    return w


def answer(name, f):
    i = lambda k: int(f[k], 0)
    if name == "get48":
        w = filler(48, i("seed"))
        struct.pack_into(">I", w, 0, 48)
        w[46], w[47] = i("b46"), i("b47")
        return "%s %s" % (w.hex(), wire_to_api48(w).hex())
    if name == "set48":
        a = filler(48, i("seed"))
        struct.pack_into("<I", a, 0, 48)
        a[46], a[47] = i("b46"), i("b47")
        return "%s %s" % (a.hex(), (bytes([i("channel") & 0xFF, 0, 0, 0]) + api_to_wire48(a)).hex())
    if name == "control":
        return b"".join(bytes([i(k) & 0xFF, 0, 0, 0]) for k in "abc").hex()
    if name == "zoom":
        v = [int(x, 0) for x in f["values"].split(",")]
        rec = struct.pack("<I7I", 40, *v) + bytes(8)
        body = struct.pack(">I6I", 40, *v[:6]) + struct.pack("<I", v[6]) + bytes(8)
        return "%s %s" % (rec.hex(), body.hex())
    if name == "scenectl":
        return struct.pack(">III", i("a"), i("b"), i("c")).hex()
    if name == "scenehead":
        name_bytes = f["name"].encode().ljust(32, b"\0")
        words = [int(x, 0) for x in f["words"].split(",")]
        rec = (struct.pack("<I", 80) + name_bytes + bytes([i("walls")]) + struct.pack("<H", i("v37")) +
               bytes([i("v39")]) + struct.pack("<HH", i("windows"), i("items")) + struct.pack("<3I", *words) +
               bytes(24))
        # The two counts big-endian, the 16-bit value at 37 and the three words as the caller holds them.
        head = (struct.pack(">I", i("scene")) + struct.pack(">I", 56) + name_bytes + bytes([i("walls")]) +
                struct.pack("<H", i("v37")) + bytes([i("v39")]) + struct.pack(">HH", i("windows"), i("items")) +
                struct.pack("<3I", *words))
        return "%s %s" % (rec.hex(), head.hex())
    raise SystemExit("unknown request " + name)


for line in sys.stdin:
    words = line.split()
    if words:
        print(answer(words[0], dict(w.split("=", 1) for w in words[1:])))
