"""Video control system records: windows, input signals, plans, screens, network
signals and device records."""

import struct

from . import decoder as D
from . import fields as F

SRC = D.RECORDS[4352][4]   # the V30 stream source

WIN = [('u8', 4, 4), ('u8', 5, 5), ('u16', 6, 6), ('u32', 8, 8), ('u16', 12, 12), ('u16', 14, 14), ('u16', 16, 16),
       ('u16', 18, 18), ('u8', 20, 20), ('u8', 21, 21), ('u8', 22, 22), ('u32', 24, 24)]

INPUT = [('u8', 4, 4), ('u8', 5, 5), ('u16', 6, 6), ('raw', 8, 8, 32), ('r32', 40, 40), ('r32', 44, 44),
         ('u16', 300, 540), ('u16', 302, 542), ('u32', 304, 544), ('u8', 308, 548), ('raw', 310, 550, 32),
         ('u8', 342, 582)]
# Inside a signal record the source's address words are in network order.
SRC_NET = [('v4n' if f[0] == 'v4t' else 'ip0' if f[0] == 'ip1' else f[0],) + tuple(f[1:]) for f in SRC]

NET = [('raw', 4, 4, 32), ('u8', 288, 528), ('raw', 292, 532, 32), ('u16', 324, 564), ('u16', 326, 566)]

PLAN = [('u8', 4, 4), ('u8', 5, 5), ('u8', 6, 6), ('raw', 8, 8, 32), ('u32', 132, 132)] + \
    F.repeat([('u8', 0, 0), ('u8', 1, 1), ('u16', 2, 2), ('u8', 4, 4), ('u32', 8, 8)], 32, 44, 44, 136, 136)
PLAN_KIND = {2: [('u16', 40, 40), ('raw', 42, 42, 5)],
             3: F.repeat([('u8', 0, 0), ('u16', 4, 4), ('raw', 6, 6, 6)], 7, 12, 12, 48, 48)}

RESULT = [('u32', 4, 4), ('u8', 8, 8), ('u32', 36, 36), ('u32', 40, 40)]

ADDR = [('u8', 0, 4), ('ip0', 4, 8), ('ip0', 28, 152), ('ip0', 52, 296), ('u16', 76, 440), ('r32', 78, 442),
        ('r16', 82, 446)]
DEV = [('u32', 4, 4), ('u32', 8, 8), ('u8', 12, 12), ('u8', 13, 13), ('u8', 14, 14), ('raw', 32, 32, 32)] + \
    F.shift(ADDR, 68, 64) + F.shift(ADDR, 172, 528) + [('raw', 272, 992, 48), ('u32', 1728, 2448)]
DEV_CHAN = [('u8', 4, 4), ('raw', 8, 8, 36), ('u16', 44, 44), ('u16', 46, 46)]

# name: (wire, API, fields, source offset or None (wire, API), force the source's head)
RECORDS = {
    'win': (44, 44, WIN, None),
    'input': (344, 584, INPUT, (48, 48)),
    'net': (352, 592, NET, (36, 36)),
    'result': (104, 104, RESULT, None),
    'plan': (1608, 1608, PLAN, None),
}


def all_fields(name):
    ws, as_, fl, src = RECORDS[name]
    out = list(fl)
    if src:
        out += F.shift(SRC_NET, src[0], src[1])
    if name == 'plan':
        out += PLAN_KIND[2] + PLAN_KIND[3]
    return out


def decode(name, wire):
    ws, as_, fl, src = RECORDS[name]
    if struct.unpack_from('>I', wire, 0)[0] != ws:
        return 6, None
    a = bytearray(as_)
    struct.pack_into('<I', a, 0, as_)
    w = bytearray(wire)
    F.run(fl, w, a, True)
    if src:
        if name == 'net':
            struct.pack_into('>I', w, src[0], 252)
        elif struct.unpack_from('>I', w, src[0])[0] != 252:
            return 6, None
        struct.pack_into('<I', a, src[1], 492)
        F.run(F.shift(SRC_NET, src[0], src[1]), w, a, True)
    if name == 'plan' and w[5] in PLAN_KIND:
        F.run(PLAN_KIND[w[5]], w, a, True)
    return 0, bytes(a)


