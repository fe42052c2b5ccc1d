"""Conditions of the recorder's long-configuration starts, caller to device.
Each encode returns (error, wire); error 17 for a condition too short."""

import struct

from flkalarmhost import direct


def nas(api):
    # Address record at 0 (IPv4 first octet first), the port word at 24.
    if len(api) < 146:
        return 17, None
    w = bytearray(36)
    w[0:20] = direct.ip_to_wire(api[0:144])[0:20]
    struct.pack_into('>H', w, 24, struct.unpack_from('<H', api, 144)[0])
    return None, bytes(w)


def cond6172(api):
    if len(api) < 260:
        return 17, None
    return None, bytes(api[0:260])


def stream_info(api72):
    w = bytearray(72)
    struct.pack_into('>I', w, 0, 72)
    w[4:36] = api72[4:36]
    struct.pack_into('>I', w, 36, struct.unpack_from('<I', api72, 36)[0])
    return bytes(w)


def cond6174(api):
    if len(api) < 4868:
        return 17, None
    w = bytearray(4868)
    for i in range(64):
        w[72 * i:72 * i + 72] = stream_info(api[72 * i:72 * i + 72])
    w[4608:4868] = api[4608:4868]
    return None, bytes(w)


def inquest_room(api):
    if len(api) < 24:
        return 17, None
    return None, bytes([api[0]]) + bytes(23)


def cond6408(api):
    n = len(api) // 4
    return None, struct.pack('>I', n) + b''.join(struct.pack('>I', struct.unpack_from('<I', api, 4 * i)[0])
                                                for i in range(n))


def ipv6_list(api):
    if len(api) < 76:
        return 17, None
    w = bytearray(76)
    struct.pack_into('>I', w, 0, struct.unpack_from('<I', api, 0)[0])
    w[4:8] = api[4:8]
    w[8:10] = api[8:10]
    return None, bytes(w)


def cond5101(api):
    if len(api) < 36:
        return 17, None
    w = bytearray(292)
    w[4:36] = api[4:36]
    return None, bytes(w)


def gop_info(api, version=0):
    # Only the first 24 bytes are read; the size word must say 280.
    if len(api) < 24 or struct.unpack_from('<I', api, 0)[0] != 280:
        return 17, None
    w = bytearray(280)
    struct.pack_into('>HB', w, 0, 280, version)
    struct.pack_into('>I', w, 4, struct.unpack_from('<I', api, 4)[0])
    struct.pack_into('>H', w, 8, struct.unpack_from('<H', api, 8)[0])
    w[10:16] = api[10:16]
    struct.pack_into('>H', w, 16, struct.unpack_from('<H', api, 16)[0])
    w[18:24] = api[18:24]
    return None, bytes(w)


# API command, converter name, the condition's size as the start gives it,
# the wire size, the encoder.
CONDITIONS = [
    (6161, 'ConvertFindNasDirectory', 156, 36, nas),
    (6172, 'ConvertXVRCond6172', 260, 260, cond6172),
    (6174, 'ConvertStreamInfoCond6174', 4868, 4868, cond6174),
    (6350, 'ConvertInquestRoom', 24, 24, inquest_room),
    (6408, 'ConvertXVRCond6408', 16, 20, cond6408),
    (3236, 'ConvertGetIpv6ListCond', 76, 76, ipv6_list),
    (5101, 'ConvertXVRCond5101', 292, 292, cond5101),
    (6305, 'ConvertGopInfo', 280, 280, gop_info),
]
