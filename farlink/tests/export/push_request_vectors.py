#!/usr/bin/env python3
"""The bodies of the push-mode requests, described from the wire layout alone.
Reads one request per line ("kind field=value ...") and prints its body in hex."""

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
    raise SystemExit("unknown request " + kind)


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    fields = dict(w.split("=", 1) for w in words[1:])
    print(bytes(body(words[0], fields)).hex())
