#!/usr/bin/env python3
"""The records and request bodies of the single-record exports that carry a
converted record (work states, frame formats, the ATM records, record labels,
camera tools), from the record descriptions in farlink/tests/config/records
(written apart from the library), and the built-in ATM protocol list from the
names as they stand, encoded by Python's gb18030 codec.

usage: record_export_vectors.py OUTFILE [SEED]

Cases ("case NAME", "KEY HEX" lines, "end"); keys as the export test reads them:
  reply (the device's answer), body (the request), api (the caller's record
  after a get, or before a set), second/secondbody (a second command's reply or
  request, where the older devices take two).
"""

import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'config', 'records'))

from flkmatrix import workstate as K  # noqa: E402
from flkmatrix import fields as MF  # noqa: E402
from flkrecords import frameformat as ff  # noqa: E402
from flkrecords.lists import V6, rand_v4  # noqa: E402
from flkrecords import lists as LI  # noqa: E402
from flkrecords import labels  # noqa: E402
from flkcamera import snap, snapdirect  # noqa: E402
from flkrecords import vca  # noqa: E402
from flkmatrix import ability as AB  # noqa: E402
from flkbase import listold  # noqa: E402
from flkmatrix import vcs  # noqa: E402
import platform_docs as PD  # noqa: E402

ATM_PROTOCOLS = ["NCR", "DIEBOLD", "WINCOR-NIXDORF", "SIEMENS", "OLIVETTI", "FUJITSU", "HITACHI", "SMI", "IBM",
                 "BULL", "怡化", "立德", "广电运通", "Mini-Banl", "广利", "东信", "辰通", "南天", "晓星", "广州御银",
                 "青湖泰利特", "DRS918", "KALATEL", "NCR_2", "NXS"]


def be32(v):
    return struct.pack('>I', v & 0xFFFFFFFF)


def builtin_atm_protocols():
    """Size 36920; table 1 the one input type (1025 "Custom"), table 2 the 25 protocols."""
    a = bytearray(36920)
    struct.pack_into('<I', a, 0, 36920)

    def entry(at, number, name):
        struct.pack_into('<I', a, at, number)
        raw = name.encode('gb18030')
        a[at + 4:at + 4 + len(raw)] = raw
    struct.pack_into('<I', a, 4, 1)
    entry(8, 1025, "Custom")
    struct.pack_into('<I', a, 9224, len(ATM_PROTOCOLS))
    for i, n in enumerate(ATM_PROTOCOLS):
        entry(9228 + 36 * i, i, n)
    return a


def ability769(r):
    """24 bytes, 32-bit head: the size word and the word at 4 in host order."""
    a = bytearray(24)
    struct.pack_into('<II', a, 0, 24, struct.unpack_from('>I', r, 4)[0])
    return a


def ability625(r):
    """5352 bytes copied whole, size 5352; the 128 words from offset 16 of each of
    the eight 660-byte blocks turned from network order."""
    a = bytearray(r)
    struct.pack_into('<I', a, 0, 5352)
    for b in range(8):
        for k in range(128):
            o = 660 * b + 16 + 4 * k
            struct.pack_into('<I', a, o, struct.unpack_from('>I', r, o)[0])
    return a


def disk_list(w):
    """13320 bytes: size, count, then the entries from 8: the word at 0 and 36 in
    host order, 32 bytes at 4 as they are, 40 to 51 not carried."""
    count = struct.unpack_from('>I', w, 0)[0]
    a = bytearray(13320)
    struct.pack_into('<II', a, 0, 13320, count)
    for i in range(count):
        s, d = 4 + 52 * i, 8 + 52 * i
        struct.pack_into('<I', a, d, struct.unpack_from('>I', w, s)[0])
        a[d + 4:d + 36] = w[s + 4:s + 36]
        struct.pack_into('<I', a, d + 36, struct.unpack_from('>I', w, s + 36)[0])
    return a


