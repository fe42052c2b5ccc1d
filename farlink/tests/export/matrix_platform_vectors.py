#!/usr/bin/env python3
"""The video platform exports, described from their record layouts alone. One
request per line on stdin, one answer line each (hex):

  splitter seed=S ip=TEXT index=N [assoc=1] -> RECORD BODY  the caller's 220-byte code
                        splitter (or association: a=1 b=2 in front) and the body sent
  showmode seed=S     -> RECORD BODY      the 20-byte alarm show mode
  switch seed=S       -> RECORD BODY      the 36-byte switch request
  united seed=S ip=TEXT -> RECORD BODY    the 5572-byte table and the 24972-byte body
  associate seed=S ip=TEXT ip2=TEXT chan=C -> RECORD BODY   the 520-byte associated
                        decoding record and the body (channel byte, 280-byte wire record)
  loopplan seed=S ip=TEXT ip2=TEXT index=N -> RECORD BODY  the 31512-byte loop plan
                        table and the body (index byte, 16152-byte wire table)
  joinold seed=S used=i,j,... -> REPLY RECORD   an old 3532-byte join table with those
                        entries in use, and the 12532-byte record

Wire integers are big-endian, the caller's records host (little-endian). The
platform's IPv4 text a.b.c.d travels as the bytes d, c, b, a."""

import struct
import sys


def filler(n, seed):
    return bytearray((i * 13 + seed * 7 + 1) & 0xFF for i in range(n))


def ip_wire(text):
    parts = text.split(".")
    if len(parts) != 4 or not all(p.isdigit() and int(p) < 256 for p in parts):
        return bytes(4)
    return bytes(int(p) for p in reversed(parts))


def put_text(rec, at, text, width):
    rec[at:at + width] = text.encode().ljust(width, b"\0")


def splitter(f):
    seed, assoc = int(f["seed"]), f.get("assoc") == "1"
    rec = filler(220, seed)
    struct.pack_into("<I", rec, 0, 220)
    put_text(rec, 4, f["ip"], 16)
    wire = bytearray(100)
    struct.pack_into(">I", wire, 0, 100)
    wire[4:8] = ip_wire(f["ip"])
    struct.pack_into(">H", wire, 28, struct.unpack_from("<H", rec, 148)[0])
    moves = [(150, 30, 4), (154, 34, 2), (156, 36, 32), (188, 68, 16)]
    moves += [(204, 84, 1), (205, 85, 14), (219, 99, 1)] if assoc else [(204, 84, 2), (206, 86, 12), (218, 98, 2)]
    for a, w, n in moves:
        wire[w:w + n] = rec[a:a + n]
    head = struct.pack(">II", 1, 2) if assoc else bytes([int(f["index"]) & 0xFF, 0, 0, 0])
    return "%s %s" % (rec.hex(), (head + wire).hex())


def showmode(f):
    rec = filler(20, int(f["seed"]))
    struct.pack_into("<I", rec, 0, 20)
    wire = bytearray(20)
    struct.pack_into(">I", wire, 0, 20)
    wire[4] = rec[4]
    struct.pack_into(">H", wire, 6, struct.unpack_from("<H", rec, 6)[0])
    wire[8:16] = rec[8:16]
    wire[16] = rec[16]
    return "%s %s" % (rec.hex(), wire.hex())


def switch(f):
    rec = filler(36, int(f["seed"]))
    wire = bytearray(36)
    for off in (0, 4, 12):
        struct.pack_into(">I", wire, off, struct.unpack_from("<I", rec, off)[0])
    struct.pack_into(">H", wire, 10, struct.unpack_from("<H", rec, 10)[0])
    wire[8:10] = rec[8:10]
    wire[16:35] = rec[16:35]
    wire[35] = rec[35]
    return "%s %s" % (rec.hex(), wire.hex())


