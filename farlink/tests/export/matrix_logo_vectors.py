#!/usr/bin/env python3
"""The logo and PTZ protocol list exports, described from their record layouts
alone. One request per line on stdin, one answer line each (hex):

  logo chan=C v0=A v4=B w8=C w10=D f16=E f17=F length=N [wide=1]  -> RECORD HEADER
  logonew number=N length=L                               -> HEADER
  ptz seed=S count=N   -> REPLY RECORD   (a 4008-byte reply, the 4016-byte record)
  builtin              -> RECORD         the record of an offline code splitter

Wire integers are big-endian, the caller's records host (little-endian)."""

import struct
import sys

BUILT_IN = ["CORVANTIS", "VIDO B-01", "LG MULTIX", "Samsung", "SAE", "YAAN-1", "Tiandy", "RedApple", "PELCO-P",
            "PELCO-D", "TIANDY-PELCO-P", "TIANDY-PELCO-D", "1602-PROTOCOL", "IntegrativeP", "SONY-EVI-D30/31",
            "SONY-EVI-D70", "SONY-EVI-D100/P", "TCL-PELCO-P", "TCL-PELCO-D", "TC-PELCO-P", "TC-PELCO-D", "Honewell",
            "Kony", "YF-06", "ADV", "PIH-1016", "YOULI", "Infinovadcp001a", "3609hd", "A-01", "AB-P", "AB-D", "ALSON",
            "ANTEN", "BBV-RS422", "BEWATOR-PELCO-D", "KC3360S", "LILIN", "RM110", "ACES", "DSCP", "PLD", "HY", "NITRO",
            "PELCO-RS422TY", "PHILPS-3", "VC-2000PTC-C", "LC-D2104", "TIANMIN-PELCO-P", "TIANMIN-PELCO-D", "Siemens",
            "SPD-2200", "DRAGON", "TL-HHX2000", "TL-PELCO-P", "TL-V1200", "VIDO B-02", "NAIJIE", "MAOWANG", "SHINEI",
            "YAAN-2"]


def answer(name, f):
    i = lambda k: int(f[k], 0)
    if name == "logo":
        rec = bytearray(28)
        struct.pack_into("<IIHH", rec, 0, i("v0"), i("v4"), i("w8"), i("w10"))
        rec[12:16] = b"\x77" * 4   # not sent
        rec[16], rec[17] = i("f16"), i("f17")
        struct.pack_into("<I", rec, 24, i("length"))
        head = bytearray(28)
        struct.pack_into(">IIHH", head, 0, i("v0"), i("v4"), i("w8"), i("w10"))
        head[16], head[17] = i("f16"), i("f17")
        struct.pack_into(">I", head, 24, i("length"))
        # The channel as one byte and three zero bytes (capability bit 0x40 clear),
        # or with wide=1 (the bit set) as 32 bits big-endian.
        chan = struct.pack(">I", i("chan")) if f.get("wide") == "1" else bytes([i("chan") & 0xFF, 0, 0, 0])
        return "%s %s" % (rec.hex(), (chan + head).hex())
    if name == "logonew":
        # The head's 40 as a 16-bit value, low byte first, then the length big-endian.
        head = struct.pack("<H", 40) + bytes(2) + struct.pack(">I", i("length")) + bytes(32)
        return (struct.pack(">I", i("number")) + head).hex()
    if name == "ptz":
        n, seed = i("count"), i("seed")
        reply = bytearray(4008)
        struct.pack_into(">II", reply, 0, 4008, n)
        rec = bytearray(4016)
        struct.pack_into("<I", rec, 0, 4016)
        struct.pack_into("<I", rec, 4004, n)
        for k in range(min(n, 200)):
            name_bytes = ("P%d-%d" % (seed, k)).encode().ljust(16, b"\0")
            struct.pack_into(">I16s", reply, 8 + 20 * k, 1000 + k, name_bytes)
            struct.pack_into("<I16s", rec, 4 + 20 * k, 1000 + k, name_bytes)
        return "%s %s" % (reply.hex(), rec.hex())
    if name == "builtin":
        rec = bytearray(4016)
        struct.pack_into("<I", rec, 0, 4016)
        struct.pack_into("<I", rec, 4004, len(BUILT_IN))
        for k, text in enumerate(BUILT_IN):
            struct.pack_into("<I16s", rec, 4 + 20 * k, k, text.encode()[:16])
        return rec.hex()
    raise SystemExit("unknown request " + name)


for line in sys.stdin:
    words = line.split()
    if words:
        print(answer(words[0], dict(w.split("=", 1) for w in words[1:])))