def scout_list(items):
    """244748 bytes: the size, the 16-bit count at 4, six bytes left zero, then
    the 956-byte items from 12; the wire reply is the count (network order) and
    the 256-byte items."""
    a = bytearray(244748)
    struct.pack_into('<IH', a, 0, 244748, len(items))
    for i, (_, api) in enumerate(items):
        a[12 + 956 * i:12 + 956 * (i + 1)] = api
    reply = be32(len(items)) + b''.join(w for w, _ in items)
    return reply, a


def scout_update(cond, item):
    """The 360-byte request: the 104-byte condition, then the 256-byte item; the
    caller's records side by side (162 and 956 bytes)."""
    return cond[0] + item[0], cond[1] + item[1]


IPC_PROTOCOLS = ["Corvantis", "Panasonic", "Sony"]


def ipc_protocols(w):
    """1016 bytes: the length word, 50 entries of a number and a 16-byte name, the
    count and two more words; the words in host order."""
    a = bytearray(1016)
    struct.pack_into('<I', a, 0, 1016)
    for i in range(50):
        o = 4 + 20 * i
        struct.pack_into('<I', a, o, struct.unpack_from('>I', w, o)[0])
        a[o + 4:o + 20] = w[o + 4:o + 20]
    for o in (1004, 1008, 1012):
        struct.pack_into('<I', a, o, struct.unpack_from('>I', w, o)[0])
    return a


def builtin_ipc_protocols():
    """Size 1016, count 3, the names cut to 15 bytes and terminated."""
    a = bytearray(1016)
    struct.pack_into('<I', a, 0, 1016)
    for i, n in enumerate(IPC_PROTOCOLS):
        raw = n.encode('gb18030')[:15]
        struct.pack_into('<I', a, 4 + 20 * i, i)
        a[8 + 20 * i:8 + 20 * i + len(raw)] = raw
    struct.pack_into('<I', a, 1004, len(IPC_PROTOCOLS))
    return a


# The analysis camera's records as their layouts are described: big-
# endian wire integers, host-order API records, what is not named stays zero.
def _swap16(src, so, dst, do, dec):
    v = struct.unpack_from('>H' if dec else '<H', src, so)[0]
    struct.pack_into('<H' if dec else '>H', dst, do, v)


def ptz(src, dec):
    dst = bytearray(84)
    dst[0] = src[0]
    dst[4:36] = src[4:36]
    for k in range(4):
        _swap16(src, 36 + 2 * k, dst, 36 + 2 * k, dec)
    return dst


def patrol(src, dec):
    dst = bytearray(100)
    if dec:
        assert struct.unpack_from('>I', src, 0)[0] == 100
        struct.pack_into('<I', dst, 0, 100)
    else:
        struct.pack_into('>I', dst, 0, 100)
    for i in range(10):
        _swap16(src, 4 + 8 * i, dst, 4 + 8 * i, dec)
        dst[6 + 8 * i] = src[6 + 8 * i]
    return dst


def limit(src, dec):
    dst = bytearray(56)
    dst[0] = src[0]
    for k in range(16):
        _swap16(src, 4 + 2 * k, dst, 4 + 2 * k, dec)
    return dst


def position_rule_dec(w):
    a = bytearray(3316)
    struct.pack_into('<I', a, 0, 3316)
    a[4:88] = ptz(w[4:88], True)
    a[88:3236] = vca.rule_cfg_dec(bytearray(w[88:1828]))
    return a


def position_rule_enc(a):
    w = bytearray(1908)
    struct.pack_into('>I', w, 0, 1908)
    w[4:88] = ptz(a[4:88], False)
    w[88:1828] = vca.rule_cfg_enc(bytearray(a[88:3236]))[0]
    return w


def position_rule_v41_dec(w, sf):
    a = bytearray(5172)
    struct.pack_into('<I', a, 0, 5172)
    a[4:88] = ptz(w[4:88], True)
    a[88:5092] = vca.rule_cfg_v41_dec(bytearray(w[88:3684]), sf)
    a[5092] = w[3684]
    _swap16(w, 3686, a, 5094, True)
    return a


