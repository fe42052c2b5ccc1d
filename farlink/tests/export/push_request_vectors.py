#!/usr/bin/env python3
"""The bodies of the push-mode requests and the mobile-network extras, described
from the wire layout alone. Reads one request per line ("kind field=value ...")
and prints its body in hex; "dialapi" prints the application record that a
dial-parameter reply gives."""

import ipaddress
import struct
import sys


def written_ipv4(text):
    parts = text.split(".")
    try:
        nums = [int(p) for p in parts]
    except ValueError:
        return bytes(4)
    if len(nums) != 4 or any(n < 0 or n > 255 for n in nums):
        return bytes(4)
    return bytes(nums)


def wire_address(v4, v6):
    """The 20-byte address: IPv4 first octet first, then the 16 IPv6 bytes."""
    out = bytearray(20)
    try:
        out[0:4] = ipaddress.IPv4Address(v4).packed
    except ValueError:
        pass
    if v6:
        out[4:20] = ipaddress.IPv6Address(v6).packed
    return bytes(out)


def address_text(wire20):
    """The 144-byte text block of a 20-byte address: dotted IPv4 (16 bytes),
    then the IPv6 text (128 bytes; the unspecified address reads "::")."""
    out = bytearray(144)
    v4 = "%d.%d.%d.%d" % tuple(wire20[0:4])
    out[0:len(v4)] = v4.encode()
    v6 = ipaddress.IPv6Address(bytes(wire20[4:20])).compressed
    out[16:16 + len(v6)] = v6.encode()
    return bytes(out)


def text_field(block, at, size):
    return block[at:at + size].split(b"\0")[0].decode()


def address_wire(block144):
    return wire_address(text_field(block144, 0, 16), text_field(block144, 16, 128))


# The dial parameter's fields: (API offset, wire offset, size, kind); kind
# 'b' bytes as they are, 'n' a 16-bit number in network order on the wire,
# 'a' an address (144-byte text / 20-byte wire form).
DIAL_FIELDS = [(4, 4, 4, 'b'), (8, 8, 10, 'b'), (18, 18, 2, 'n'), (20, 20, 32, 'b'), (52, 52, 32, 'b'),
               (84, 84, 32, 'b'), (116, 116, 32, 'b'), (148, 148, 144, 'a'), (292, 172, 144, 'a'),
               (436, 196, 2, 'n'), (438, 198, 1, 'b'), (439, 199, 25, 'b'), (464, 224, 2, 'n'),
               (466, 226, 2, 'n'), (468, 228, 1, 'b'), (469, 229, 7, 'b'), (476, 236, 32, 'b'),
               (508, 268, 24, 'b')]


def dial_wire(api):
    w = bytearray(292)
    struct.pack_into(">HB", w, 0, 292, 1)
    for a, o, n, kind in DIAL_FIELDS:
        if kind == 'a':
            w[o:o + 20] = address_wire(api[a:a + 144])
        elif kind == 'n':
            w[o:o + 2] = struct.pack(">H", struct.unpack("<H", api[a:a + 2])[0])
        else:
            w[o:o + n] = api[a:a + n]
    return bytes(w)


def dial_api(wire):
    a = bytearray(532)
    struct.pack_into("<I", a, 0, 532)
    for at, o, n, kind in DIAL_FIELDS:
        if kind == 'a':
            a[at:at + 144] = address_text(wire[o:o + 20])
        elif kind == 'n':
            a[at:at + 2] = struct.pack("<H", struct.unpack(">H", wire[o:o + 2])[0])
        else:
            a[at:at + n] = wire[o:o + n]
    return bytes(a)


def sms_time(text):
    y, mo, d, h, mi, sec = (int(x) for x in text.split(","))
    return struct.pack(">HBBBBBx", y, mo, d, h, mi, sec)


def body(kind, f):
    i = lambda k: int(f.get(k, "0"), 0)
    if kind == "push":
        b = bytearray(48)
        struct.pack_into(">HBxHBB", b, 0, 48, 1, i("channel"), i("stream"), i("b152"))
        b[12:32] = wire_address(f.get("ip", ""), f.get("ip6", ""))
        struct.pack_into(">HHB", b, 36, i("port"), i("port2"), i("b150"))
        struct.pack_into(">I", b, 44, i("id"))
        return b
    if kind == "query":
        return struct.pack(">HBxI4x", i("channel"), i("stream"), i("id"))  # 12 bytes, the last four zero
    target = bytearray(52)
    target[0:4] = written_ipv4(f.get("ip", ""))
    struct.pack_into(">H", target, 24, i("port"))
    struct.pack_into(">I", target, 28, i("id"))
    if kind == "byname":
        return f.get("name", "").encode().ljust(100, b"\0") + target
    if kind == "bytime":
        words = [int(x) for x in f["start"].split(",")] + [int(x) for x in f["stop"].split(",")]
        return struct.pack(">Hxx12I", i("channel"), *words) + target
    if kind == "voice":
        b = bytearray(32)
        b[0] = i("value")
        b[4:8] = written_ipv4(f.get("ip", ""))
        struct.pack_into(">H", b, 28, i("port"))
        return b
    if kind == "alarm":
        b = bytearray(32)
        b[0:4] = written_ipv4(f.get("ip", ""))
        struct.pack_into(">H", b, 24, i("port"))
        return b
    if kind == "close":
        return struct.pack(">I", i("id"))
    if kind == "jpeg":
        # The channel, then a 20-byte block: length 20, flag bit 0, the
        # record's two 16-bit words, its byte 4, its bytes 5 to 14, its byte 15.
        rec = bytes.fromhex(f["record"])
        w0, w1 = struct.unpack("<HH", rec[0:4])
        return struct.pack(">IHBxHH", i("channel"), 20, 1, w0, w1) + rec[4:5] + rec[5:15] + rec[15:16]
    if kind == "dialget":
        return bytes.fromhex(f["selector"])[0:1] + bytes(7)
    if kind == "dialset":
        return bytes.fromhex(f["selector"])[0:2] + bytes(6) + dial_wire(bytes.fromhex(f["api"]))
    if kind == "dialapi":
        return dial_api(bytes.fromhex(f["wire"]))
    if kind == "smslist":
        return sms_time(f["from"]) + sms_time(f["to"])
    if kind == "smsindex":
        return struct.pack(">I", i("index"))
    if kind == "sms":
        return bytes.fromhex(f["record"])[0:172]
    raise SystemExit("unknown request " + kind)


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    fields = dict(w.split("=", 1) for w in words[1:])
    print(bytes(body(words[0], fields)).hex())