def encode(name, api):
    ws, as_, fl, src = RECORDS[name]
    if struct.unpack_from('<I', api, 0)[0] != as_:
        return 17, None
    a = bytearray(api)
    w = bytearray(ws)
    struct.pack_into('>I', w, 0, ws)
    F.run(fl, w, a, False)
    if src:
        if name != 'net' and struct.unpack_from('<I', a, src[1])[0] != 492:
            return 17, None
        struct.pack_into('>I', w, src[0], 252)
        F.run(F.shift(SRC_NET, src[0], src[1]), w, a, False)
    if name == 'plan' and a[5] in PLAN_KIND:
        F.run(PLAN_KIND[a[5]], w, a, False)
    return 0, bytes(w)


def dev_info(wire):
    if struct.unpack_from('>I', wire, 0)[0] != 1780:
        return 6, None
    a = bytearray(2500)
    struct.pack_into('<I', a, 0, 2500)
    struct.pack_into('<I', a, 64, 464)
    struct.pack_into('<I', a, 528, 464)
    F.run(DEV, bytearray(wire), a, True)
    kind = wire[14]
    if kind == 5:
        e, n = decode('net', wire[320:672])
        if e:
            return e, None
        a[1040:1632] = n
    elif kind != 4:
        for i in range(16):
            w = wire[320 + 88 * i:408 + 88 * i]
            if struct.unpack_from('>I', w, 0)[0] != 88:
                return 6, None
            o = bytearray(88)
            struct.pack_into('<I', o, 0, 88)
            F.run(DEV_CHAN, bytearray(w), o, True)
            a[1040 + 88 * i:1128 + 88 * i] = o
    return 0, bytes(a)


def screen_status(wire):
    a = bytearray(wire[:80])
    struct.pack_into('<H', a, 0, struct.unpack_from('>H', wire, 0)[0])
    struct.pack_into('<I', a, 12, struct.unpack_from('>I', wire, 12)[0])
    return bytes(a)


def screen_ctrl(api):
    if struct.unpack_from('<I', api, 0)[0] != 80:
        return 6, None
    w = bytearray(80)
    struct.pack_into('>I', w, 0, 80)
    cmd = struct.unpack_from('<I', api, 4)[0]
    struct.pack_into('>I', w, 4, cmd)
    w[8] = api[8]
    if cmd in (3, 4, 5):
        w[12] = api[12]
    if cmd in (4, 5):
        w[13] = api[13]
    return 0, bytes(w)


# ---- screens and the single records ----

def _name32(src, dst, at):
    for i in range(32):
        if src[at + i] == 0:
            break
        dst[at + i] = src[at + i]


def screen(src, get):
    """1606: (error, out); the windows are given their own heads before converting."""
    if struct.unpack_from('>I' if get else '<I', src, 0)[0] != 9912:
        return (6 if get else 17), None
    o = bytearray(9912)
    struct.pack_into('<I' if get else '>I', o, 0, 9912)
    o[4] = src[4]
    o[5:7] = src[5:7]
    o[7] = src[7]
    _name32(src, o, 8)
    for i in range(224):
        at = 40 + 44 * i
        rec = bytearray(src[at:at + 44])
        struct.pack_into('>I' if get else '<I', rec, 0, 44)
        e, r = decode('win', rec) if get else encode('win', rec)
        o[at:at + 44] = r
    o[9896:9912] = src[9896:9912]
    return 0, bytes(o)


def screens(wire, version):
    a = bytearray(158600)
    struct.pack_into('<I', a, 0, 158600)
    for i in range(16):
        at = 4 + 9912 * i
        e, r = screen(wire[at:at + 9912], True)
        if e:
            if version >= 0x04012E05:
                return 6, None
            continue
        a[at:at + 9912] = r
    a[158596:158600] = wire[158596:158600]
    return 0, bytes(a)


P1601 = [('u8', 4, 4), ('u8', 5, 5), ('u8', 6, 6), ('u8', 7, 7), ('u8', 8, 8), ('r16', 9, 9), ('u8', 11, 11),
         ('raw', 12, 12, 32), ('r32', 44, 44), ('r32', 48, 48), ('r32', 52, 52), ('r32', 56, 56), ('raw', 60, 60, 32),
         ('u8', 144, 264), ('u8', 145, 265), ('u8', 146, 266), ('raw', 147, 267, 28), ('u8', 175, 295)]
P1601_KIND = {0: [('u8', 92, 92), ('u8', 93, 93), ('raw', 104, 224, 40)], 1: [('u16', 116, 236), ('ip1', 92, 92)]}