def position_rule_v41_enc(a, sf):
    w = bytearray(3764)
    struct.pack_into('>I', w, 0, 3764)
    w[4:88] = ptz(a[4:88], False)
    w[88:3684] = vca.rule_cfg_v41_enc(bytearray(a[88:5092]), sf)[0]
    w[3684] = a[5092]
    _swap16(a, 5094, w, 3686, False)
    return w


def widen_rule(old):
    new = bytearray(5172)
    struct.pack_into('<I', new, 0, 5172)
    new[4:88] = old[4:88]
    new[88:5092] = vca.widen(153, old[88:3236])
    return new


def narrow_rule(new):
    old = bytearray(3316)
    struct.pack_into('<I', old, 0, 3316)
    old[4:88] = new[4:88]
    old[88:3236] = vca.narrow(153, new[88:5092])
    return old


def version_dec(w):
    a = bytearray(12)
    for k in range(5):
        _swap16(w, 2 * k, a, 2 * k, True)
    a[10:12] = w[10:12]
    return a


def draw_dec(w):
    a = bytearray(12)
    struct.pack_into('<I', a, 0, 12)
    a[4:8] = w[4:8]
    return a


def track_dec(w):
    a = bytearray(24)
    struct.pack_into('<I', a, 0, 24)
    a[4:6] = w[4:6]
    if a[4] in (0, 1):
        vca.point_dec(w, 8, a, 8)
        a[16:24] = w[12:20]
    elif a[4] == 2:
        struct.pack_into('<I', a, 8, struct.unpack_from('>I', w, 8)[0])
        a[12:20] = w[12:20]
    return a


def track_enc(a):
    w = bytearray(20)
    struct.pack_into('>I', w, 0, 20)
    w[4:6] = a[4:6]
    if a[4] in (0, 1):
        vca.point_enc(a, 8, w, 8)
        w[12:20] = a[16:24]
    elif a[4] == 2:
        struct.pack_into('>I', w, 8, struct.unpack_from('<I', a, 8)[0])
        w[12:20] = a[12:20]
    return w


# The built-in option lists of the compression (1024) and resolution (1026)
# abilities, written from the lists themselves.
STREAM_TYPES = [(0, "Main Stream"), (1, "Sub Stream"), (2, "Event"), (3, "Third Stream")]
BIT_RATE_TYPES = [(0, "VBR"), (1, "CBR")]
FRAME_RATES = list(enumerate(["25/30", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "6", "8", "10", "12", "16", "20",
                              "15", "18", "22", "25", "30", "35", "40", "45", "50", "55", "60"]))
BIT_RATES = [(v, n) for v, n in zip(range(2, 28), ["32K", "48K", "64K", "80K", "96K", "128K", "160K", "192K", "224K",
                                                   "256K", "320K", "384K", "448K", "512K", "640K", "768K", "896K",
                                                   "1024K", "1280K", "1536K", "1792K", "2048K", "3072K", "4096K",
                                                   "8192K", "16384K"])] + [(-1, "SelfDef")]
RESOLUTIONS = [(0, "DCIF"), (1, "CIF"), (2, "QCIF"), (3, "4CIF"), (4, "2CIF"), (6, "QVGA"), (13, "576*576"),
               (16, "VGA"), (17, "UXGA"), (18, "SVGA"), (19, "HD720p"), (20, "XVGA"), (21, "HD900p"), (22, "SXGAp"),
               (23, "1536*1536"), (24, "1920*1920"), (27, "1920*1080"), (28, "2560*1920"), (29, "1600*304"),
               (30, "2048*1536"), (31, "2448*2048"), (32, "2448*1200"), (33, "2448*800"), (34, "XGA"), (35, "SXGA"),
               (36, "WD1"), (37, "1080i"), (38, "WXGA+"), (39, "HD_F"), (40, "HD_H"), (41, "HD_Q"),
               (42, "2336*1744"), (43, "1920*1456"), (44, "2592*2048"), (45, "3296*2472"), (46, "1376*768"),
               (47, "1366*768"), (48, "1360*768"), (49, "WSXGA+")]
