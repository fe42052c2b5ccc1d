"""Remote-control bodies: what the tables choose (device command, wire size)
and the body the converters build from the caller's record.

Each function returns (result, error, device command, body); result -1 means
the call fails with error before anything is sent."""

import struct


def le32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def head16(w, length, version=0):
    struct.pack_into('>HBB', w, 0, length, version, 0)


def cmd3402(api, support_e):
    if len(api) < 104:
        return -1, 17, 0, b''
    if support_e & 0x04:
        if le32(api, 0) != 104:
            return -1, 17, 0x90102, b''
        w = bytearray(104)
        head16(w, 104)
        w[4:36] = api[4:36]
        struct.pack_into('>I', w, 36, le32(api, 36))
        w[40] = api[40]
        return 0, None, 0x90102, bytes(w)
    if api[40] not in (0, 1):
        return -1, 17, 0, b''
    return 0, None, 0x90100 + api[40], struct.pack('>I', le32(api, 36))


def cmd20001(api):
    if le32(api, 0) != 60:
        return -1, 17, 0x200001, b''
    w = bytearray(32)
    head16(w, 32)
    struct.pack_into('>I', w, 4, le32(api, 4))
    mask = 0
    for i in range(32):
        mask |= api[8 + i] << i
    struct.pack_into('>I', w, 8, mask & 0xFFFFFFFF)
    return 0, None, 0x200001, bytes(w)


def cmd20002(api):
    if le32(api, 0) != 48:
        return -1, 17, 0x200002, b''
    w = bytearray(32)
    head16(w, 32)
    struct.pack_into('>I', w, 4, le32(api, 4))
    lo = hi = 0
    for i in range(8):
        lo |= api[8 + i] << i
        hi |= api[16 + i] << i
    w[8] = lo & 255
    w[9] = hi & 255
    return 0, None, 0x200002, bytes(w)


def cmd6403(api):
    if le32(api, 0) != 48:
        return -1, 17, 0x116053, b''
    w = bytearray(48)
    for o in (0, 4, 8, 12):
        struct.pack_into('>I', w, o, le32(api, o))
    w[16] = api[16]
    return 0, None, 0x116053, bytes(w)


def cmd6404(api):
    if le32(api, 0) != 28:
        return -1, 17, 0x116054, b''
    w = bytearray(28)
    for o in (0, 4, 8):
        struct.pack_into('>I', w, o, le32(api, o))
    return 0, None, 0x116054, bytes(w)


def cmd9032_new(api):
    if le32(api, 0) != 428:
        return -1, 17, 0x119007, b''
    w = bytearray(api[:428])
    head16(w, 428)
    for o in (4, 60, 96):
        struct.pack_into('>I', w, o, le32(api, o))
    if api[8] == 0:
        struct.pack_into('>H', w, 164, struct.unpack_from('<H', api, 164)[0])
    elif api[8] == 1:
        for o in (232, 234):
            struct.pack_into('>H', w, o, struct.unpack_from('<H', api, o)[0])
    if le32(api, 96) == 1:
        for k in range(12):
            struct.pack_into('>I', w, 300 + 4 * k, le32(api, 300 + 4 * k))
    return 0, None, 0x119007, bytes(w)


def cmd9032_old(api):
    """The older road: (result, error, decoder channel, 252-byte record)."""
    if api[8] == 1:
        return -1, 23, 0, b''
    r = bytearray(252)
    struct.pack_into('<I', r, 0, 252)
    r[4:20] = api[100:116]
    r[20:22] = api[164:166]
    r[22] = api[60]
    r[24:56] = api[12:44]
    r[56:72] = api[44:60]
    r[72:76] = api[96:100]
    r[76:100] = api[300:324]
    r[100:124] = api[324:348]
    r[124:252] = api[300:428]
    return 0, None, le32(api, 4), bytes(r)


def cmd3313(api, version):
    if le32(api, 0) != 80:
        return -1, 17, b''
    code, value = le32(api, 8), le32(api, 12)
    if version < 0x0300209C and code in (34, 35, 36, 44, 45):
        value = (value - 1) & 0xFFFFFFFF
    return 0, None, struct.pack('>3I', le32(api, 4), code, value)


def cmd0x116301(api):
    if le32(api, 0) != 68:
        return -1, 17, b''
    w = bytearray(68)
    head16(w, 68, api[2])
    struct.pack_into('>I', w, 4, le32(api, 4))
    return 0, None, bytes(w)