SINGLE = {
    1610: (88, 88, [('u8', 4, 4), ('u8', 5, 5), ('u16', 6, 6), ('wconst', 12, 12, 4, 52), ('aconst', 12, 12, 4, 52),
                    ('u8', 16, 16), ('u32', 20, 20), ('u8', 24, 24), ('u8', 25, 25), ('u8', 26, 26, 'get'),
                    ('u8', 27, 27), ('u8', 28, 28), ('r32', 64, 64), ('r32', 68, 68), ('r32', 72, 72),
                    ('r32', 76, 76)]),
    1612: (568, 568, [('raw', 4, 4, 8), ('u16', 12, 12), ('u16', 14, 14), ('u16', 16, 16), ('u16', 18, 18),
                      ('u32', 20, 20)] + [('u16', 24 + 2 * k, 24 + 2 * k) for k in range(256)]),
    1618: (140, 140, [('u32', 4, 4), ('u32', 8, 8), ('u8', 12, 12), ('u8', 13, 13), ('u8', 14, 14),
                      ('raw', 16, 16, 32)]),
    1656: (36, 36, [('u8', 4, 4), ('u8', 5, 5), ('u8', 6, 6)]),
    1650: (64, 64, [('u8', 4, 4), ('u8', 5, 5), ('raw', 8, 8, 32)]),
    1654: (88, 88, [('u8', 4, 4), ('raw', 8, 8, 40)]),
    1621: (28, 28, [('u16', 4, 4), ('u32', 8, 8)]),
    1652: (276, 996, [('aconst', 0, 4, 4, 464), ('aconst', 0, 468, 4, 464)] + F.shift(ADDR, 8, 4) +
           F.shift(ADDR, 112, 468)),
    1619: (724, 844, [('u8', 4, 4), ('raw', 8, 8, 32), ('u32', 40, 40), ('u16', 44, 44), ('u16', 46, 46)] +
           [('u16', 48 + 2 * k, 48 + 2 * k) for k in range(224)] + [('u8', 496, 496), ('u8', 497, 497),
                                                                   ('u8', 498, 498)]),
    1601: (176, 296, P1601),
}
KINDS = {
    1601: (5, P1601_KIND),
    1619: (498, {1: [('u8', 500, 500), ('u8', 501, 501), ('u32', 504, 504), ('u8', 508, 508), ('u8', 509, 509),
                     ('u8', 510, 510), ('u8', 511, 511), ('u32', 512, 512)],
                 2: [('ip0', 500, 500), ('u16', 524, 644), ('u8', 526, 646)]}),
}


def single_fields(cid, kind):
    fl = SINGLE[cid][2]
    if cid in KINDS:
        fl = fl + KINDS[cid][1].get(kind, [])
    return fl


def single_decode(cid, wire):
    ws, as_, fl = SINGLE[cid]
    if struct.unpack_from('>I', wire, 0)[0] != ws:
        return 6, None
    a = bytearray(as_)
    struct.pack_into('<I', a, 0, as_)
    kind = wire[KINDS[cid][0]] if cid in KINDS else 0
    F.run(single_fields(cid, kind), bytearray(wire), a, True)
    return 0, bytes(a)


def single_encode(cid, api):
    ws, as_, fl = SINGLE[cid]
    if struct.unpack_from('<I', api, 0)[0] != as_:
        return 17, None
    w = bytearray(ws)
    struct.pack_into('>I', w, 0, ws)
    kind = api[KINDS[cid][0]] if cid in KINDS else 0
    F.run(single_fields(cid, kind), w, bytearray(api), False)
    return 0, bytes(w)


def ability1536(r):
    a = bytearray(608)
    struct.pack_into('<I', a, 0, 608)
    a[4:12] = r[4:12]
    a[17:22] = r[17:22]
    for g in (24, 156, 288, 420):
        for k in range(32):
            struct.pack_into('<I', a, g + 4 * k, struct.unpack_from('>I', r, g + 4 * k)[0])
        a[g + 128:g + 130] = r[g + 128:g + 130]
    for o in (550, 552, 554, 556):
        struct.pack_into('<H', a, o, struct.unpack_from('>H', r, o)[0])
    a[558] = r[558]
    return bytes(a)


def ability1552(r):
    a = bytearray(456)
    struct.pack_into('<I', a, 0, 456)
    a[4:9] = r[4:9]
    a[28], a[29] = r[28], r[29]
    struct.pack_into('<H', a, 30, struct.unpack_from('>H', r, 30)[0])
    for k in range(20):
        e = 32 + 20 * k
        struct.pack_into('<I', a, e, struct.unpack_from('>I', r, e)[0])
        a[e + 4:e + 20] = r[e + 4:e + 20]
    return bytes(a)