SHORT_RESOLUTIONS = list(enumerate(["CIF", "QCIF", "D1", "UXGA(1600x1200)", "SVGA(800x600)", "HD720p(1280x720)",
                                    "VGA", "XVGA", "HD900p", "HD1080(1920*1080)", "2560*1920", "1600*304",
                                    "2048*1536", "2448*2048", "2448*1200", "2448*800", "XGA(1024*768)",
                                    "SXGA(1280*1024)", "WD1", "1080i", "576*576", "1536*1536", "1920*1920"]))


def option_list(kind, entries, count=None, extra=()):
    lst = bytearray(13352)
    struct.pack_into('<I', lst, 0, kind)
    struct.pack_into('<I', lst, 36, len(entries) if count is None else count)
    for k, (v, n) in list(enumerate(entries)) + list(extra):
        struct.pack_into('<i', lst, 40 + 52 * k, v)
        lst[44 + 52 * k:44 + 52 * k + len(n)] = n.encode()
    return lst


def builtin_compression():
    r = bytearray(160232)
    struct.pack_into('<II', r, 0, 160232, 8)
    resolutions = lambda kind: option_list(kind, RESOLUTIONS, 46, [(45, (56, "2304*1296"))])
    lists = [option_list(0, STREAM_TYPES), resolutions(1), resolutions(2), resolutions(3),
             option_list(4, FRAME_RATES), option_list(5, BIT_RATE_TYPES), option_list(6, BIT_RATES), resolutions(7)]
    for j, lst in enumerate(lists):
        r[8 + 13352 * j:8 + 13352 * (j + 1)] = lst
    return r


def builtin_resolution():
    r = bytearray(8 + 13352)
    struct.pack_into('<I', r, 4, 1)
    r[8:] = option_list(1, SHORT_RESOLUTIONS)
    return r


def platform_reply(size, tail):
    """A platform record of the device: counts in the head, boards in the entry
    table (80 entries on the older form), serial ports behind the table. The
    slot bytes differ from the entry numbers, which the older form takes."""
    r = bytearray(size)
    r[4:23] = bytes([2, 1, 1, 1, 1, 1, 1, 4, 0, 1, 1, 0, 0, 8, 1, 16, 2, 1, 1])
    r[tail:tail + 3] = bytes([1, 2, 1])       # RS-485 count, RS-232 count, first port
    if size > 24989:
        r[24987], r[24989] = 1, 3             # big-screen mode, base maps: the newer form only

    def board(i, kind, chans, first, slot, body=b''):
        e = 24 + 208 * i
        r[e:e + 4] = bytes([kind, chans, first, slot])
        r[e + 8:e + 8 + len(body)] = body
    board(0, 7, 1, 1, 1)                                            # not a kind asked for
    board(2, 4, 16, 1, 9, struct.pack('>HB', 1000, 2))              # input
    board(3, 4, 8, 17, 5, struct.pack('>HB', 500, 1))               # a second input
    board(4, 3, 4, 33, 0, struct.pack('>HB', 300, 1))               # output, slot byte 0
    board(5, 6, 0, 0, 6, struct.pack('>HH', 8, 300))                # alarm host
    r[24 + 208 * 5 + 44] = 1                                        # with its contact
    board(6, 9, 2, 1, 12, struct.pack('>Bxxx', 3) + struct.pack('>3H', 100, 0, 65000))
    board(79, 5, 0, 0, 2, bytes([4, 2]))                            # code splitter, last old entry
    return r


