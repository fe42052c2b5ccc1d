"""Audio names, the GB/T 28181 channel and alarm-input records, their
conditions and the preset names. Functions return (result, error, image)."""

import struct


def le32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def vlen(w):
    """The versioned head: (total length, version)."""
    return struct.unpack_from('>H', w, 0)[0] + w[3] * 65535, w[2]


def head(w, o, n):
    struct.pack_into('>HBB', w, o, n, 0, 0)


def n_of(count):
    return 1 if count == 0 else count


def audio_get(count, wire):
    n = n_of(count)
    a = bytearray(100 * n)
    for i in range(n):
        w = wire[100 * i:100 * (i + 1)]
        if vlen(w)[0] < 100:
            return -1, 6, bytes(a)
        struct.pack_into('<I', a, 100 * i, 100)
        a[100 * i + 4:100 * i + 36] = w[4:36]
    return 0, None, bytes(a)


def audio_set(count, api):
    n = n_of(count)
    w = bytearray(100 * n)
    for i in range(n):
        x = api[100 * i:100 * (i + 1)]
        if le32(x, 0) != 100:
            return -1, 17, bytes(w)
        head(w, 100 * i, 100)
        w[100 * i + 4:100 * i + 36] = x[4:36]
    return 0, None, bytes(w)


def rec324_get(count, wire):
    n = n_of(count)
    a = bytearray(324 * n)
    for i in range(n):
        w = wire[324 * i:324 * (i + 1)]
        length, version = vlen(w)
        if version == 0 and length != 324:
            return -1, 6, bytes(a)
        struct.pack_into('<I', a, 324 * i, 324)
        a[324 * i + 4:324 * i + 68] = w[4:68]
    return 0, None, bytes(a)


def rec324_set(count, api):
    n = n_of(count)
    w = bytearray(324 * n)
    for i in range(n):
        x = api[324 * i:324 * (i + 1)]
        if le32(x, 0) != 324:
            return -1, 17, bytes(w)
        head(w, 324 * i, 324)
        w[324 * i + 4:324 * i + 68] = x[4:68]
    return 0, None, bytes(w)


def channel_index_cond(count, api):
    n = n_of(count)
    w = bytearray(76 * n)
    for i in range(n):
        x = api[76 * i:76 * (i + 1)]
        if le32(x, 0) != 76:
            return -1, 17, bytes(w)
        head(w, 76 * i, 76)
        struct.pack_into('>II', w, 76 * i + 4, le32(x, 4), le32(x, 8))
    return 0, None, bytes(w)


def gbt_alarm_in_cond(count, api):
    n = n_of(count)
    w = bytearray(108 * n)
    for i in range(n):
        x = api[108 * i:108 * (i + 1)]
        if le32(x, 0) != 72:
            return -1, 17, bytes(w)
        struct.pack_into('>I', w, 108 * i, 72)
        w[108 * i + 4:108 * i + 36] = x[4:36]
        struct.pack_into('>I', w, 108 * i + 36, le32(x, 36))
        struct.pack_into('>I', w, 108 * i + 72, le32(x, 72))
    return 0, None, bytes(w)


def preset_name_set(api):
    if le32(api, 0) != 104:
        return -1, 17, bytes(104)
    w = bytearray(104)
    head(w, 0, 104)
    struct.pack_into('>H', w, 4, struct.unpack_from('<H', api, 4)[0])
    w[8:40] = api[8:40]
    return 0, None, bytes(w)


def preset_names_get(reply):
    """3383: a count word, then the entries; into 256 API entries."""
    a = bytearray(256 * 104)
    if len(reply) < 4:
        return -1, 6, bytes(a)
    count = struct.unpack_from('>I', reply, 0)[0]
    if count > 256 or count * 104 + 4 > len(reply):
        return -1, 6, bytes(a)
    for i in range(count):
        w = reply[4 + 104 * i:4 + 104 * (i + 1)]
        length, version = vlen(w)
        if length != 104 and version == 0:
            return -1, 6, bytes(a)
        struct.pack_into('<I', a, 104 * i, 104)
        struct.pack_into('<H', a, 104 * i + 4, struct.unpack_from('>H', w, 4)[0])
        a[104 * i + 8:104 * i + 40] = w[8:40]
    return 0, None, bytes(a)
