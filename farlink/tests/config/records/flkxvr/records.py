"""The recorder unit's records of the configuration dispatch.

Small records: 16-bit head whose length alone is compared on a read; the
caller's record is zeroed and gets its size word; a write needs the caller's
size word, zeroes the device record and writes the length with version 0.
Versioned results: the caller's record is zeroed first; a record version
other than 0, or a length other than the size, is refused (6)."""

import struct

# name: (size, fields) with fields (kind, offset[, n]) at the same offset both
# sides: u8, u16, u32 (network <-> host), raw n.
SMALL = {
    'ConvertXVRCfg6214': (40, [('u32', 4)]),
    'ConvertXVRCfg6218': (36, [('u8', 4), ('u8', 5)]),
    'ConvertXVRCfg6168': (132, [('u8', 4)]),
    'ConvertXVRCfg6170': (132, [('u8', 4)]),
    'ConvertXVRCfg6175': (132, [('u8', 4)]),
}
VERSIONED = {
    'ConvertMRDSearchResult': (68, [('raw', 4, 32), ('raw', 36, 31)], None),
    'ConvertAccessDeviceChannelInfo': (104, [('u32', 4), ('raw', 8, 64)], None),
    'ConvertPreviewSwitchCfg': (168, [('u16', 4 + 2 * i) for i in range(64)] +
                                [('u8', 132), ('u8', 133), ('u8', 134)], 6),
}


def _get(fields, w, a):
    for f in fields:
        if f[0] == 'u8':
            a[f[1]] = w[f[1]]
        elif f[0] == 'raw':
            a[f[1]:f[1] + f[2]] = w[f[1]:f[1] + f[2]]
        else:
            n = 2 if f[0] == 'u16' else 4
            a[f[1]:f[1] + n] = bytes(reversed(w[f[1]:f[1] + n]))


def _set(fields, a, w):
    for f in fields:
        if f[0] == 'u8':
            w[f[1]] = a[f[1]]
        elif f[0] == 'raw':
            w[f[1]:f[1] + f[2]] = a[f[1]:f[1] + f[2]]
        else:
            n = 2 if f[0] == 'u16' else 4
            w[f[1]:f[1] + n] = bytes(reversed(a[f[1]:f[1] + n]))


def record(name):
    if name in SMALL:
        size, fields = SMALL[name]
        return size, fields, 17, False
    size, fields, set_error = VERSIONED[name]
    return size, fields, set_error, True


def decode(name, wire, before):
    """(error, caller record after the call)."""
    size, fields, _, versioned = record(name)
    api = bytearray(before)
    if versioned:
        api[0:size] = bytes(size)
        if wire[2] != 0:
            return 6, bytes(api)
    if struct.unpack_from('>H', wire, 0)[0] != size:
        return 6, bytes(api)
    api[0:size] = bytes(size)
    struct.pack_into('<I', api, 0, size)
    _get(fields, wire, api)
    return None, bytes(api)


def encode(name, api):
    """(error, device record); 'refused' for a read-only record."""
    size, fields, set_error, versioned = record(name)
    if set_error is None:
        return 'refused', None
    if struct.unpack_from('<I', api, 0)[0] != size:
        return set_error, None
    w = bytearray(size)
    struct.pack_into('>HB', w, 0, size, 0)
    _set(fields, api, w)
    return None, bytes(w)


def user_right_decode(count, wire, before):
    api = bytearray(before)
    api[0:152 * count] = bytes(152 * count)
    for i in range(count):
        w = wire[152 * i:152 * i + 152]
        if struct.unpack_from('>H', w, 0)[0] != 152:
            return 6, bytes(api)
        struct.pack_into('<I', api, 152 * i, 152)
        api[152 * i + 4:152 * i + 24] = w[4:24]
    return None, bytes(api)


def user_right_encode(count, api, before):
    wire = bytearray(before)
    wire[0:152 * count] = bytes(152 * count)
    for i in range(count):
        a = api[152 * i:152 * i + 152]
        if struct.unpack_from('<I', a, 0)[0] != 152:
            return 17, bytes(wire)
        struct.pack_into('>H', wire, 152 * i, 152)
        wire[152 * i + 4:152 * i + 24] = a[4:24]
    return None, bytes(wire)
