"""The matrix objects: trunks, cameras, monitors, matrices, user groups,
resources, users, serial parameters, the encode joint and the united-matrix entry."""

import struct

from . import fields as F

# name: (wire size, API size, head, fields, wrong-length error)
#   head 'len32': the wire's first word is its length, the API's its size;
#   'len32-noapi': the same without the check of the API size; 'none': no head.
RECORDS = {
    'trunk': (72, 72, 'len32-noapi', [('u32', 4, 4), ('raw', 8, 8, 32), ('u32', 40, 40), ('u32', 44, 44),
                                      ('u8', 48, 48), ('u8', 49, 49), ('u8', 50, 50), ('u8', 51, 51),
                                      ('u16', 52, 52), ('raw', 54, 54, 16), ('u8', 70, 70)], 17),
    'camera': (108, 128, 'none', [('u32', 0, 0), ('raw', 4, 4, 32), ('u32', 36, 36), ('u32', 40, 40)] +
               [('u8', 44 + i, 44 + i) for i in range(5)] +
               [('r16', 49, 49), ('u8', 51, 51), ('secs', 52, 52), ('raw', 56, 76, 32), ('raw', 88, 108, 20)], 0),
    'monitor': (104, 124, 'none', [('u32', 0, 0), ('raw', 4, 4, 32), ('u32', 36, 36), ('u32', 40, 40)] +
                [('u8', 44 + i, 44 + i) for i in range(4)] +
                [('secs', 48, 48), ('raw', 52, 72, 32), ('raw', 84, 104, 20)], 0),
    'matrix': (256, 396, 'len32', [('u32', 4, 4), ('raw', 8, 8, 32), ('u8', 40, 40), ('u8', 41, 41),
                                   ('r32', 42, 42), ('r16', 46, 46), ('u32', 144, 264), ('u32', 148, 268),
                                   ('scr', 152, 272, 32), ('scr', 184, 304, 16), ('secs', 200, 320),
                                   ('raw', 204, 344, 32), ('raw', 236, 376, 20)], 6),
    'usergroup': (1080, 1108, 'len32', [('raw', 4, 4, 32)] + [('u16', 36 + 2 * i, 36 + 2 * i) for i in range(255)] +
                  [('u16', 546 + 2 * i, 546 + 2 * i) for i in range(255)] +
                  [('bits32', 1056, 1056, 32), ('raw', 1060, 1088, 20)], 6),
    'resource': (2108, 2108, 'len32', [('raw', 4, 4, 32), ('u8', 36, 36), ('u8', 37, 37), ('u16', 38, 38)] +
                 [('u32', 40 + 4 * i, 40 + 4 * i) for i in range(512)] + [('raw', 2088, 2088, 20)], 6),
    'user': (72, 72, 'len32', [('scr', 4, 4, 32), ('scr', 36, 36, 16), ('u8', 52, 52), ('u8', 53, 53),
                               ('raw', 54, 54, 16), ('u8', 70, 70)], 6),
    'uart': (68, 68, 'len32', [('raw', 4, 4, 32), ('u16', 36, 36)] + [('u8', 38 + i, 38 + i) for i in range(8)] +
             [('raw', 46, 46, 22)], 6),
    'encodejoint': (56, 176, 'len32-noapi', [('u8', 4, 4), ('u8', 5, 5), ('ip0', 8, 8), ('u16', 32, 152),
                                             ('u16', 34, 154)], 6),
    'united': (43, 163, 'none', [('u8', 0, 0), ('u8', 1, 1), ('r32', 2, 2), ('u8', 6, 6), ('u32', 8, 8),
                                 ('ip1', 12, 12), ('u16', 36, 156), ('r32', 38, 158), ('u8', 42, 162)], 0),
}

MATRIX_KIND = {
    1: [('u8', 48, 48), ('u8', 49, 49), ('u32', 52, 52), ('u8', 56, 56), ('u8', 57, 57), ('u8', 58, 58),
        ('u8', 59, 59), ('u32', 60, 60)],
    2: [('ip1', 48, 48), ('u16', 72, 192), ('u8', 74, 194)],
}


def _fields(name, kind):
    fl = RECORDS[name][3]
    if name == 'matrix':
        fl = fl + MATRIX_KIND.get(kind, [])
    return fl


def decode(name, wire):
    ws, as_, head, fl, err = RECORDS[name]
    if head != 'none' and struct.unpack_from('>I', wire, 0)[0] != ws:
        return err, None
    api = bytearray(as_)
    if head != 'none':
        struct.pack_into('<I', api, 0, as_)
    F.run(_fields(name, wire[40] if name == 'matrix' else 0), bytearray(wire), api, True)
    return 0, bytes(api)


def encode(name, api):
    ws, as_, head, fl, err = RECORDS[name]
    if head == 'len32' and struct.unpack_from('<I', api, 0)[0] != as_:
        return 17, None
    wire = bytearray(ws)
    if head != 'none':
        struct.pack_into('>I', wire, 0, ws)
    F.run(_fields(name, api[40] if name == 'matrix' else 0), wire, bytearray(api), False)
    return 0, bytes(wire)


def random_wire(name, rng, kind=None):
    ws, as_, head, fl, err = RECORDS[name]
    w = bytearray(rng.randrange(256) for _ in range(ws))
    if head != 'none':
        struct.pack_into('>I', w, 0, ws)
    if name == 'matrix':
        w[40] = kind if kind is not None else rng.choice([0, 1, 2, 3])
    F.fix_wire(_fields(name, w[40] if name == 'matrix' else 0), w, rng)
    return bytes(w)


def random_api(name, rng, kind=None):
    ws, as_, head, fl, err = RECORDS[name]
    a = bytearray(rng.randrange(256) for _ in range(as_))
    if head != 'none':
        struct.pack_into('<I', a, 0, as_)
    if name == 'matrix':
        a[40] = kind if kind is not None else rng.choice([0, 1, 2, 3])
    F.fix_api(_fields(name, a[40] if name == 'matrix' else 0), a, rng)
    return bytes(a)
