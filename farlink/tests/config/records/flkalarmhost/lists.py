"""The counted alarm-host records: point configurations (136-byte entries both
sides) and the entry lists (828-byte caller entries; 112-byte device entries
in the new form, 44-byte ones in the old). Each returns (error, image): the
image holds the entries converted before a refused one."""

import struct

from . import direct

API_ENTRY = 828
ALL_ENTRIES = 16


def _bits(wire, w, api, a, n):
    for i in range(n):
        api[a + i] = (wire[w + i // 8] >> (i % 8)) & 1


def _pack_bits(api, a, wire, w, n):
    for i in range(n):
        wire[w + i // 8] |= (api[a + i] & 1) << (i % 8)


def point_decode(count, wire, api_before):
    api = bytearray(api_before)
    if len(wire) < 136 * count:
        return 6, api
    for i in range(count):
        w, a = 136 * i, 136 * i
        if struct.unpack_from('>H', wire, w)[0] != 136:
            return 6, api
        api[a:a + 136] = bytes(136)
        struct.pack_into('<I', api, a, 136)
        struct.pack_into('<I', api, a + 4, struct.unpack_from('>I', wire, w + 4)[0])
        api[a + 8:a + 40] = wire[w + 8:w + 40]
        api[a + 104] = wire[w + 104]
        if wire[w + 104] == 1:
            for o in (40, 44, 52, 56, 60, 64, 68, 72, 76):
                struct.pack_into('<I', api, a + o, struct.unpack_from('>I', wire, w + o)[0])
            api[a + 48] = wire[w + 48]
    return None, bytes(api)


def point_encode(count, api, wire_before):
    wire = bytearray(wire_before)
    for i in range(count):
        w, a = 136 * i, 136 * i
        if struct.unpack_from('<I', api, a)[0] != 136:
            return 17, wire
        wire[w:w + 136] = bytes(136)
        struct.pack_into('>HB', wire, w, 136, 1)
        struct.pack_into('>I', wire, w + 4, struct.unpack_from('<I', api, a + 4)[0])
        wire[w + 8:w + 40] = api[a + 8:a + 40]
        wire[w + 104] = api[a + 104]
        if api[a + 104] == 1:
            for o in (40, 44, 52, 56, 60, 64, 68, 72, 76):
                struct.pack_into('>I', wire, w + o, struct.unpack_from('<I', api, a + o)[0])
            wire[w + 48] = api[a + 48]
    return None, bytes(wire)


def _entry_common_get(wire, w, api, a, second_at):
    api[a:a + API_ENTRY] = bytes(API_ENTRY)
    struct.pack_into('<I', api, a, API_ENTRY)
    api[a + 4] = wire[w + 4]
    api[a + 5] = wire[w + second_at]
    api[a + 8:a + 28] = wire[w + 8:w + 28]


def new_decode(count, wire, all_items, api_before):
    api = bytearray(api_before)
    start = 4 if all_items else 0
    if all_items and count > ALL_ENTRIES:
        return 6, api
    if len(wire) < start + 112 * count:
        return 6, api
    for i in range(count):
        w, a = start + 112 * i, API_ENTRY * i
        if struct.unpack_from('>H', wire, w)[0] != 112 and wire[w + 2] != 1:
            return 6, api
        _entry_common_get(wire, w, api, a, 5)
        _bits(wire, w + 28, api, a + 28, 512)
        v = struct.unpack_from('>I', wire, w + 92)[0]
        for j in range(32):
            api[a + 540 + j] = (v >> j) & 1
    return None, bytes(api)


def new_encode(count, api, wire_before):
    wire = bytearray(wire_before)
    for i in range(count):
        w, a = 112 * i, API_ENTRY * i
        if struct.unpack_from('<I', api, a)[0] != API_ENTRY:
            return 17, wire
        wire[w:w + 112] = bytes(112)
        struct.pack_into('>HB', wire, w, 112, 1)
        wire[w + 4] = api[a + 4]
        wire[w + 5] = api[a + 5]
        wire[w + 8:w + 28] = api[a + 8:a + 28]
        _pack_bits(api, a + 28, wire, w + 28, 512)
        v = 0
        for j in range(32):
            v |= (api[a + 540 + j] & 1) << j
        struct.pack_into('>I', wire, w + 92, v)
    return None, bytes(wire)


def old_decode(count_word, wire, all_items, api_before):
    """count_word: with all_items, the reply's first word as the device-config
    path hands it (read in network order); the count is its first byte."""
    api = bytearray(api_before)
    count = count_word
    if all_items:
        count = struct.unpack('<I', struct.pack('>I', count_word))[0]
        if count > ALL_ENTRIES:
            return 6, api
    if len(wire) < 4 + 44 * count:
        return 6, api
    for i in range(count):
        w, a = 4 + 44 * i, API_ENTRY * i
        if struct.unpack_from('>I', wire, w)[0] != 44:
            return 6, api
        _entry_common_get(wire, w, api, a, 28)
    return None, bytes(api)


def old_encode(count, api, wire_before):
    wire = bytearray(wire_before)
    for i in range(count):
        w, a = 44 * i, API_ENTRY * i
        if struct.unpack_from('<I', api, a)[0] != API_ENTRY:
            return 17, wire
        wire[w:w + 44] = bytes(44)
        struct.pack_into('>I', wire, w, 44)
        wire[w + 4] = api[a + 4]
        wire[w + 28] = api[a + 5]
        wire[w + 8:w + 28] = api[a + 8:a + 28]
    return None, bytes(wire)


def random_point_wire(count, rng):
    w = bytearray(rng.randrange(256) for _ in range(136 * count))
    for i in range(count):
        struct.pack_into('>H', w, 136 * i, 136)
        w[136 * i + 104] = rng.choice((0, 1, 1, 2))
    return w


def random_point_api(count, rng):
    a = bytearray(rng.randrange(256) for _ in range(136 * count))
    for i in range(count):
        struct.pack_into('<I', a, 136 * i, 136)
        a[136 * i + 104] = rng.choice((0, 1, 1, 3))
    return a


def random_entry_wire(count, rng, old, lead=0):
    size = 44 if old else 112
    w = bytearray(rng.randrange(256) for _ in range(lead + size * count))
    for i in range(count):
        at = lead + size * i
        if old:
            struct.pack_into('>I', w, at, 44)
        else:
            c = rng.random()
            # Either half of the head lets an entry in.
            struct.pack_into('>HB', w, at, 112 if c < 0.7 else 5, 1 if c > 0.4 else 0)
    return w


def random_entry_api(count, rng):
    a = bytearray(rng.randrange(256) for _ in range(API_ENTRY * count))
    for i in range(count):
        struct.pack_into('<I', a, API_ENTRY * i, API_ENTRY)
    return a
