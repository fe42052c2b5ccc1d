"""The start conditions of the remote configurations 3387 to 3391 described
for the bodies of 3390 and 3391: the caller's 1664-byte condition (size word
1664) becomes a cleared 1548-byte device condition with the versioned head
(1548, version 0) and the body at 4."""

import ipaddress
import struct

API = 1664
WIRE = 1548


def _texts(api144):
    """The 20-byte address: IPv4 as a host-order integer (first octet most
    significant, little-endian in memory), then the 16 IPv6 bytes."""
    v4 = api144[0:16].split(b'\0')[0].decode('latin-1')
    v6 = api144[16:144].split(b'\0')[0].decode('latin-1')
    try:
        n4 = int(ipaddress.IPv4Address(v4))
    except ValueError:
        n4 = 0
    try:
        w6 = ipaddress.IPv6Address(v6).packed
    except ValueError:
        w6 = bytes(16)
    return struct.pack('<I', n4) + w6


def body3390(api):
    """532 bytes with size word 532 -> 532 wire bytes; (error, wire)."""
    if struct.unpack_from('<I', api, 0)[0] != 532:
        return 17, None
    w = bytearray(532)
    struct.pack_into('>HBB', w, 0, 532, 0, 0)
    w[4], w[5] = api[4], api[5]
    struct.pack_into('>H', w, 6, struct.unpack_from('<H', api, 6)[0])
    w[8:72] = api[8:72]
    w[8:28] = _texts(api[8:152])
    for o, n in ((152, 32), (184, 16), (200, 64), (264, 64), (328, 6)):
        w[o:o + n] = api[o:o + n]
    return None, bytes(w)


def cond(command, api):
    """(error, wire) for 3390 and 3391."""
    if struct.unpack_from('<I', api, 0)[0] != API:
        return 17, None
    w = bytearray(WIRE)
    struct.pack_into('>HBB', w, 0, WIRE, 0, 0)
    if command == 3390:
        e, b = body3390(api[4:4 + 532])
        if e:
            return e, None
        w[4:4 + 532] = b
    else:
        w[4:24] = _texts(api[4:148])
    return None, bytes(w)
