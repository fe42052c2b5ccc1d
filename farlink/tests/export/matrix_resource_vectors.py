#!/usr/bin/env python3
"""The matrix table exports, described from their record layouts alone. One
request per line on stdin, one answer line each (hex; "-" for no body):

  monitorlist seed=S count=N -> REPLY ROWS   a reply (20-byte head, the count at
                                16, N rows of 124) and the caller's 244-byte rows
  trunklist seed=S count=N   -> REPLY ROWS   the same with 300-byte rows
  request name=NAME [id=N] [a=A b=B] [kind=K] -> COMMAND BODY, or "refused 17"

Wire integers are big-endian, the caller's rows host (little-endian)."""

import ipaddress
import struct
import sys

ID_ONLY = {"DelCamera": 0x111505, "DelMonitor": 0x11150A, "DelMatrix": 0x11150E, "DelUser": 0x111516,
           "DelResourceInfo": 0x11151A, "DelUserGroup": 0x11151E, "GetSingleCameraInfo": 0x111502,
           "GetSingleMonitorInfo": 0x111507, "GetSingleMatrixInfo": 0x11150B, "GetUartParam": 0x11150F,
           "GetUserInfo": 0x111513, "GetResourceInfo": 0x111517, "GetUserGroupInfo": 0x11151B,
           "GetTrunkInfo": 0x11151F, "TrunkStatusQuery": 0x111525}
TWO_WORDS = {"GetCameraListInfo": 0x1111E4, "GetMonitorListInfo": 0x1111E6, "GetTrunkListInfo": 0x11190C}
NO_BODY = {"GetAllCameraInfo": 0x111501, "GetAllMonitorInfo": 0x111506, "GetAllMatrixInfo": 0x111527,
           "GetAllTrunkInfo": 0x111526}
TRUNK_CTRL = {1: 0x111522, 2: 0x111523, 3: 0x111524}


def filler(n, seed):
    return bytearray((i * 5 + seed * 17 + (i >> 7)) & 0xFF for i in range(n))


def ipv4_text(w):
    """The address record's network form: the octets in the order they travel."""
    return ("%u.%u.%u.%u" % (w[0], w[1], w[2], w[3])).encode()


def ipv6_text(b):
    """RFC 5952 text; an all-zero address leaves the text empty."""
    if not any(b):
        return b""
    return str(ipaddress.IPv6Address(bytes(b))).encode()


def monitor_row(w):
    a = bytearray(244)
    for off in (0, 4):
        struct.pack_into("<I", a, off, struct.unpack_from(">I", w, off)[0])
    a[8:40] = w[8:40]
    # The address block: the IPv4 word as text, the IPv6 bytes as text.
    a[40:56] = ipv4_text(w[40:44]).ljust(16, b"\0")
    a[56:184] = ipv6_text(w[44:60]).ljust(128, b"\0")
    struct.pack_into("<H", a, 184, struct.unpack_from(">H", w, 64)[0])
    a[186:196] = w[66:76]
    a[196:228] = w[76:108]
    a[228:244] = w[108:124]
    return a


def trunk_row(w):
    a = bytearray(w)
    for off in (0, 4):
        struct.pack_into("<I", a, off, struct.unpack_from(">I", w, off)[0])
    return a


def listing(f, size, convert):
    n, seed = int(f["count"]), int(f["seed"])
    reply = bytearray(20) + filler(size * n, seed)
    struct.pack_into(">I", reply, 16, n)
    rows = b"".join(convert(reply[20 + size * i:20 + size * (i + 1)]) for i in range(n))
    return "%s %s" % (reply.hex(), rows.hex() or "-")


def request(f):
    name = f["name"]
    i = lambda k: int(f[k], 0)
    if name in ID_ONLY:
        return "0x%X %s" % (ID_ONLY[name], struct.pack(">I", i("id")).hex())
    if name in TWO_WORDS:
        return "0x%X %s" % (TWO_WORDS[name], struct.pack(">II", i("a"), i("b")).hex())
    if name in NO_BODY:
        return "0x%X -" % NO_BODY[name]
    if name == "TrunkCtrl":
        kind = i("kind") & 0xFF
        if kind not in TRUNK_CTRL:
            return "refused 17"
        return "0x%X %s" % (TRUNK_CTRL[kind], struct.pack(">I", i("id")).hex())
    raise SystemExit("unknown request " + name)


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    f = dict(w.split("=", 1) for w in words[1:])
    if words[0] == "monitorlist":
        print(listing(f, 124, monitor_row))
    elif words[0] == "trunklist":
        print(listing(f, 300, trunk_row))
    else:
        print(request(f))
