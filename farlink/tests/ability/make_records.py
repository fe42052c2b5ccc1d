#!/usr/bin/env python3
"""Host-form ability records for the record-based documents, made with
struct from the record layouts (x86-64 host order, little-endian).

make_records.py <output folder>
"""
import os
import struct
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def save(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes(data))


# Decoder ability record, 1184 bytes.
def out_block(count, first, codes):
    codes = codes + [0] * (32 - len(codes))
    return struct.pack("<BBxx32I", count, first, *codes)


def mode_entry(kind, number, modes):
    modes = modes + [0] * (12 - len(modes))
    return struct.pack("<BBxx12B", kind, number, *modes)


dec = bytearray(1184)
struct.pack_into("<I", dec, 0, 1184)
struct.pack_into("<BBB", dec, 4, 2, 4, 1)            # DSPs, decode channels, first
dec[12:144] = out_block(2, 1, [0x07821C3C, 0])        # VGA
dec[144:276] = out_block(1, 1, [0x0401803C])          # BNC
dec[276:408] = out_block(1, 3, [0x12345678, 0, 0x17821C3C])  # HDMI
dec[408:540] = out_block(0, 0, [])                    # DVI
modes = [mode_entry(1, 2, [1, 4, 9]), mode_entry(0, 1, [1, 0, 4]), mode_entry(1, 2, [16]),
         mode_entry(2, 1, [1]), mode_entry(3, 1, [2])]
for i, m in enumerate(modes):
    dec[540 + 16 * i:556 + 16 * i] = m
dec[1064] = 1
assert len(dec) == 1184
save("decoder.bin", dec)


# Video platform ability record, 25624 bytes.
def platform(counts, tail, entries):
    rec = bytearray(25624)
    struct.pack_into("<I", rec, 0, 25624)
    for off, v in counts.items():
        rec[off] = v
    for off, v in tail.items():
        rec[off] = v
    for i, e in enumerate(entries):
        base = 24 + 208 * i
        rec[base:base + len(e)] = e
    assert len(rec) == 25624
    return rec


def entry(kind, chans, first, slot, body=b""):
    e = bytearray(208)
    struct.pack_into("<BBBB", e, 0, kind, chans, first, slot)
    e[8:8 + len(body)] = body
    return e


bandwidths = [0 if f == 2 else 100 * (f + 1) for f in range(16)]
a_entries = [
    entry(7, 1, 1, 1),                                              # not a kind asked for
    entry(4, 16, 1, 3, struct.pack("<HB", 1000, 2)),                # input: bandwidth, fibres at 10
    entry(4, 8, 17, 5, struct.pack("<HB", 500, 1)),                 # a second input board
    entry(5, 0, 0, 0, struct.pack("<BB", 4, 0)),                    # code splitter in slot 0
    entry(6, 0, 0, 2, struct.pack("<HH", 8, 300)),                  # alarm host, no contact
    entry(9, 0, 0, 4, struct.pack("<Bxxx16H", 20, *bandwidths)),    # cascade: fibres at 8, bandwidths at 12
]
save("platform_a.bin", platform(
    {5: 2, 6: 1, 7: 1, 9: 1, 10: 1, 11: 4, 13: 1, 17: 8, 18: 1, 19: 16, 22: 1},
    {24984: 1, 24985: 2, 24986: 1, 24987: 2, 24989: 3}, a_entries))
contact = entry(6, 0, 0, 0)
contact[44] = 1
save("platform_b.bin", platform({}, {24987: 0, 18: 0}, [entry(9, 4, 1, 1, struct.pack("<B", 0)), contact]))
# Every type byte in turn, in every entry.
save("platform_types.bin", platform({}, {}, [entry(t % 256, t % 7, t % 5, t % 3, bytes([t % 256] * 40))
                                             for t in range(120)]))


# Compression ability records, 160232 bytes each: twelve lists of 256 items.
def clist(kind, items, count=None):
    head = struct.pack("<I32sI", kind, b"list", len(items) if count is None else count)
    body = b"".join(struct.pack("<I32sI12x", v & 0xFFFFFFFF, n.encode(), 0) for v, n in items)
    data = head + body
    return data + bytes(13352 - len(data))


def compression(lists):
    lists = lists + [clist(99, [])] * (12 - len(lists))
    rec = struct.pack("<II", 160232, len(lists)) + b"".join(lists)
    assert len(rec) == 160232
    return rec


streams_main_sub = clist(0, [(0, "Main Stream"), (1, "Sub Stream")])
main_res = clist(1, [(1, "CIF"), (19, "HD720p")])
sub_res = clist(2, [(2, "QCIF")])
event_res = clist(3, [(3, "4CIF")])
rates = clist(4, [(1, ""), (2, ""), (25, "")])
kinds = clist(5, [(0, "VBR"), (1, "CBR")])
bitrates = clist(6, [(2, "32Kbps"), (4, "64Kbps"), (25, "4096Kbps"), (-1, "SelfDef")])
rec_a = compression([streams_main_sub, main_res, sub_res, event_res, rates, kinds, bitrates])
rec_b = compression([clist(0, [(0, "Main"), (2, "Event")]), clist(1, []), event_res, clist(4, []),
                     clist(6, [(2, "2"), (3, "3")])])
save("compress_a.bin", rec_a)
save("compress_ab.bin", rec_a + rec_b)
save("compress_a4.bin", rec_a * 4)
save("compress_a6.bin", rec_a * 6)
# Counts beyond the arrays and names that fill their field.
wild = compression([clist(0, [(0, "Main" + "x" * 28)], count=0xFFFFFFFF), clist(1, [(1, "y" * 32)], count=300),
                    clist(6, [(-1, "k")], count=1), clist(4, [], count=257)])
save("compress_wild.bin", wild)
print("records made in", out)
