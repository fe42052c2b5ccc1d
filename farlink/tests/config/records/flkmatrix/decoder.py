"""The records of the matrix-decode calls, by conversion type, with the V41
stream-source union, the transmission tables and the camera list."""

import struct

from . import fields as F

T12 = F.twelve_u32

# One link of the decoder info record, also the special-connection record (72 / 70).
LINK = [('v4t', 0, 0), ('u16', 4, 16), ('raw', 8, 18, 32), ('raw', 40, 50, 16),
        ('u8', 6, 66), ('u8', 7, 67), ('u8', 56, 68)]

OUTPUT = [('u8', 0, 0), ('u8', 1, 282), ('u8', 2, 283)] + F.repeat(LINK, 4, 72, 70, 4, 2)

PORT = [('u32', 0, 0), ('v4t', 4, 4), ('u16', 8, 20), ('u16', 10, 22)]

LINK_STATE = [('u32', 0, 0), ('v4t', 4, 4), ('u16', 8, 20), ('u8', 10, 22), ('u8', 11, 23), ('u32', 12, 24)]
LINK_STATE_ARMS = {
    1: [('raw', 16, 28, 32), ('raw', 48, 60, 16)],
    2: [('raw', 16, 28, 32), ('raw', 48, 60, 16)],
    3: [('raw', 16, 28, 100)],
    4: [('u32', 16, 28), ('raw', 20, 32, 32), ('raw', 52, 64, 16)] + T12(68, 80),
}

PLAYBACK_ARMS = {
    1: [('raw', 12, 24, 100)],
    2: [('u32', 12, 24), ('raw', 16, 28, 32), ('raw', 48, 60, 16)] + T12(64, 76),
}