def united(f):
    rec = filler(5572, int(f["seed"]))
    struct.pack_into("<I", rec, 0, 5572)
    body = bytearray(24972)
    struct.pack_into(">I", body, 0, 2692)
    for k in range(8):
        a, w = 4 + 692 * k, 4 + 332 * k
        for off in (12, 164, 308):
            put_text(rec, a + off, f["ip"], 16)
        body[w:w + 12] = rec[a:a + 12]
        body[w + 12:w + 16] = ip_wire(f["ip"])
        struct.pack_into(">H", body, w + 36, struct.unpack_from("<H", rec, a + 156)[0])
        body[w + 38:w + 42] = rec[a + 158:a + 162]
        body[w + 42:w + 44] = rec[a + 162:a + 164]
        body[w + 44:w + 48] = ip_wire(f["ip"])
        body[w + 68:w + 72] = ip_wire(f["ip"])
        for ao, wo, n in ((452, 92, 32), (484, 124, 16), (500, 140, 64), (564, 204, 64), (628, 268, 48),
                          (676, 316, 16)):
            body[w + wo:w + wo + n] = rec[a + ao:a + ao + n]
    body[2660:2692] = rec[5540:5572]
    return "%s %s" % (rec.hex(), body.hex())


def associate(f):
    rec = filler(520, int(f["seed"]))
    struct.pack_into("<I", rec, 0, 520)
    put_text(rec, 28, f["ip"], 16)
    put_text(rec, 244, f["ip2"], 16)
    w = bytearray(280)
    struct.pack_into(">I", w, 0, 280)
    w[4] = rec[4]
    w[8:17] = rec[8:17]
    w[24:28] = rec[24:28]
    w[28:32] = ip_wire(f["ip"])
    w[54:124] = rec[174:244]
    w[124:128] = ip_wire(f["ip2"])
    w[150:153] = rec[390:393]
    w[158:160] = rec[398:400]
    w[224:256] = rec[464:496]
    w[256:280] = rec[496:520]
    for a, o, fmt in ((6, 6, "H"), (20, 20, "I"), (172, 52, "H"), (388, 148, "H")):
        struct.pack_into(">" + fmt, w, o, struct.unpack_from("<" + fmt, rec, a)[0])
    return "%s %s" % (rec.hex(), (bytes([int(f["chan"], 0) & 0xFF, 0, 0, 0]) + w).hex())


def loopplan(f):
    # 64 entries of 492 bytes (wire 252) from 8, after the size and a value.
    rec = filler(31512, int(f["seed"]))
    struct.pack_into("<I", rec, 0, 31512)
    w = bytearray(16152)
    struct.pack_into(">I", w, 0, 16152)
    struct.pack_into(">I", w, 4, struct.unpack_from("<I", rec, 4)[0])
    for k in range(64):
        a, o = 8 + 492 * k, 8 + 252 * k
        put_text(rec, a + 8, f["ip"], 16)
        put_text(rec, a + 224, f["ip2"], 16)
        struct.pack_into(">I", w, o, struct.unpack_from("<I", rec, a)[0])
        w[o + 4:o + 8] = rec[a + 4:a + 8]
        w[o + 8:o + 12] = ip_wire(f["ip"])
        struct.pack_into(">H", w, o + 32, struct.unpack_from("<H", rec, a + 152)[0])
        w[o + 34:o + 104] = rec[a + 154:a + 224]
        w[o + 104:o + 108] = ip_wire(f["ip2"])
        struct.pack_into(">H", w, o + 128, struct.unpack_from("<H", rec, a + 368)[0])
        w[o + 130:o + 135] = rec[a + 370:a + 375]
        w[o + 138:o + 140] = rec[a + 378:a + 380]
        w[o + 204:o + 236] = rec[a + 444:a + 476]
        w[o + 236:o + 252] = rec[a + 476:a + 492]
    w[16136:16152] = rec[31496:31512]
    return "%s %s" % (rec.hex(), (bytes([int(f["index"], 0) & 0xFF, 0, 0, 0]) + w).hex())


def joinold(f):
    used = {int(x) for x in f["used"].split(",") if x}
    reply = filler(3532, int(f["seed"]))
    struct.pack_into(">I", reply, 0, 3532)
    for k in range(80):
        reply[4 + 44 * k] = (k % 250) + 1 if k in used else 0
    rec = bytearray(12532)
    struct.pack_into("<I", rec, 0, 12532)
    for k in range(80):
        e = 4 + 104 * k
        rec[e:e + 44] = reply[4 + 44 * k:4 + 44 * (k + 1)]
        rec[e + 37] = k if k in used else 255
    return "%s %s" % (reply.hex(), rec.hex())


for line in sys.stdin:
    words = line.split()
    if words:
        f = dict(w.split("=", 1) for w in words[1:])
        print({"splitter": splitter, "showmode": showmode, "switch": switch, "united": united, "associate": associate,
               "loopplan": loopplan, "joinold": joinold}[words[0]](f))