def main():
    out_path = sys.argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 109)

    def rand(n):
        return bytearray(rng.getrandbits(8) for _ in range(n))

    def text(s, n):
        return s.encode().ljust(n, b'\0')

    with open(out_path, 'w') as f:
        def case(name, **kv):
            f.write('case %s\n' % name)
            for k, v in kv.items():
                f.write('%s %s\n' % (k, bytes(v).hex() if isinstance(v, (bytes, bytearray)) else v))
            f.write('end\n')

        # Work states: the channel form, the disk form of the oldest devices, V30
        # and the V30 record filled from the short form, the analysis device.
        w = rand(796)
        case('ws796', reply=w, api=K.short(w, 16))
        w = rand(700)
        case('ws700', reply=w, api=K.short(w, 8))
        w = rand(11704)
        for c in range(64):
            for k in range(6):
                at = 400 + 172 * c + 12 + 24 * k + 4
                w[at:at + 16] = MF.random_v6(rng)
        w[412:416] = bytes([0x0A, 0x01, 0xA8, 0xC0])
        case('wsv30', reply=w, api=K.v30(w))
        # Configuration item 6189: the V30 record (or nothing, when the query
        # failed) expanded into the caller's 490264 bytes.
        case('cfg6189', reply=w, record=listold.expand6189(K.v30(w))[1])
        case('cfg6189none', record=listold.expand6189(bytes(57760))[1])
        w = rand(796)
        case('wsv30old', reply=w, api=K.v30_from_short(K.short(w, 16)))
        case('cfg6189old', reply=w, record=listold.expand6189(K.v30_from_short(K.short(w, 16)))[1])
        w = rand(1000)
        struct.pack_into('>I', w, 0, 1000)
        for c in range(16):
            at = 8 + 52 * c + 8
            w[at:at + 16] = MF.random_v6(rng)
        case('wsvca', reply=w, api=K.vca(w)[1])

        # Frame formats in both forms and both directions, and the older
        # devices' lift and lowering.
        w = rand(180)
        struct.pack_into('>I', w, 0, 180)
        w[8:12] = bytes([4, 3, 2, 1])
        old_api = ff.frame_decode(w)
        case('frame_get', reply=w, api=old_api)
        case('framev30_get_old', reply=w, api=ff.lift(old_api))
        a = rand(192)
        struct.pack_into('<I', a, 0, 192)
        a[4:20] = text('1.2.3.4', 16)
        case('frame_set', api=a, body=ff.frame_encode(a))
        w = rand(228)
        struct.pack_into('>I', w, 0, 228)
        case('framev30_get', reply=w, api=ff.frame_v30_decode(w))
        a = rand(348)
        struct.pack_into('<I', a, 0, 348)
        a[4:20] = text(rand_v4(rng), 16)
        a[20:148] = text(V6[1], 128)
        case('framev30_set', api=a, body=ff.frame_v30_encode(a))
        b = bytearray(a)
        b[4:20] = text('10.1.2.3', 16)
        case('framev30_set_old', api=b, body=ff.frame_encode(ff.lower(b)))

        ch = 3
        w = rand(1908)
        w[5] = 1
        case('atm_get', channel=ch, body=be32(ch), reply=w, api=ff.atm_decode(w))
        w = rand(180)
        struct.pack_into('>I', w, 0, 180)
        lifted = ff.atm_lift(ff.frame_decode(w))
        struct.pack_into('<H', lifted, 184, 0x1F91)
        case('atm_get_old', channel=ch, reply=w, second=bytes([0x1F, 0x91, 0, 0]), api=lifted)
        a = rand(2084)
        a[5] = 2
        a[40:56] = text(rand_v4(rng), 16)
        a[56:184] = text(V6[2], 128)
        for k in range(64):
            a[1632 + k] = rng.randrange(2)
        case('atm_set', channel=ch, api=a, body=be32(ch) + bytes(ff.atm_encode(a)))
        b = rand(2084)
        struct.pack_into('<I', b, 188, 7)
        struct.pack_into('<H', b, 184, 0x2345)
        b[40:56] = text('1.2.3.4', 16)
        b[236] = 0
        b[860] = 0
        case('atm_set_old', channel=ch, api=b, body=bytes([0x23, 0x45, 0, 0]),
             secondbody=ff.frame_encode(ff.atm_lower(b, bytearray(192))))

        # Camera tools and record labels: the requests their records make.
        a = rand(28)
        case('deadpixel', channel=ch, api=a, body=be32(ch) + bytes(labels.dead_pixel_encode(a)))
        a = rand(40)
        struct.pack_into('<I', a, 0, 40)
        err, wire = snap.encode(12310, a, bytes(40))
        assert err == 0
        case('shoot', api=a, body=wire)
        a = rand(68)
        case('shutter', channel=ch, api=a, body=be32(ch) + snapdirect.shutter(a))
        a = rand(1608)
        case('dellabel', api=a, body=labels.del_cond_encode(a))
        a = rand(176)
        case('modlabel', api=a, body=bytes(a[0:64]) + bytes(32) + bytes(a[96:136]) + bytes(40))
        q = rand(68)
        struct.pack_into('<I', q, 0, 68)
        w = rand(88)
        struct.pack_into('>I', w, 0, 88)
        r = bytearray(88)
        struct.pack_into('<I', r, 0, 88)
        for k in range(12):
            struct.pack_into('<I', r, 4 + 4 * k, struct.unpack_from('>I', w, 4 + 4 * k)[0])
        r[52] = w[52]
        case('timespan', channel=ch, api=q,
             body=be32(ch) + be32(68) + q[4:8][::-1] + bytes(60), reply=w, result=r)

        # The analysis camera: channel 3, position or patrol 256 (sent as its low byte).
        num = 256
        chb = be32(ch) + bytes([num & 0xFF, 0, 0, 0])
        chw = be32(ch) + be32(num)
        w = rand(84)
        case('ptz_get', body=chb, reply=w, api=ptz(w, True))
        a = rand(84)
        case('ptz_set', api=a, body=chb + bytes(ptz(a, False)))
        w = rand(100)
        struct.pack_into('>I', w, 0, 100)
        case('patrol_get', body=chb, reply=w, api=patrol(w, True))
        a = rand(100)
        case('patrol_set', api=a, body=chb + bytes(patrol(a, False)))
        w = rand(56)
        case('limit_get', body=chw, pbody=chb, reply=w, api=limit(w, True))
        a = rand(56)
        case('limit_set', api=a, body=chw + bytes(limit(a, False)), pbody=chb + bytes(limit(a, False)))
        w = vca.random_rule_cfg_wire(rng)
        full = rand(1908)
        struct.pack_into('>I', full, 0, 1908)
        full[88:1828] = w
        case('rule_get', body=chw, reply=full, api=position_rule_dec(full), v41=widen_rule(position_rule_dec(full)))
        a = bytearray(rand(3316))
        struct.pack_into('<I', a, 0, 3316)
        a[88:3236] = vca.random_rule_cfg_api(rng)
        case('rule_set', api=a, body=chw + bytes(position_rule_enc(a)))
        w = vca.random_rule_cfg_wire(rng, True)
        full = rand(3764)
        struct.pack_into('>I', full, 0, 3764)
        full[88:3684] = w
        case('rulev41_get', body=chw, reply=full, api=position_rule_v41_dec(full, 0))
        a = bytearray(rand(5172))
        struct.pack_into('<I', a, 0, 5172)
        a[88:5092] = vca.random_rule_cfg_api(rng, True)
        for r in range(8):
            a[88 + 12 + 620 * r + 5] = 0   # events named by bit, as the older form names them
        case('rulev41_set', api=a, body=chw + bytes(position_rule_v41_enc(a, 0)),
             oldbody=chw + bytes(position_rule_enc(narrow_rule(a))))
        w = rand(20)
        case('version', body=be32(ch), reply=w, api=version_dec(w))
        w = rand(12)
        case('draw_get', body=be32(ch), reply=w, api=draw_dec(w))
        a = rand(12)
        case('draw_set', api=a, body=be32(ch) + be32(12) + bytes(a[4:12]))
        for mode in (1, 2, 3):
            w = rand(20)
            w[4] = mode
            case('track_get_%d' % mode, body=be32(ch), reply=w, api=track_dec(w))
            a = rand(24)
            a[4] = mode
            for o in (8, 12):
                struct.pack_into('<f', a, o, vca.random_float(rng))
            case('track_set_%d' % mode, api=a, body=be32(ch) + bytes(track_enc(a)))

        # Binary abilities: the device's record and the caller's, by type.
        def kinds(r, count):
            for i in range(count):
                r[24 + 208 * i] = rng.choice([0, 1, 3, 4, 6, 9, 2])
        r = rand(196)
        case('ab512', reply=r, api=AB.decoder512(r))
        r = rand(552)
        for e in range(6):
            r[8 + 80 * e + 5:8 + 80 * e + 16] = bytes(rng.choice([0, 0x11, 0xFF]) for _ in range(11))
        case('ab544', reply=r, api=AB.decoder544(r), widened=AB.decoder624(AB.decoder544(r)))
        r = rand(1184)
        struct.pack_into('>I', r, 0, 1184)
        case('ab608', reply=r, api=AB.decoder608(r)[1])
        r = rand(46)
        case('ab529', reply=r, api=AB.matrix529(r))
        r = rand(17304)
        kinds(r, 80)
        case('ab528', reply=r, api=AB.matrix528(r))
        r = rand(868)
        struct.pack_into('>I', r, 0, 868)
        case('ab576', reply=r, api=AB.matrix576(r)[1])
        r = rand(25144)
        kinds(r, 120)
        case('ab560v41', reply=r, api=AB.platform_v41(r))
        r = rand(16667)
        kinds(r, 80)
        case('ab560old', reply=r, api=AB.platform_old(r))
        r = rand(40)
        struct.pack_into('>I', r, 0, 40)
        case('ab768', reply=r, api=snapdirect.ability768(r, True))
        r = rand(44)
        a = bytearray(44)
        struct.pack_into('<I', a, 0, 44)
        a[4:23] = r[4:23]
        case('ab256', reply=r, api=a)
        r = rand(24)
        struct.pack_into('>I', r, 0, 24)
        case('ab769', reply=r, api=ability769(r))
        r = rand(5352)
        case('ab625', reply=r, api=ability625(r))
        r = rand(559)
        case('ab1536', reply=r, api=vcs.ability1536(r))
        r = rand(432)
        case('ab1552', reply=r, api=vcs.ability1552(r))
        for first, size, word, nbytes in ((1, 20, 20, 3), (7, 10, 4, 2)):
            r = rand(20)
            cond = bytes([first]) + bytes(rand(3))
            a = bytearray(20)
            struct.pack_into('<I', a, 0, word)
            struct.pack_into('<I', a, 4, struct.unpack_from('>I', r, 4)[0])
            a[8:8 + nbytes] = r[8:8 + nbytes]
            case('ab272_%d' % first, cond=cond, body=be32(272) + cond, reply=r, api=a)

        case('ab1024_builtin', api=builtin_compression())
        case('ab1026_builtin', api=builtin_resolution())

        w = rand(36920)
        struct.pack_into('>I', w, 0, 36920)
        case('atmproto', reply=w, api=ff.protocol_decode(w))
        case('atmproto_builtin', api=builtin_atm_protocols())
        w = rand(1016)
        struct.pack_into('>I', w, 0, 1016)
        case('ipcproto', reply=w, api=ipc_protocols(w))
        case('ipcproto_builtin', api=builtin_ipc_protocols())
        w = rand(4 + 3 * 52)
        struct.pack_into('>I', w, 0, 3)
        case('disklist', reply=w, api=disk_list(w))
        reply, a = scout_list([LI.wisp_pair(rng) for _ in range(3)])
        case('scoutlist', reply=reply, api=a)
        # A 12-byte text fills the 16 characters before the address.
        body, api = scout_update(LI.cond_pair(rng, b'scout-item12'), LI.wisp_pair(rng))
        case('scoutupdate', body=body, api=api)

        # The video platform documents of a refused query, from the device's
        # platform record on either side of 0x040028C1: the record as the
        # conversion gives it, then each document of it.
        for name, size, tail in (('vp17old', 16667, 16664), ('vp17v41', 25144, 24984)):
            r = platform_reply(size, tail)
            rec = AB.platform_old(r) if name == 'vp17old' else AB.platform_v41(r)
            docs = {'doc_platform': PD.platform(rec).encode()}
            for entry in PD.KINDS:
                doc = PD.subsystem(rec, entry)
                docs['doc_' + entry] = doc.encode() if doc is not None else b''
            case(name, reply=r, api=rec, **docs)


if __name__ == '__main__':
    main()