# type: (name, wire size, API size, head, fields)
RECORDS = {
    4112: ('dec_info', 1256, 1144, 'len32', [('u32', 4, 4)] + F.repeat(OUTPUT, 4, 308, 284, 8, 8)),
    4113: ('trans_port', 36, 60, 'len32', F.repeat(PORT, 2, 16, 28, 4, 4)),
    4114: ('playback_ctrl', 112, 124, 'len32', [('v4t', 4, 4), ('u16', 8, 20), ('u16', 10, 22)]),
    4115: ('special_con', 72, 70, 'none', LINK),
    4116: ('cur_link_status', 468, 516, 'len32', F.repeat(LINK_STATE, 4, 116, 128, 4, 4)),
    4160: ('dynamic_decode', 64, 76, 'len32',
           [('v4t', 4, 4), ('u16', 8, 20), ('u8', 10, 22), ('u8', 11, 23), ('u8', 12, 24), ('r16', 13, 25),
            ('u8', 15, 27), ('raw', 16, 28, 32), ('raw', 48, 60, 16)]),
    4168: ('cfg4168', 32, 32, 'len32', [('u16', 4, 4), ('u16', 6, 6), ('raw', 8, 8, 24)]),
    4169: ('chan_status', 76, 76, 'len32', [('u32', 4, 4), ('u32', 8, 8), ('raw', 12, 12, 64)]),
    4170: ('chan_info', 244, 256, 'len32',
           [('v4t', 4, 4), ('u16', 8, 20), ('u8', 10, 22), ('u8', 11, 23), ('u8', 12, 24, 'get'), ('r16', 13, 25),
            ('u8', 15, 27), ('raw', 16, 28, 32), ('raw', 48, 60, 16), ('u32', 64, 76)] + T12(68, 80) +
           [('raw', 116, 128, 128)]),
    4172: ('remote_play', 240, 252, 'len32',
           [('v4t', 4, 4), ('u16', 8, 20), ('u8', 10, 22), ('u8', 11, 23), ('raw', 12, 24, 32),
            ('raw', 44, 56, 16), ('u32', 60, 72)] + T12(64, 76) + [('raw', 112, 124, 128)]),
    4253: ('remote_play_v41', 324, 444, 'len32',
           [('ip1', 4, 4), ('u16', 28, 148), ('u8', 30, 150), ('u8', 31, 151), ('raw', 32, 152, 32),
            ('raw', 64, 184, 16), ('u32', 80, 200)] + T12(84, 204) + [('raw', 132, 252, 128), ('raw', 260, 380, 64)]),
    4352: ('dynamic_decode_v30', 252, 492, 'len32',
           [('u8', 4, 4), ('r16', 5, 5), ('u8', 7, 7), ('v4t', 8, 8), ('u16', 32, 152), ('u8', 34, 154),
            ('raw', 35, 155, 68), ('u8', 103, 223), ('ip1', 104, 224), ('u16', 128, 368)] +
           [('u8', 130 + i, 370 + i) for i in range(5)] +
           [('u8', 137, 377), ('r16', 138, 378), ('raw', 140, 380, 96), ('raw', 236, 476, 16)]),
    4353: ('chan_info_v30', 504, 864, 'len32',
           [('u8', 4, 4), ('v4t', 8, 8), ('u16', 32, 152), ('u8', 34, 154), ('v4t', 104, 224), ('u16', 128, 368)] +
           [('u8', 130 + i, 370 + i) for i in range(7)] +
           [('r16', 138, 378), ('raw', 140, 380, 64), ('raw', 204, 444, 32), ('raw', 236, 476, 16),
            ('u32', 252, 492)] + T12(256, 496) +
           [('raw', 304, 544, 128), ('u32', 432, 672), ('u16', 436, 676), ('u16', 438, 678), ('v4t', 440, 680),
            ('u8', 464, 824), ('raw', 467, 825, 4), ('u8', 471, 829), ('raw', 472, 832, 32)]),
    4354: ('dynamic_decode_ex', 384, 624, 'len32',
           [('r32', 4, 4), ('u8', 8, 8), ('v4t', 12, 12), ('u16', 36, 156), ('u8', 38, 158), ('v4t', 108, 228),
            ('u16', 132, 372), ('u8', 134, 374), ('u8', 135, 375), ('u8', 136, 376), ('u8', 137, 377),
            ('r16', 142, 382), ('raw', 208, 448, 32), ('raw', 240, 480, 16), ('raw', 256, 496, 128)]),
    0x119001: ('dynamic_decode_v41', 372, 372, 'v41', [('u8', 4, 4)]),
    0x119002: ('loop_v41', 19480, 19480, 'v41',
               [('u32', 4, 4)] + F.repeat([('u8', 0, 0), ('u8', 1, 1)], 64, 304, 304, 8, 8)),
    0x119004: ('chan_info_v41', 560, 680, 'v41',
               [('u8', 4, 4), ('u32', 308, 308)] + T12(312, 312) +
               [('raw', 360, 360, 128), ('u32', 488, 488), ('u16', 492, 492), ('u16', 494, 494), ('v4t', 496, 496),
                ('u8', 520, 640), ('raw', 523, 641, 4), ('u8', 527, 645), ('raw', 528, 648, 32)]),
}

# Where each V41 record holds its unions: (kind byte offset, union offset).
V41_UNIONS = {
    0x119001: [(4, 8)],
    0x119002: [(8 + 304 * i + 1, 8 + 304 * i + 4) for i in range(64)],
    0x119004: [(4, 8)],
}

SRC_ARMS = {
    1: [('u16', 68, 68), ('u8', 70, 70), ('u8', 76, 76), ('raw', 77, 77, 32), ('u32', 112, 112),
        ('raw', 140, 140, 64), ('u16', 204, 204), ('raw', 206, 206, 8)],
    2: [('raw', 0, 0, 241)],
    3: [('raw', 0, 0, 300), ('u16', 132, 132), ('u32', 136, 136), ('u16', 220, 220), ('u16', 292, 292)],
}


def _mirror(word, byte):
    if byte != 0 and word == 0:
        return byte, byte
    if byte == 0 and 1 <= word <= 255:
        return word, word
    return word, byte


def src_v41(kind, src, get):
    """The 300-byte union converted; src is the wire union (get) or the API union (set)."""
    out = bytearray(300)
    arm = SRC_ARMS.get(kind)
    if arm is None:
        return bytes(out)
    w = bytearray(src) if get else out
    a = out if get else bytearray(src)
    F.run(arm, w, a, get)
    if kind == 1:
        if get:
            word, byte = _mirror(struct.unpack_from('<I', out, 112)[0], out[206])
            struct.pack_into('<I', out, 112, word)
            out[206] = byte
        else:
            word, byte = _mirror(struct.unpack_from('<I', src, 112)[0], src[206])
            struct.pack_into('>I', out, 112, word)
            out[206] = byte
    return bytes(out)


