#!/usr/bin/env python3
"""The decoder device status exports, described from their record layouts
alone. One request per line on stdin, one answer line each:

  old seed=S [word=N]
      -> REPLY RECORD   (the 3492-byte reply and the caller's record), or "refused 17"
  v41 version=new|old type=T ability=608|512|624|544 seed=S counts=a,b,...
      -> ABILITY REPLY RECORD, or "ABILITY REPLY refused N"
      ability: the device's ability reply form. The counts are those of the
      four display groups (608: bytes 12, 144, 276, 408 of the 1184-byte record
      with its length word; 512: bytes 6, 7, 109, 110 of the 196-byte record) or
      of the six outputs (type 201; 624: byte 10 of each 660-byte block of the
      4032-byte record; 544: byte 2 of each 80-byte output from 8 of the
      552-byte record)
  items cmd=9113..9117 count=all|N conds=a,b,.. buf=N info=b265,b266,b267,b268
        [firsts=a,b,..] [base=B] and the fields of v41
      -> ABILITY REPLY RESULT ERROR OUT STATUS: the device configuration's
      matrix items answered from that status and the login data bytes 265 to
      268, as flkcount.roads describes them; firsts are the groups' first
      numbers (608: the byte after each count; 624: byte 12 of each block,
      base its byte 5). OUT is the caller's buffer (0xA5 before the call)
      after it, STATUS the status words; ERROR "keep" on success

All hex. Wire integers are big-endian, the caller's records host (little-endian)."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "config", "records"))

OLD, V41 = 3492, 5316
DEC_AT, DEC_ENTRY, DEC_COUNT = 4, 52, 32
DISP_AT = 1668


def filler(n, seed):
    return bytearray((i * 7 + seed * 13 + (i >> 8)) & 0xFF for i in range(n))


def host_record(wire, size):
    """Wire status (either form) to the caller's: size word, and in each decode
    channel the 32-bit fields at 12 and 16 and the 16-bit ones at 20 and 22 in
    host order; every other byte as the device sent it."""
    rec = bytearray(wire)
    struct.pack_into("<I", rec, 0, size)
    for i in range(DEC_COUNT):
        e = DEC_AT + DEC_ENTRY * i
        for off, fmt in ((12, "I"), (16, "I"), (20, "H"), (22, "H")):
            (v,) = struct.unpack_from(">" + fmt, wire, e + off)
            struct.pack_into("<" + fmt, rec, e + off, v)
    return rec


def widen(old):
    """The old reply in the V41 layout (still in wire order): decode channels of
    28 bytes from 4 into the first 28 bytes of 52-byte entries; 24 display
    channels of 36 bytes from 1668 into 108-byte entries (bytes 0..19 in place,
    20..35 to 40..55); the tail blocks moved down by 1824."""
    v = bytearray(V41)
    struct.pack_into(">I", v, 0, V41)
    for i in range(32):
        v[4 + 52 * i:4 + 52 * i + 28] = old[4 + 28 * i:4 + 28 * i + 28]
    for i in range(24):
        s, d = 1668 + 36 * i, 1668 + 108 * i
        v[d:d + 20] = old[s:s + 20]
        v[d + 40:d + 56] = old[s + 20:s + 36]
    v[5124:5156] = old[3300:3332]
    v[5156:5188] = old[3332:3364]
    v[5188:5315] = old[3364:3491]
    v[5315] = old[3491]
    return v


def old(f):
    reply = filler(OLD, int(f["seed"]))
    struct.pack_into(">I", reply, 0, int(f.get("word", str(OLD))))
    if struct.unpack_from(">I", reply, 0)[0] != OLD:
        return "%s refused 17" % reply.hex()
    return "%s %s" % (reply.hex(), host_record(reply, OLD).hex())


def v41_parts(f):
    """(ability reply, status reply, caller's status record or the error)."""
    dev_type = int(f["type"])
    counts = [int(c) for c in f["counts"].split(",")]
    form = f["ability"]
    places = {"608": (1184, (12, 144, 276, 408)), "512": (196, (6, 7, 109, 110)),
              "624": (4032, tuple(10 + 660 * b for b in range(6))),
              "544": (552, tuple(8 + 80 * b + 2 for b in range(6)))}
    size, at = places[form]
    ability = bytearray(size)
    if form == "608":
        struct.pack_into(">I", ability, 0, 1184)
    for a, c in zip(at, counts):
        ability[a] = c
    firsts = [int(c) for c in f["firsts"].split(",")] if "firsts" in f else []
    for a, n in zip(at, firsts):
        ability[a + (2 if form == "624" else 1)] = n
    if "base" in f:
        ability[5] = int(f["base"])
    groups = dict(zip((12, 144), counts)) if dev_type != 201 else {}
    present = sum(counts)
    seed = int(f["seed"])
    if f["version"] == "new":
        reply = filler(V41, seed)
        struct.pack_into(">I", reply, 0, V41)
        status = bytearray(reply)
    else:
        reply = filler(OLD, seed)
        struct.pack_into(">I", reply, 0, OLD)
        table = bytearray(reply)
        if dev_type in (27, 102):
            first, moved = groups[12], groups[144]
            if first + moved > 24 or 8 + moved > 24:
                return ability, reply, 6
            src = reply[1668 + 68 * 8:1668 + 68 * (8 + moved)]
            table[1668 + 68 * first:1668 + 68 * (first + moved)] = src
        status = widen(table)
    for i in range(present, 32):
        status[DISP_AT + 108 * i + 1] = 0xFF
    return ability, reply, host_record(status, V41)


def v41(f):
    ability, reply, rec = v41_parts(f)
    if isinstance(rec, int):
        return "%s %s refused %d" % (ability.hex(), reply.hex(), rec)
    return "%s %s %s" % (ability.hex(), reply.hex(), rec.hex())


def items(f):
    from flkcount import roads
    from flkmatrix import ability as AB
    ability, reply, rec = v41_parts(f)
    # The caller's ability record: 608 converted, 624 of the newer devices as sent.
    api_ability = AB.decoder608(bytes(ability))[1] if f["ability"] == "608" else bytes(ability)
    info = bytearray(428)
    info[265:269] = bytes(int(b) for b in f["info"].split(","))
    count = roads.ALL if f["count"] == "all" else int(f["count"])
    conds = [int(c) for c in f["conds"].split(",")] if f.get("conds") else []
    cond = struct.pack("<%dI" % len(conds), *conds)
    before = b"\xA5" * int(f["buf"])
    r, e, after, st = roads.local_answer(int(f["cmd"]), count, cond, before, bytes(info), bytes(rec), api_ability,
                                         int(f["type"]))
    return "%s %s %d %s %s %s" % (ability.hex(), reply.hex(), r, "keep" if e is None else e, after.hex() or "-",
                                  struct.pack("<%dI" % len(st), *st).hex() or "-")


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    fields = dict(w.split("=", 1) for w in words[1:])
    print({"old": old, "v41": v41, "items": items}[words[0]](fields))
