#!/usr/bin/env python3
"""The video wall exports, described from their record layouts alone. One
request per line on stdin, one answer line each (hex):

  screens seed=S count=N      -> REPLY ENTRIES  the reply (count, then 28-byte
                                 entries) and the caller's entries
  relation w4=A b6=B w8=C     -> RECORD BODY    (FLK_SetScreenRelation)
  text value=V seed=S         -> RECORD BODY    (FLK_TextShowCtrl)
  winlist w4=A                -> BODY           (FLK_GetAllValidWinInfo)
  bytelist b=B                -> BODY           (FLK_GetPlanList, FLK_GetScreenList)
  pic a=A b=B c=C             -> BODY           (FLK_PicControl)

Wire integers are big-endian, the caller's records host (little-endian)."""

import struct
import sys


def filler(n, seed):
    return bytearray((i * 3 + seed * 41 + 7) & 0xFF for i in range(n))


def screens(f):
    n = int(f["count"])
    reply = struct.pack(">I", n) + filler(28 * n, int(f["seed"]))
    entries = bytearray()
    for k in range(n):
        w = reply[4 + 28 * k:4 + 28 * (k + 1)]
        # The size word becomes 28; the 16-bit field at 4 and the word at 8 turn to host order.
        e = bytearray(w)
        struct.pack_into("<I", e, 0, 28)
        struct.pack_into("<H", e, 4, struct.unpack_from(">H", w, 4)[0])
        struct.pack_into("<I", e, 8, struct.unpack_from(">I", w, 8)[0])
        entries += e
    return "%s %s" % (reply.hex(), entries.hex())


def answer(name, f):
    i = lambda k: int(f[k], 0)
    if name == "screens":
        return screens(f)
    if name == "relation":
        rec = struct.pack("<IHBBI", 28, i("w4"), i("b6"), 0x5A, i("w8")) + bytes(range(16))
        body = struct.pack(">IHBBI", 28, i("w4"), i("b6"), 0, i("w8")) + bytes(16)
        return "%s %s" % (rec.hex(), body.hex())
    if name == "text":
        rec = struct.pack("<I", 40) + filler(36, i("seed"))
        body = struct.pack(">II", i("value"), 40) + rec[4:]
        return "%s %s" % (rec.hex(), body.hex())
    if name == "winlist":
        return struct.pack(">HH", i("w4"), 0).hex()
    if name == "bytelist":
        return bytes([i("b"), 0, 0, 0]).hex()
    if name == "pic":
        return bytes([i("a"), i("b"), i("c"), 0]).hex()
    raise SystemExit("unknown request " + name)


for line in sys.stdin:
    words = line.split()
    if words:
        print(answer(words[0], dict(w.split("=", 1) for w in words[1:])))