def all_fields(t):
    """Every field the record reads or writes, arms included (for the random images)."""
    name, ws, as_, head, fl = RECORDS[t]
    out = list(fl)
    if t == 4114:
        out += PLAYBACK_ARMS[1] + PLAYBACK_ARMS[2]
    if t == 4116:
        for k in (1, 3, 4):
            out += F.repeat(LINK_STATE_ARMS[k], 4, 116, 128, 4, 4)
    return out


def _arms(t, wire, api, get):
    if t == 4114:
        kind = struct.unpack_from('>H', wire, 10)[0] if get else struct.unpack_from('<H', api, 22)[0]
        if kind in PLAYBACK_ARMS:
            F.run(PLAYBACK_ARMS[kind], wire, api, get)
    if t == 4116:
        for i in range(4):
            w0, a0 = 4 + 116 * i, 4 + 128 * i
            kind = struct.unpack_from('>I', wire, w0)[0] if get else struct.unpack_from('<I', api, a0)[0]
            if kind in LINK_STATE_ARMS:
                F.run(LINK_STATE_ARMS[kind], wire, api, get, w0, a0)
    if t == 4169:
        if get:
            struct.pack_into('<I', api, 4, (struct.unpack_from('<I', api, 4)[0] - 1) & 0xFFFFFFFF)
        else:
            struct.pack_into('>I', wire, 4, (struct.unpack_from('>I', wire, 4)[0] + 1) & 0xFFFFFFFF)
    if t in V41_UNIONS:
        for kind_at, at in V41_UNIONS[t]:
            if get:
                api[at:at + 300] = src_v41(wire[kind_at], wire[at:at + 300], True)
            else:
                wire[at:at + 300] = src_v41(api[kind_at], api[at:at + 300], False)


def decode(t, wire):
    """(error, API image): the error 6 (17 for the V41 records) of a wrong length word."""
    t = 0x119002 if t == 0x119003 else t
    name, ws, as_, head, fl = RECORDS[t]
    if head != 'none' and struct.unpack_from('>I', wire, 0)[0] != ws:
        return (17 if head == 'v41' else 6), None
    api = bytearray(as_)
    if head != 'none':
        struct.pack_into('<I', api, 0, as_)
    F.run(fl, bytearray(wire), api, True)
    _arms(t, bytearray(wire), api, True)
    return 0, bytes(api)


def encode(t, api):
    t = 0x119002 if t == 0x119003 else t
    name, ws, as_, head, fl = RECORDS[t]
    if head != 'none' and struct.unpack_from('<I', api, 0)[0] != as_:
        return 17, None
    wire = bytearray(ws)
    if head != 'none':
        struct.pack_into('>I', wire, 0, ws)
    F.run(fl, wire, bytearray(api), False)
    _arms(t, wire, bytearray(api), False)
    return 0, bytes(wire)


def random_wire(t, rng, kind=None):
    name, ws, as_, head, fl = RECORDS[t]
    w = bytearray(rng.randrange(256) for _ in range(ws))
    if head != 'none':
        struct.pack_into('>I', w, 0, ws)
    F.fix_wire(all_fields(t), w, rng)
    _pick_kinds(t, w, rng, True, kind)
    return bytes(w)


def random_api(t, rng, kind=None):
    name, ws, as_, head, fl = RECORDS[t]
    a = bytearray(rng.randrange(256) for _ in range(as_))
    if head != 'none':
        struct.pack_into('<I', a, 0, as_)
    F.fix_api(all_fields(t), a, rng)
    _pick_kinds(t, a, rng, False, kind)
    return bytes(a)


def _pick_kinds(t, b, rng, wire, kind):
    def pick():
        return kind if kind is not None else rng.choice([0, 1, 2, 3, 4, 5, 0x101])
    if t == 4114:
        if wire:
            struct.pack_into('>H', b, 10, pick())
        else:
            struct.pack_into('<H', b, 22, pick())
    if t == 4116:
        for i in range(4):
            if wire:
                struct.pack_into('>I', b, 4 + 116 * i, pick())
            else:
                struct.pack_into('<I', b, 4 + 128 * i, pick())
    if t in V41_UNIONS:
        for kind_at, at in V41_UNIONS[t]:
            b[kind_at] = pick() & 0xFF
            if b[kind_at] == 1 and rng.random() < 0.5:
                # The channel in one of its two places only.
                if rng.random() < 0.5:
                    b[at + 206] = 0
                else:
                    b[at + 112:at + 116] = bytes(4)


# ---- transmission tables and the adapters ----

TRAN_ENTRY = [('wconst', 0, 0, 1, 1), ('u8', 1, 0), ('u8', 2, 1), ('u8', 3, 2), ('v4t', 4, 4), ('u16', 8, 20),
              ('r16', 10, 22), ('r32', 12, 24), ('r32', 16, 28)]
TRAN_ENTRY_V30 = [('wconst', 0, 0, 1, 1), ('u8', 1, 0), ('u8', 2, 1), ('u8', 3, 2), ('v4t', 4, 4), ('u16', 28, 148),
                  ('u8', 30, 150), ('r32', 32, 152), ('r32', 36, 156), ('raw', 40, 160, 32), ('raw', 72, 192, 16)]
TRAN = {
    'old': (1288, 2056, [('u8', 4, 4), ('u8', 5, 5), ('r16', 6, 6)] + F.repeat(TRAN_ENTRY, 64, 20, 32, 8, 8)),
    'v30': (6664, 14344, [('u8', 4, 4), ('u8', 5, 5), ('r16', 6, 6)] + F.repeat(TRAN_ENTRY_V30, 64, 104, 224, 8, 8)),
}


def tran_decode(form, wire):
    ws, as_, fl = TRAN[form]
    api = bytearray(as_)
    struct.pack_into('<I', api, 0, as_)
    F.run(fl, bytearray(wire), api, True)
    return bytes(api)


def tran_encode(form, api):
    ws, as_, fl = TRAN[form]
    wire = bytearray(ws)
    struct.pack_into('>I', wire, 0, ws)
    F.run(fl, wire, bytearray(api), False)
    return bytes(wire)


def tran_v30_reply(wire):
    api = bytearray(14344)
    struct.pack_into('<I', api, 0, 14344)
    api[4], api[5] = wire[4], wire[5]
    for i in range(64):
        w, a = 8 + 20 * i, 8 + 224 * i
        api[a:a + 3] = wire[w + 1:w + 4]
        api[a + 4:a + 20] = F.v4t_to_text(wire[w + 4:w + 8])
        struct.pack_into('<H', api, a + 148, struct.unpack_from('>H', wire, w + 8)[0])
        api[a + 152:a + 157] = wire[w + 12:w + 17]
    return bytes(api)


def tran_v30_copy(v30):
    old = bytearray(2056)
    struct.pack_into('<I', old, 0, 2056)
    old[4:8] = v30[4:8]
    for i in range(64):
        o, v = 8 + 32 * i, 8 + 224 * i
        old[o:o + 3] = v30[v:v + 3]
        old[o + 4:o + 20] = v30[v + 4:v + 20]
        old[o + 20:o + 22] = v30[v + 148:v + 150]
        old[o + 24:o + 29] = v30[v + 152:v + 157]
    return bytes(old)


CAMERA = (252, 492, [('u8', 4, 4), ('v4t', 8, 8), ('u16', 32, 152), ('u8', 34, 154), ('v4t', 104, 224),
                     ('u16', 128, 368), ('u8', 130, 370), ('u8', 131, 371), ('u8', 132, 372), ('u8', 133, 373),
                     ('u8', 134, 374, 'get'), ('u8', 135, 375, 'get'), ('raw', 136, 376, 100),
                     ('raw', 236, 476, 16)])


def remote_play_narrow(v41):
    old = bytearray(252)
    struct.pack_into('<I', old, 0, 252)
    for to, frm, n in ((4, 4, 16), (20, 148, 2), (22, 150, 1), (23, 151, 1), (24, 152, 32), (56, 184, 16),
                       (72, 200, 4), (76, 204, 48), (124, 252, 128)):
        old[to:to + n] = v41[frm:frm + n]
    return bytes(old)
