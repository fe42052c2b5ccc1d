#!/usr/bin/env python3
"""Writes the vectors of the network-camera unit's records (camera.vec) from
the flkcamera description.

Each case names its converter (conv), its direction (dir get/set), the image
handed in (in) and either the image expected (out) or the error (error); batch
cases also carry their item count.

usage: make_camera_vectors.py OUTDIR [SEED]"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from flkcamera import ipc, misc, raid, snap, familyb, plain, vehicle, snapdirect, alarmrel, serial, multistream, snapcomposite, trigger, heatpdc, batch134, smallipc  # noqa: E402
from flkrecords.fields import be32, put_be16, put_be32, put_le16, put_le32  # noqa: E402
from flkbase.addr import text_field  # noqa: E402


class Out:
    def __init__(self, path):
        self.f = open(path, 'w')

    def case(self, name, **kv):
        self.f.write('case %s\n' % name)
        for k, v in kv.items():
            self.f.write('%s %s\n' % (k, bytes(v).hex() if isinstance(v, (bytes, bytearray)) else v))
        self.f.write('end\n')


def rbytes(rng, n):
    return bytearray(rng.randrange(256) for _ in range(n))


def random_wire(name, rng):
    kind, wn, an, fs = ipc.RECORDS[name]
    w = rbytes(rng, wn)
    if kind == 'plain':
        put_be32(w, 0, wn)
    else:
        # Later versions and long totals pass as long as the total reaches the size.
        high = rng.choice((0, 0, 1))
        low = rng.randrange(0, 200) if high else wn + rng.randrange(0, 64)
        put_be16(w, 0, low)
        w[2] = rng.randrange(4)
        w[3] = high
    return w


def random_float(rng):
    return struct.pack('<f', rng.choice((0.0, 0.5, 0.25, 1.0, 65.535, rng.randrange(0, 65536) / 1000.0,
                                         rng.uniform(0, 60))))


def random_api(name, rng):
    kind, wn, an, fs = ipc.RECORDS[name]
    a = rbytes(rng, an)
    put_le32(a, 0, an)
    for f in fs:
        if f[0] == 'point':
            a[f[2]:f[2] + 8] = random_float(rng) + random_float(rng)
        if f[0] == 'poly':
            for i in range(10):
                o = f[2] + 4 + 8 * i
                a[o:o + 8] = random_float(rng) + random_float(rng)
    return a


def plain_cases(out, rng):
    for name in sorted(ipc.RECORDS):
        if name in ('PtzLimitCondItem', 'PrivacyMaskCondItem', 'ConvertPtzLimitItem', 'ConvertPrivacyMaskItem',
                    'ConvertHeatMapInfo'):
            continue
        kind, wn, an, fs = ipc.RECORDS[name]
        if name in ipc.SENT_ONLY:
            out.case('%s_get_refused' % name, conv=name, dir='get', refused=1,
                     **{'in': random_wire(name, rng), 'error': 0})
        elif name not in ipc.SET_ONLY:
            for i in range(4):
                w = random_wire(name, rng)
                e, a = ipc.decode(name, w)
                out.case('%s_get_%d' % (name, i), conv=name, dir='get', **{'in': w, 'out': a})
            w = random_wire(name, rng)
            if kind == 'plain':
                put_be32(w, 0, wn - 4)
            else:
                put_be16(w, 0, wn - 1)
                w[3] = 0
            out.case('%s_get_badlen' % name, conv=name, dir='get', **{'in': w, 'error': ipc.decode(name, w)[0]})
        if name not in ipc.GET_ONLY:
            for i in range(4):
                a = random_api(name, rng)
                e, w = ipc.encode(name, a)
                out.case('%s_set_%d' % (name, i), conv=name, dir='set', **{'in': a, 'out': w})
            a = random_api(name, rng)
            put_le32(a, 0, an - 4)
            out.case('%s_set_badsize' % name, conv=name, dir='set', **{'in': a, 'error': ipc.encode(name, a)[0]})
    # A total of 136 + 65535 (low 136, high byte 1) passes the check for at least 136.
    w = random_wire('ConvertIPCCfg3281', rng)
    put_be16(w, 0, 136)
    w[2], w[3] = 0, 1
    out.case('ConvertIPCCfg3281_get_high', conv='ConvertIPCCfg3281', dir='get',
             **{'in': w, 'out': ipc.decode('ConvertIPCCfg3281', w)[1]})


def heatmap_cases(out, rng):
    name = 'ConvertHeatMapInfo'
    for data_len, extra, tag in ((0, 0, 'nodata'), (40, 40, 'data'), (40, 39, 'short'), (0, 16, 'nodata_tail')):
        w = random_wire(name, rng)
        put_be32(w, 20, data_len)
        w += rbytes(rng, extra)
        e, a = ipc.decode(name, w)
        if data_len > extra:
            out.case('heatmap_%s' % tag, conv=name, dir='get', **{'in': w, 'error': 6})
        else:
            out.case('heatmap_%s' % tag, conv=name, dir='get', data=1 if data_len else 0, **{'in': w, 'out': a})


def addr_text(rng):
    return text_field(rng.choice(('%d.%d.%d.%d' % tuple(rng.randrange(256) for _ in range(4)), '0.0.0.0',
                                  '255.255.255.255', '256.1.2.3', '1.2.3', '1.2.3.300', '')), 16)


def cfg306_api(rng, mode=None, sub=None):
    a = rbytes(rng, 296)
    put_le32(a, 0, 296)
    for o in (4, 20, 52, 68, 84):
        a[o:o + 16] = addr_text(rng)
    put_le32(a, 144, rng.randrange(7) if mode is None else mode)
    a[149] = rng.randrange(4) if sub is None else sub
    return a


def cfg306_cases(out, rng):
    n = 'ConvertIPCCfg306'
    for mode in range(7):
        for sub in (0, 1, 2, 3) if mode in (3, 5) else (0,):
            a = cfg306_api(rng, mode, sub)
            e, w = ipc.encode_306(a)
            out.case('cfg306_set_m%d_s%d' % (mode, sub), conv=n, dir='set', **{'in': a, 'out': w})
            w = rbytes(rng, 236)
            put_be32(w, 0, 236)
            put_be32(w, 84, mode)
            w[89] = sub
            e, a = ipc.decode_306(w)
            out.case('cfg306_get_m%d_s%d' % (mode, sub), conv=n, dir='get', **{'in': w, 'out': a})
    # Texts with a number of 256 or with three numbers become the word 0.
    a = cfg306_api(rng)
    a[4:20] = text_field('256.1.2.3', 16)
    a[20:36] = text_field('10.20.30', 16)
    e, w = ipc.encode_306(a)
    assert w[4:12] == bytes(8)
    out.case('cfg306_set_badtext', conv=n, dir='set', **{'in': a, 'out': w})
    # A valid text comes back unchanged.
    a = cfg306_api(rng)
    a[52:68] = text_field('192.168.1.64', 16)
    e, w = ipc.encode_306(a)
    e, back = ipc.decode_306(w)
    assert back[52:68] == a[52:68]
    out.case('cfg306_roundtrip', conv=n, dir='set', back=back, **{'in': a, 'out': w})
    w = rbytes(rng, 236)
    put_be32(w, 0, 200)
    out.case('cfg306_get_badlen', conv=n, dir='get', **{'in': w, 'error': 6})
    a = cfg306_api(rng)
    put_le32(a, 0, 236)
    out.case('cfg306_set_badsize', conv=n, dir='set', **{'in': a, 'error': 17})


def cfg305_cases(out, rng):
    for count in (0, 3, 20, 21, 0xFFFFFFFF):
        w = rbytes(rng, 1048)
        put_be32(w, 0, 1048)
        put_be32(w, 4, count)
        e, a = ipc.decode_305(w)
        kv = {'in': w, 'error': e} if e else {'in': w, 'out': a}
        out.case('cfg305_get_%d' % count, conv='ConvertIPCCfg305', dir='get', **kv)
    out.case('cfg305_set', conv='ConvertIPCCfg305', dir='set', **{'in': struct.pack('<I', 1048) + bytes(1044),
                                                                   'error': 17})


def cfg310_cases(out, rng):
    n = 'ConvertIPCCfg310'
    for ver, length, tag in ((0, 256, 'v0'), (2, 77, 'v2_anylen'), (0, 255, 'v0_bad')):
        w = rbytes(rng, 256)
        put_be16(w, 0, length)
        w[2] = ver
        e, a = ipc.decode_310(w)
        kv = {'in': w, 'error': e} if e else {'in': w, 'out': a}
        out.case('cfg310_get_%s' % tag, conv=n, dir='get', **kv)
    out.case('cfg310_set', conv=n, dir='set', **{'in': struct.pack('<I', 256) + bytes(252), 'error': 17})


def batch_cases(out, rng):
    for conv, item in (('ConvertBatchPtzLimitCond', 'PtzLimitCondItem'),
                       ('ConvertBatchPrivacyMasksCond', 'PrivacyMaskCondItem')):
        for count, bad in ((1, None), (4, None), (4, 2), (0, None)):
            api = bytearray()
            for i in range(count):
                a = random_api(item, rng)
                if i == bad:
                    put_le32(a, 0, 71)
                api += a
            e, w = ipc.batch_cond(item, count, api)
            out.case('%s_%d_%s' % (conv, count, bad), conv=conv, dir='set', count=count, error=e,
                     **{'in': api, 'out': w})
    for conv, item in (('ConvertBatchPtzLimitCfg', 'ConvertPtzLimitItem'),
                       ('ConvertBatchPrivacyMasksCfg', 'ConvertPrivacyMaskItem')):
        kind, wn, an, fs = ipc.RECORDS[item]
        for count, bad in ((1, None), (3, None), (4, 2)):
            w = bytearray()
            a = bytearray()
            for i in range(count):
                wi = random_wire(item, rng)
                ai = random_api(item, rng)
                if i == bad:
                    put_be16(wi, 0, wn - 1)
                    wi[3] = 0
                    put_le32(ai, 0, an + 4)
                w += wi
                a += ai
            e, img = ipc.batch_cfg(item, count, w, True)
            out.case('%s_get_%d_%s' % (conv, count, bad), conv=conv, dir='get', count=count, error=e,
                     **{'in': w, 'out': img})
            e, img = ipc.batch_cfg(item, count, a, False)
            out.case('%s_set_%d_%s' % (conv, count, bad), conv=conv, dir='set', count=count, error=e,
                     **{'in': a, 'out': img})


def ip_pair(rng, host):
    """An address pair that both sides print alike: a dotted IPv4 text and an IPv6 text."""
    v4 = rng.choice(('%d.%d.%d.%d' % tuple(rng.randrange(256) for _ in range(4)), '0.0.0.0', '1.2.3', '300.1.1.1'))
    v6 = rng.choice(('', '::', 'fe80::1', '2001:db8::%x:%x' % (rng.randrange(1, 65536), rng.randrange(1, 65536))))
    return text_field(v4, 16) + text_field(v6, 128)


def misc_api(cid, rng):
    head, wn, an, zero, ge, se, fs, set_only = misc.RECORDS[cid]
    a = rbytes(rng, an)
    put_le32(a, 0, an)
    for f in fs:
        if f[0] == 'flags':
            a[f[2]:f[2] + f[3]] = bytes(rng.randrange(2) for _ in range(f[3]))
        if f[0] == 'ip':
            a[f[2]:f[2] + 144] = ip_pair(rng, f[3])
    return a


def misc_wire(cid, rng, ver=None):
    wn = 132 if cid == 16395 else misc.RECORDS[cid][1]
    w = rbytes(rng, wn)
    if cid == 16395:
        return w
    if misc.RECORDS[cid][0] == 32:
        put_be32(w, 0, wn)
        return w
    w[2] = rng.choice((0, 1, 2)) if ver is None else ver
    if w[2] == 1:
        put_be16(w, 0, wn)
    return w


def misc_cases(out, rng):
    fill = lambda n: bytes([0xA5]) * n  # noqa: E731
    for cid in sorted(list(misc.RECORDS) + [16395]):
        an = 608 if cid == 16395 else misc.RECORDS[cid][2]
        wn = 132 if cid == 16395 else misc.RECORDS[cid][1]
        if cid != 16398:
            for i in range(5):
                w = misc_wire(cid, rng)
                e, a = misc.decode(cid, w, fill(an))
                out.case('misc%d_get_%d' % (cid, i), cid=cid, dir='get', error=e, before=fill(an),
                         **{'in': w, 'out': a})
        if cid in (16395, 16397):
            continue
        for i in range(5):
            a = misc_api(cid, rng)
            e, w = misc.encode(cid, a, fill(wn))
            out.case('misc%d_set_%d' % (cid, i), cid=cid, dir='set', error=e, before=fill(wn),
                     **{'in': a, 'out': w})
        a = misc_api(cid, rng)
        put_le32(a, 0, an - 4)
        e, w = misc.encode(cid, a, fill(wn))
        out.case('misc%d_set_badsize' % cid, cid=cid, dir='set', error=e, before=fill(wn), **{'in': a, 'out': w})
        if cid != 16398:
            w = misc_wire(cid, rng, 1)
            put_be16(w, 0, wn - 2)
            if misc.RECORDS[cid][0] == 32:
                put_be32(w, 0, wn - 2)
            e, a = misc.decode(cid, w, fill(an))
            out.case('misc%d_get_badlen' % cid, cid=cid, dir='get', error=e, before=fill(an), **{'in': w, 'out': a})
    # 16394: version 2 with length 100 converts; version 1 with length 100 does not.
    for ver in (2, 1):
        w = misc_wire(16394, rng, ver)
        put_be16(w, 0, 100)
        e, a = misc.decode(16394, w, fill(360))
        out.case('misc16394_len100_v%d' % ver, cid=16394, dir='get', error=e, before=fill(360), **{'in': w, 'out': a})
    # 8003 with all 64 flags set.
    a = misc_api(20481, rng)
    a[8:72] = bytes([1]) * 64
    e, w = misc.encode(20481, a, fill(692))
    assert w[8:16] == bytes([0xFF]) * 8
    out.case('misc20481_allflags', cid=20481, dir='set', error=e, before=fill(692), **{'in': a, 'out': w})


def raid_image(name, rng, get):
    """A random source image; texts and addresses as a device or caller would give them."""
    if name == 'ConvertRaidCfg4259':
        img = rbytes(rng, 48)
        if get:
            put_be32(img, 0, 48)
        else:
            put_le32(img, 0, rng.choice((48, 0)))
        return img
    if name == 'ConvertVDParamEx':
        img = rbytes(rng, 292)
        img[0] = rng.choice((0, 1, 2, 2, 3))
        sub = raid.KINDS.get(img[0])
        if sub:
            img[4:4 + raid.RECORDS[sub][1 if not get else 0]] = raid_image(sub, rng, get)
        return img
    wn, an, zero, fs = raid.RECORDS[name]
    img = rbytes(rng, wn if get else an)
    for f in fs:
        if f[0] == 'ip':
            o = f[1] if get else f[2]
            if get:
                img[o:o + 24] = bytes(rng.randrange(256) for _ in range(4)) + bytes(16) + bytes(4)
                if rng.randrange(2):
                    img[o + 4:o + 20] = bytes([0x20, 0x01, 0x0d, 0xb8]) + bytes(10) + bytes([0, rng.randrange(1, 255)])
            else:
                img[o:o + 144] = ip_pair(rng, False)
    return img


def raid_cases(out, rng):
    names = ['ConvertRaidCfg4259', 'ConvertVDParamEx'] + sorted(raid.RECORDS)
    for name in names:
        if name == 'ConvertRaidCfg4259' or name == 'ConvertVDParamEx':
            wn = an = 48 if name == 'ConvertRaidCfg4259' else 292
        else:
            wn, an = raid.RECORDS[name][0], raid.RECORDS[name][1]
        for get in (True, False):
            for i in range(6):
                src = raid_image(name, rng, get)
                before = rbytes(rng, an if get else wn)
                e, dst = raid.convert(name, src, before, get)
                out.case('raid_%s_%s_%d' % (name, 'get' if get else 'set', i), conv=name,
                         dir='get' if get else 'set', error=e, before=before, **{'in': src, 'out': dst})
    # A record of 4259 whose length word is 44.
    src = raid_image('ConvertRaidCfg4259', rng, True)
    put_be32(src, 0, 44)
    before = rbytes(rng, 48)
    out.case('raid_4259_len44', conv='ConvertRaidCfg4259', dir='get', error=6, before=before,
             **{'in': src, 'out': before})
    # Kind 3 writes the kind byte alone.
    src = raid_image('ConvertVDParamEx', rng, False)
    src[0] = 3
    before = bytes(292)
    e, dst = raid.convert('ConvertVDParamEx', src, before, False)
    assert e == 17 and dst == bytes([3]) + bytes(291)
    out.case('raid_vdex_kind3', conv='ConvertVDParamEx', dir='set', error=e, before=before, **{'in': src, 'out': dst})


def snap_wire(cid, rng, ver=None, total=None):
    head, wn, an = ('16', 164, 164) if cid == 12335 else ('ver', 24, 24) if cid == 24577 else \
        ('ver', 32, 32) if cid == 12338 else snap.R[cid][:3]
    w = rbytes(rng, wn)
    if head == '32':
        put_be32(w, 0, wn)
    elif head == '16':
        put_be16(w, 0, wn)
    else:
        w[2] = rng.randrange(3) if ver is None else ver
        t = (wn if w[2] == 0 else wn + 1 + rng.randrange(40)) if total is None else total
        put_be16(w, 0, t % 65535)
        w[3] = t // 65535
    if cid == 12335:
        w[4] = rng.randrange(1, 6)
    return w


def snap_api(cid, rng):
    an = 164 if cid == 12335 else 24 if cid == 24577 else snap.R[cid][2]
    a = rbytes(rng, an)
    put_le32(a, 0, an)
    if cid == 12335:
        a[4] = rng.randrange(1, 6)
    fs = [] if cid in (12335, 24577) else snap.R[cid][4]
    for f in fs:
        if f[0] == 'rect':
            a[f[2]:f[2] + 16] = b''.join(random_float(rng) for _ in range(4))
        elif f[0] == 'ip20':
            a[f[2]:f[2] + 144] = ip_pair(rng, True)
        elif f[0] == 'ip4h':
            a[f[2]:f[2] + 16] = addr_text(rng)
    return a


def snap_cases(out, rng):
    ids = sorted(snap.R) + [12335, 12338, 24577]
    for cid in ids:
        an = 164 if cid == 12335 else 24 if cid == 24577 else 32 if cid == 12338 else snap.R[cid][2]
        wn = 164 if cid == 12335 else 24 if cid == 24577 else 32 if cid == 12338 else snap.R[cid][1]
        for i in range(6 if cid == 12335 else 4):
            rv = rng.choice((0, 0, 1)) if cid == 24577 else 0
            w = snap_wire(cid, rng)
            before = rbytes(rng, an)
            e, a = snap.decode(cid, w, before, rv)
            out.case('snap%d_get_%d' % (cid, i), cid=cid, dir='get', rv=rv, error=e, before=before,
                     **{'in': w, 'out': a})
        if cid == 12338:
            continue
        for i in range(6 if cid == 12335 else 4):
            rv = rng.choice((0, 0, 1)) if cid == 24577 else 0
            a = snap_api(cid, rng)
            before = rbytes(rng, wn)
            e, w = snap.encode(cid, a, before, rv)
            out.case('snap%d_set_%d' % (cid, i), cid=cid, dir='set', rv=rv, error=e, before=before,
                     **{'in': a, 'out': w})
        if cid != 24577:
            a = snap_api(cid, rng)
            put_le32(a, 0, an + 1)
            before = rbytes(rng, wn)
            e, w = snap.encode(cid, a, before)
            out.case('snap%d_set_badsize' % cid, cid=cid, dir='set', rv=0, error=e, before=before,
                     **{'in': a, 'out': w})
            w = snap_wire(cid, rng, 0, wn - 1)
            if cid not in (3131, 24578):
                put_be32(w, 0, wn - 1) if snap.R.get(cid, ('16',))[0] == '32' else put_be16(w, 0, wn - 1)
            before = rbytes(rng, an)
            e, a = snap.decode(cid, w, before)
            out.case('snap%d_get_badlen' % cid, cid=cid, dir='get', rv=0, error=e, before=before,
                     **{'in': w, 'out': a})
    # 3131: a total of 143 fails with 6, 200 converts.
    for total in (143, 200):
        w = snap_wire(3131, rng, 1, total)
        before = rbytes(rng, 144)
        e, a = snap.decode(3131, w, before)
        out.case('snap3131_total%d' % total, cid=3131, dir='get', rv=0, error=e, before=before, **{'in': w, 'out': a})
    # 24577: version 0 of exactly 24, a later version of 24 (6), and recordVersion 1 on a set.
    for ver, total, rv in ((0, 24, 0), (0, 25, 0), (1, 24, 0), (1, 25, 0), (1, 25, 1), (0, 24, 1)):
        w = snap_wire(24577, rng, ver, total)
        before = rbytes(rng, 24)
        e, a = snap.decode(24577, w, before, rv)
        out.case('snap24577_v%d_t%d_rv%d' % (ver, total, rv), cid=24577, dir='get', rv=rv, error=e, before=before,
                 **{'in': w, 'out': a})
    a = snap_api(24577, rng)
    before = rbytes(rng, 24)
    e, w = snap.encode(24577, a, before, 1)
    assert w == bytes([0, 0, 1]) + bytes(21)
    out.case('snap24577_set_rv1', cid=24577, dir='set', rv=1, error=e, before=before, **{'in': a, 'out': w})
    # 12338 only reads.
    out.case('snap12338_set', cid=12338, dir='set', rv=0, error=17, before=bytes(32),
             **{'in': struct.pack('<I', 32) + bytes(28), 'out': bytes(32)})


def vwire(rng, n, ver, tot):
    w = rbytes(rng, n)
    w[2] = ver
    put_be16(w, 0, tot % 65535)
    w[3] = tot // 65535
    return w


def familyb_cases(out, rng):
    # The test records: every version byte against every record version.
    for ver, tot in ((0, 40), (0, 60), (1, 76), (1, 77), (2, 112), (2, 111), (3, 113), (3, 112), (1, 40)):
        for rv in (0, 1, 2, 3):
            w = vwire(rng, max(tot, 112), ver, tot)
            before = rbytes(rng, 112)
            e, a = familyb.test_get(w, before, rv)
            out.case('fb_test_get_v%d_t%d_rv%d' % (ver, tot, rv), conv='FFFFFF1', dir='get', rv=rv, error=e,
                     before=before, **{'in': w, 'out': a})
    for rv in (0, 1, 2, 3):
        for size in (40, 76, 112, 44):
            a = rbytes(rng, 112)
            put_le32(a, 0, size)
            before = rbytes(rng, 112)
            e, w = familyb.test_set(a, before, rv)
            out.case('fb_test_set_rv%d_s%d' % (rv, size), conv='FFFFFF1', dir='set', rv=rv, error=e, before=before,
                     **{'in': a, 'out': w})
    for name, (get, set_), size in (('FFFFFF7', familyb.TEST7, 40), ('6035', familyb.R6035, 76),
                                    ('3400', familyb.R3400, 444)):
        for tot, ver in ((size, 0), (size + 30, 1), (size - 1, 0), (size + 65535, 2)):
            w = vwire(rng, size, ver, tot)
            before = rbytes(rng, size)
            e, a = get(w, before)
            out.case('fb_%s_get_t%d' % (name, tot), conv=name, dir='get', rv=0, error=e, before=before,
                     **{'in': w, 'out': a})
        for sz in (size, size - 4):
            a = rbytes(rng, size)
            put_le32(a, 0, sz)
            before = rbytes(rng, size)
            e, w = set_(a, before)
            out.case('fb_%s_set_s%d' % (name, sz), conv=name, dir='set', rv=0, error=e, before=before,
                     **{'in': a, 'out': w})
    # 3400 on the older devices: the 68-byte record behind the 444-byte one.
    for length in (68, 64):
        w = rbytes(rng, 68)
        put_be32(w, 0, length)
        before = rbytes(rng, 444)
        e, a = familyb.cfg3400_old_get(w, before)
        out.case('fb_3400old_get_%d' % length, conv='3400old', dir='get', rv=0, error=e, before=before,
                 **{'in': w, 'out': a})
    for sz in (444, 68):
        a = rbytes(rng, 444)
        put_le32(a, 0, sz)
        before = rbytes(rng, 68)
        e, w = familyb.cfg3400_old_set(a, before)
        out.case('fb_3400old_set_%d' % sz, conv='3400old', dir='set', rv=0, error=e, before=before,
                 **{'in': a, 'out': w})
    # 147 with and without its 3257 companion.
    for tag, comp5, wire9 in (('with1', 1, 0), ('with0', 0, 4), ('without', None, 4), ('without1', None, 1)):
        comp = None
        if comp5 is not None:
            comp = rbytes(rng, 260)
            comp[5] = comp5
        w = vwire(rng, 40, 0, 40)
        w[9] = wire9
        before = rbytes(rng, 40)
        e, a = familyb.cfg147_get(w, before, comp)
        kv = {'companion': comp} if comp is not None else {}
        out.case('fb_147_get_%s' % tag, conv='147', dir='get', rv=0, error=e, before=before,
                 **dict(kv, **{'in': w, 'out': a}))
        api = rbytes(rng, 40)
        put_le32(api, 0, 40)
        api[9] = rng.choice((0, 1))
        before = rbytes(rng, 40)
        e, w, back = familyb.cfg147_set(api, before, comp)
        kv2 = dict(kv)
        if back is not None:
            kv2['written'] = back
        out.case('fb_147_set_%s' % tag, conv='147', dir='set', rv=0, error=e, before=before,
                 **dict(kv2, **{'in': api, 'out': w}))


def plain_wire(name, rng, ok=True):
    head, n = plain.RECORDS[name][:2]
    w = rbytes(rng, n)
    if head == '32':
        put_be32(w, 0, n if ok else n + 4)
        return w
    length = n if ok else n - 2
    if head == 'any':
        length = rng.randrange(1, 65536) if ok else 0
    if head == 'atleast':
        length = n + rng.randrange(0, 40) if ok else n - 1
    put_be16(w, 0, length)
    w[2] = 0 if head in ('v0',) or not ok else rng.randrange(3)
    if head == '16' and ok and length != n:
        w[2] = 1
    return w


def plain_api(name, rng, ok=True):
    head, n = plain.RECORDS[name][:2]
    a = rbytes(rng, n)
    if head in ('both', 'free'):
        put_le16(a, 0, n if ok else n - 1)
    else:
        put_le32(a, 0, n if ok else n - 1)
    for f in plain.RECORDS[name][5]:
        if f[0] in ('deg', 'milli'):
            v = rng.choice((0.0, 90.0, -360.0, 12.5, rng.uniform(-360, 1000) if f[0] == 'deg' else rng.uniform(0, 1700)))
            a[f[1]:f[1] + 4] = struct.pack('<f', v)
    return a


def base_plain_cases(out, rng):
    for name in sorted(plain.RECORDS):
        n = plain.RECORDS[name][1]
        for i in range(4):
            w = plain_wire(name, rng)
            for f in plain.RECORDS[name][5]:
                if f[0] in ('deg', 'milli'):
                    put_be32(w, f[1], rng.randrange(0, 1 << 21))
            before = rbytes(rng, n)
            e, a = plain.decode(name, w, before)
            out.case('plain_%s_get_%d' % (name, i), conv=name, dir='get', error=e, before=before, **{'in': w, 'out': a})
            api = plain_api(name, rng)
            before = rbytes(rng, n)
            e, w2 = plain.encode(name, api, before)
            out.case('plain_%s_set_%d' % (name, i), conv=name, dir='set', error=e, before=before,
                     **{'in': api, 'out': w2})
        w = plain_wire(name, rng, False)
        before = rbytes(rng, n)
        e, a = plain.decode(name, w, before)
        out.case('plain_%s_get_bad' % name, conv=name, dir='get', error=e, before=before, **{'in': w, 'out': a})
        api = plain_api(name, rng, False)
        before = rbytes(rng, n)
        e, w2 = plain.encode(name, api, before)
        out.case('plain_%s_set_bad' % name, conv=name, dir='set', error=e, before=before, **{'in': api, 'out': w2})
    # 6148: blocks of types 1, 2, 3 and 5; a type-2 block keeps its full word at 40.
    for i in range(4):
        for get in (True, False):
            img = rbytes(rng, 2876)
            (put_be16 if get else put_le16)(img, 0, 2876 if i < 3 else 2870)
            for b, t in enumerate((1, 2, 3, 5) if i % 2 == 0 else (2, 2, 1, 0)):
                (put_be32 if get else put_le32)(img, 12 + 684 * b + 36, t)
            before = rbytes(rng, 2876)
            e, out_img = plain.cfg6148(img, before, get)
            out.case('plain_6148_%s_%d' % ('get' if get else 'set', i), conv='ConvertCfg6148',
                     dir='get' if get else 'set', error=e, before=before, **{'in': img, 'out': out_img})
    # 3007's angles: 360000 reads 0.0, 0 reads -360.0, and 90.0 goes out as 450000.
    w = plain_wire('ConvertCfg3007', rng)
    put_be32(w, 12, 360000)
    put_be32(w, 16, 0)
    put_be32(w, 20, 450000)
    e, a = plain.decode('ConvertCfg3007', w, bytes(68))
    assert struct.unpack_from('<3f', a, 12) == (0.0, -360.0, 90.0)
    out.case('plain_3007_angles_get', conv='ConvertCfg3007', dir='get', error=e, before=bytes(68), **{'in': w, 'out': a})
    api = plain_api('ConvertCfg3007', rng)
    api[12:24] = struct.pack('<3f', 90.0, 0.0, -360.0)
    e, w = plain.encode('ConvertCfg3007', api, bytes(68))
    assert be32(w, 12) == 450000 and be32(w, 16) == 360000 and be32(w, 20) == 0
    out.case('plain_3007_angles_set', conv='ConvertCfg3007', dir='set', error=e, before=bytes(68),
             **{'in': api, 'out': w})


def vehicle_cases(out, rng):
    good, later, bad = (2013, 2, 28, 23, 59, 58), (2014, 1, 1, 0, 0, 0), (2013, 2, 29, 0, 0, 0)
    rows = [(0, good, later), (0, later, good), (0, bad, later), (1, good, bad), (1, bad, good), (2, good, later)]
    for i, (mode, a, b) in enumerate(rows):
        for get in (True, False):
            fmt = '>' if get else '<'
            img = rbytes(rng, 132)
            struct.pack_into(fmt + 'I', img, 0, mode)
            struct.pack_into(fmt + '6I', img, 4, *a)
            if mode == 0:
                struct.pack_into(fmt + '6I', img, 28, *b)
            before = rbytes(rng, 132)
            r, e, dst = vehicle.gps(img, before, get)
            out.case('gps_%s_%d' % ('get' if get else 'set', i), conv='gps', dir='get' if get else 'set', result=r,
                     error=e if e is not None else 'none', before=before, **{'in': img, 'out': dst})
    for i in range(4):
        w = rbytes(rng, 68)
        out.case('item14577_%d' % i, conv='14577', dir='get', result=0, error=0, before=rbytes(rng, 68),
                 **{'in': w, 'out': vehicle.item14577(w)})


def snapdirect_cases(out, rng):
    sd = snapdirect

    def entry_wire(n, ver, tot, kind=None):
        w = rbytes(rng, n)
        w[2] = ver
        put_be16(w, 0, tot % 65535)
        w[3] = tot // 65535
        if kind is not None:
            w[4] = kind
            w[40] = rng.choice((1, 0))
            w[40:64] = bytes([10, 0, 0, 1]) + bytes(20) if kind == 1 else w[40:64]
            if kind == 3 and w[40] == 1:
                w[44:68] = bytes([9, 8, 7, 6]) + bytes(20)
        return w

    # 5084: per entry by its version and the configured one; kinds 1 to 3 and another.
    for i, (rows, rv) in enumerate(((((0, 680, 1), (1, 700, 2)), 0), (((0, 680, 3), (0, 680, 7)), 0),
                                    (((1, 680, 1),), 0), (((2, 700, 3), (0, 680, 2)), 1))):
        w = b''.join(entry_wire(680, v, t, k) for v, t, k in rows)
        e, a = sd.batch(sd.R5084, len(rows), w, True, rv)
        out.case('sd5084_get_%d' % i, conv='5084', dir='get', count=len(rows), rv=rv, error=e, **{'in': w, 'out': a})
    for i, (kinds, rv) in enumerate((((1, 3), 0), ((2, 5), 0), ((3,), 1))):
        a = bytearray()
        for k in kinds:
            x = rbytes(rng, 824)
            put_le32(x, 0, 824)
            x[4] = k
            x[40:184] = ip_pair(rng, True)
            if k == 3:
                x[40] = 1
                x[44:188] = ip_pair(rng, True)
            a += x
        e, w = sd.batch(sd.R5084, len(kinds), a, False, rv)
        out.case('sd5084_set_%d' % i, conv='5084', dir='set', count=len(kinds), rv=rv, error=e, **{'in': a, 'out': w})
    for rv in (0, 1):
        a = rbytes(rng, 72)
        e, w = sd.batch(sd.COND5084, 2, a, False, rv)
        out.case('sdcond5084_rv%d' % rv, conv='cond5084', dir='set', count=2, rv=rv, error=e, **{'in': a, 'out': w})
    for ver, tot in ((0, 164), (1, 170), (0, 163), (1, 164)):
        w = entry_wire(164, ver, tot)
        e, a = sd.batch(sd.LONGITEM, 1, w, True, 0)
        out.case('sdlong_v%d_t%d' % (ver, tot), conv='long', dir='get', count=1, rv=0, error=e, **{'in': w, 'out': a})
    for ver, tot in ((0, 380), (1, 400), (0, 379)):
        w = entry_wire(380, ver, tot)
        e, a = sd.vehicle_get(w)
        kv = {'in': w, 'out': a} if e == 0 else {'in': w}
        out.case('sdveh_get_t%d' % tot, conv='vehicle', dir='get', count=1, rv=0, error=e, **kv)
    for n, bad in ((1, None), (2, None), (3, 1)):
        a = bytearray()
        for i in range(n):
            x = rbytes(rng, 380)
            put_le32(x, 0, 380 if i != bad else 376)
            a += x
        e, w = sd.vehicle_set(a, n)
        out.case('sdveh_set_%d' % n, conv='vehicle', dir='set', count=n, rv=0, error=e, **{'in': a, 'out': w})
    a = rbytes(rng, 196)
    out.case('sdvehcond', conv='vehcond', dir='set', count=1, rv=0, error=0, **{'in': a, 'out': sd.vehicle_cond(a)})
    for size, name in ((68, 'endev'), (32, 'endevdel')):
        a = rbytes(rng, size)
        out.case('sd%s' % name, conv=name, dir='set', count=1, rv=0, error=0, **{'in': a, 'out': sd.end_ev(size, a, 0)})
    for get in (True, False):
        x = rbytes(rng, 40)
        out.case('sdability768_%s' % ('get' if get else 'set'), conv='ability768', dir='get' if get else 'set',
                 count=1, rv=0, error=0, **{'in': x, 'out': sd.ability768(x, get)})
    a = rbytes(rng, 68)
    out.case('sdshutter', conv='shutter', dir='set', count=1, rv=0, error=0, **{'in': a, 'out': sd.shutter(a)})


def alarmrel_cases(out, rng):
    def item(n, count_word=None, tot=140):
        w = rbytes(rng, 140)
        put_be16(w, 0, tot)
        w[2], w[3] = 0, 0
        put_be32(w, 8, n if count_word is None else count_word)
        return w + b''.join(struct.pack('>i', rng.randrange(-5, 4000)) for _ in range(n))

    # Items of 3 and 5 entries move the status words 312 bytes on; a status word follows.
    rows = [('3and5', [item(3), item(5)], 0, 4), ('empty', [item(0)], 0, 0), ('full', [item(512)], 8, 8),
            ('count513', [item(3), item(0, 513)], 0, 0), ('listshort', [item(4)[:-4]], 0, 0),
            ('hugecount', [item(0, 0x40000000)], 0, 0), ('shorthead', [item(2, tot=139)], 0, 0),
            ('offsetpast', [item(1)], 200, 0)]
    for tag, items, offset, tail in rows:
        w = b''.join(items) + rbytes(rng, tail)
        e, a, after = alarmrel.get(len(items), w, offset)
        out.case('alarmrel_get_%s' % tag, count=len(items), dir='get', offset=offset, after=after, error=e,
                 **{'in': w, 'out': a})
    for tag, lists, size, wire_len in (('0_3_512', [[], [1, 2, 3], list(range(512))], 2312, 140 * 3 + 4 * 515),
                                       ('badsize', [[7]], 2300, 200), ('short', [[1, 2, 3]], 2312, 150)):
        api = bytearray()
        for lst in lists:
            x = bytearray(struct.pack('<II', size, rng.randrange(1 << 32)))
            x += struct.pack('<512i', *(lst + [-1] * (512 - len(lst))))
            api += x + rbytes(rng, 2312 - len(x))
        e, w = alarmrel.set_(len(lists), api, wire_len)
        out.case('alarmrel_set_%s' % tag, count=len(lists), dir='set', offset=0, after=0, error=e,
                 **{'in': api, 'out': w})


def fixed_item_cases(out, rng):
    def vw(n, tot, ver=0):
        w = rbytes(rng, n)
        put_be16(w, 0, tot % 65535)
        w[2], w[3] = ver, tot // 65535
        return w
    # 3126 with a count of 3, both ways; a short third item.
    for tag, tots in (('3', (232, 300, 232)), ('bad3', (232, 232, 231))):
        w = b''.join(vw(232, t) for t in tots)
        e, a = alarmrel.cfg3126(3, w, True)
        out.case('fixed3126_get_%s' % tag, conv='3126', count=3, dir='get', error=e, **{'in': w, 'out': a})
    for tag, sizes in (('3', (232, 232, 232)), ('bad2', (232, 228, 232))):
        a = b''.join(struct.pack('<I', sz) + rbytes(rng, 228) for sz in sizes)
        e, w = alarmrel.cfg3126(3, a, False)
        out.case('fixed3126_set_%s' % tag, conv='3126', count=3, dir='set', error=e, **{'in': a, 'out': w})
    # 6190: an empty record of exactly 2084, lists of several lengths, counts the
    # list or the bytes received cannot hold, and a later version.
    def w6190(counts, ver=0, tot=None, cut=0):
        w = rbytes(rng, 2084)
        for (cw, a), n in zip(alarmrel._lists(), counts):
            put_be32(w, cw, n)
        body = b''.join(struct.pack('>i', rng.randrange(-3, 100000)) for _ in range(sum(counts)))
        t = 2084 + len(body) if tot is None else tot
        w[0:4] = bytes([(t % 65535) >> 8, (t % 65535) & 0xFF, ver, t // 65535])
        return bytes(w) + body[:len(body) - cut]
    for tag, wire, rv in (('empty', w6190([0] * 48), 0), ('lists', w6190([3, 0, 512] + [1] * 45), 0),
                          ('count513', w6190([513] + [0] * 47), 0), ('cut', w6190([4] * 48, cut=4), 0),
                          ('badtotal', w6190([2] * 48, tot=2084), 0), ('v1', w6190([1] * 48, 1, 3000), 0),
                          ('v1rv1', w6190([1] * 48, 1, 3000), 1), ('v1short', w6190([0] * 48, 1, 2084), 0)):
        before = rbytes(rng, 100148)
        e, a = alarmrel.get6190(wire, before, rv)
        out.case('c6190_get_%s' % tag, conv='6190', count=1, dir='get', rv=rv, error=e, before=before,
                 **{'in': wire, 'out': a})
    for tag, lens, size, wire_len, rv in (('lists', [0, 5, 512] + [2] * 45, 100148, 2084 + 4 * 607, 0),
                                          ('rv2', [1] * 48, 100148, 2200, 2), ('badsize', [0] * 48, 100144, 2084, 0),
                                          ('short', [3] * 48, 100148, 2084 + 4 * 100, 0)):
        a = rbytes(rng, 100148)
        struct.pack_into('<I', a, 0, size)
        for (cw, off), n in zip(alarmrel._lists(), lens):
            vals = [rng.randrange(0, 1 << 20) for _ in range(n)] + [-1] * (512 - n)
            struct.pack_into('<512i', a, off, *vals)
        e, w = alarmrel.set6190(a, wire_len, rv)
        out.case('c6190_set_%s' % tag, conv='6190', count=1, dir='set', rv=rv, error=e, before=bytes(wire_len),
                 **{'in': a, 'out': w})
    # 6024/6025: every source type, type 7 among them, and one no type names.
    for get in (True, False):
        types = (0, 4, 6, 7, 8, 3)
        img = bytearray()
        for t in types:
            x = rbytes(rng, 1020)
            if get:
                put_be16(x, 0, 1020)
            else:
                put_le32(x, 0, 1020)
            x[4] = t
            img += x
        e, o = alarmrel.stream_src(len(types), img, get)
        out.case('src6024_%s' % ('get' if get else 'set'), conv='6024', count=len(types), dir='get' if get else 'set',
                 error=e, **{'in': img, 'out': o})
        bad = bytearray(img[:2040])
        if get:
            put_be16(bad, 1020, 1016)
        else:
            put_le32(bad, 1020, 1016)
        e, o = alarmrel.stream_src(2, bad, get)
        out.case('src6024_%s_bad' % ('get' if get else 'set'), conv='6024', count=2, dir='get' if get else 'set',
                 error=e, **{'in': bad, 'out': o})
    # 1018: the size word is the wire item's total, here above the record.
    for tag, tots in (('exact', (1604,)), ('long', (1604 + 65535 + 10, 1700)), ('short', (1603,))):
        w = b''.join(vw(1604, t, 1) for t in tots)
        e, a = alarmrel.cfg1018(len(tots), w)
        out.case('fixed1018_%s' % tag, conv='1018', count=len(tots), dir='get', error=e, **{'in': w, 'out': a})


# ---- serial ports, transparent channels, server addresses ----

V4_TEXTS = ('10.1.2.3', '10.1.2.300', '192.168.0.64', '255.255.255.255', '1.2.3', 'a.b.c.d', '', ' 7.8.9.10',
            '1.2.3.4xyz', '-1.2.3.4')
V6_TEXTS = ('fe80::1', '', '2001:db8::42', 'not-an-address', '::')


def put_text(a, o, n, t):
    a[o:o + n] = text_field(t, n)


def serial_api(rng, name, n):
    a = rbytes(rng, n)
    def addr(o):
        put_text(a, o, 16, rng.choice(V4_TEXTS))
        put_text(a, o + 16, 128, rng.choice(V6_TEXTS))
    if name == 'ConvertTransParentChanCfg':
        a[4] = rng.choice((1, 1, 2, 2, 3, 0))
        for i in range(4):
            addr((8 + 168 * i if a[4] == 1 else 12 + 164 * i) + 4)
    elif name == 'ConvertCfg6150':
        addr(12)
    elif name == 'ConvertCfg2070':
        addr(4)
    elif name == 'ConvertCfg3117':
        a[4] = rng.choice((1, 1, 0, 2))
        struct.pack_into('<f', a, 16, rng.choice((0.0, 0.5, 1.25, 65.535, rng.randrange(0, 65536) / 1000.0)))
    elif name in ('ConvertCfg3121', 'ConvertCfg6162'):
        at = 5 if name == 'ConvertCfg3121' else 333
        a[at] = rng.choice((0, 0, 1))
        if a[at] == 0:
            put_text(a, 8, 16, rng.choice(V4_TEXTS))
            put_text(a, 24, 128, rng.choice(V6_TEXTS))
    if name in serial.SINGLES and serial.SINGLES[name][0] in (208,):
        put_le16(a, 0, n)
    elif name == 'ConvertCfg6162':
        put_le16(a, 0, n)
    else:
        put_le32(a, 0, n)
    return a


def serial_wire(rng, name, n):
    w = rbytes(rng, n)
    if name in ('ConvertRS485WorkMode', 'ConvertTransParentChanCfg'):
        put_be32(w, 0, n)
    else:
        put_be16(w, 0, n)
    if name == 'ConvertTransParentChanCfg':
        w[4] = rng.choice((1, 2, 3))
    if name == 'ConvertCfg3117':
        w[4] = rng.choice((1, 1, 0))
    if name == 'ConvertCfg3121':
        w[5] = rng.choice((0, 0, 1))
    if name == 'ConvertCfg6162':
        w[253] = rng.choice((0, 0, 2))
    return w


def serial_cases(out, rng):
    for name in sorted(serial.SINGLES):
        wn, an, _ = serial.SINGLES[name]
        for i in range(6):
            w = serial_wire(rng, name, wn)
            e, a = serial.single(name, True, w, bytes([0xEE]) * an)
            out.case('%s_get_%d' % (name, i), conv=name, dir='get', error=e, before=bytes([0xEE]) * an,
                     **{'in': w, 'out': a})
            a = serial_api(rng, name, an)
            e, w2 = serial.single(name, False, a, bytes([0xEE]) * wn)
            out.case('%s_set_%d' % (name, i), conv=name, dir='set', error=e, before=bytes([0xEE]) * wn,
                     **{'in': a, 'out': w2})
        w = serial_wire(rng, name, wn)
        w[1] ^= 1
        e, a = serial.single(name, True, w, bytes(an))
        out.case('%s_get_badsize' % name, conv=name, dir='get', error=e, before=bytes(an), **{'in': w, 'out': a})
        a = serial_api(rng, name, an)
        a[0] ^= 1
        e, w2 = serial.single(name, False, a, bytes(wn))
        out.case('%s_set_badsize' % name, conv=name, dir='set', error=e, before=bytes(wn), **{'in': a, 'out': w2})
        w = serial_wire(rng, name, wn)
        e, a = serial.single(name, True, w[:-1], bytes(an))
        out.case('%s_get_short' % name, conv=name, dir='get', error=e, before=bytes(an), **{'in': w[:-1], 'out': a})
    # The named edges: the address texts, mode 3, 6150's byte 43.
    for t in ('10.1.2.300', '10.1.2.3'):
        a = serial_api(rng, 'ConvertCfg6150', 328)
        put_text(a, 12, 16, t)
        e, w = serial.single('ConvertCfg6150', False, a, bytes(208))
        out.case('edge_6150_text_%s' % t, conv='ConvertCfg6150', dir='set', error=e, before=bytes(208),
                 **{'in': a, 'out': w})
    w = serial_wire(rng, 'ConvertTransParentChanCfg', 520)
    w[4] = 3
    e, a = serial.single('ConvertTransParentChanCfg', True, w, bytes(1000))
    out.case('edge_trans_mode3', conv='ConvertTransParentChanCfg', dir='get', error=e, before=bytes(1000),
             **{'in': w, 'out': a})
    for name in sorted(serial.BATCHES):
        wn, an, _, get_only = serial.BATCHES[name]
        for n in (1, 3):
            w = b''.join(serial_wire(rng, name, wn) for _ in range(n))
            e, a = serial.batch(name, True, n, w, bytes([0xEE]) * (an * n))
            out.case('%s_get_%d' % (name, n), conv=name, dir='get', count=n, error=e, before=bytes([0xEE]) * (an * n),
                     **{'in': w, 'out': a})
            if get_only:
                continue
            a = b''.join(serial_api(rng, name, an) for _ in range(n))
            e, w2 = serial.batch(name, False, n, a, bytes([0xEE]) * (wn * n))
            out.case('%s_set_%d' % (name, n), conv=name, dir='set', count=n, error=e, before=bytes([0xEE]) * (wn * n),
                     **{'in': a, 'out': w2})
        # The second of three entries with a wrong length; a later version where one is allowed.
        for tag, ver in (('bad', 0), ('later', 1)):
            ws = [serial_wire(rng, name, wn) for _ in range(3)]
            put_be16(ws[1], 0, wn + 8)
            ws[1][2] = ver
            w = b''.join(ws)
            e, a = serial.batch(name, True, 3, w, bytes(an * 3))
            out.case('%s_get_%s' % (name, tag), conv=name, dir='get', count=3, error=e, before=bytes(an * 3),
                     **{'in': w, 'out': a})
        e, a = serial.batch(name, True, 2, serial_wire(rng, name, wn), bytes(an * 2))
        out.case('%s_get_short' % name, conv=name, dir='get', count=2, error=e, before=bytes(an * 2),
                 **{'in': serial_wire(rng, name, wn), 'out': a})
        if not get_only:
            as_ = [serial_api(rng, name, an) for _ in range(2)]
            as_[1][0] ^= 4
            a = b''.join(as_)
            e, w = serial.batch(name, False, 2, a, bytes(wn * 2))
            out.case('%s_set_bad' % name, conv=name, dir='set', count=2, error=e, before=bytes(wn * 2),
                     **{'in': a, 'out': w})
        else:
            e, w = serial.batch(name, False, 1, bytes(an), bytes(wn))
            out.case('%s_set_refused' % name, conv=name, dir='set', count=1, error=0, refused=1, before=bytes(wn),
                     **{'in': bytes(an), 'out': w})


def multistream_cases(out, rng):
    def conds(types, chans=None):
        c = bytearray()
        for i, t in enumerate(types):
            e = rbytes(rng, 112)
            struct.pack_into('<I', e, 0, 112)
            struct.pack_into('<I', e, 40, 5 if chans is None else chans[i])
            struct.pack_into('<I', e, 76, t)
            c += e
        return bytes(c)

    def record():
        r = rbytes(rng, 116)
        struct.pack_into('<I', r, 0, 116)
        return bytes(r)

    cases = (('sub_alone', (1,), None), ('all_three', (2, 0, 1), None), ('main_event', (0, 2), None),
             ('unknown_and_main', (7, 0), None), ('none_known', (3, 9), None), ('two_channels', (0, 1), (5, 6)))
    for tag, types, chans in cases:
        c = conds(types, chans)
        dev = record()
        before = bytes([0xEE]) * (116 * len(types))
        e, items = multistream.get(len(types), c, dev, before)
        out.case('ms_get_%s' % tag, count=len(types), cond=c, device=dev, before=before, error=e, out=items)
        api = rbytes(rng, 116 * len(types))
        e, sent, read = multistream.set_(len(types), c, api, dev)
        kv = {'in': api}
        if sent is not None:
            kv['sent'] = sent
        out.case('ms_set_%s' % tag, count=len(types), cond=c, device=dev, error=e, read=int(read), **kv)


def snapcomposite_cases(out, rng):
    def sized(n):
        r = rbytes(rng, n)
        struct.pack_into('<I', r, 0, n)
        return bytes(r)

    for mode in (0, 1, 2):
        ccd, cam = sized(152), sized(204)
        ab = bytearray(rbytes(rng, 40))
        ab[10] = mode
        out.case('ccd_get_%d' % mode, ccd=ccd, ability=ab, vtp=cam, out=snapcomposite.ccd_road_get(ccd, ab, cam))
        rec = sized(320)
        sent_ccd, sent_cam = snapcomposite.vtp_set(rec, ab, cam)
        out.case('ccd_set_%d' % mode, ability=ab, vtp=cam, **{'in': rec, 'ccd': sent_ccd, 'vtp_sent': sent_cam})
    # Without the ability (23 tolerated): byte 10 taken as 0.
    ccd, cam = sized(152), sized(204)
    out.case('ccd_get_noability', ccd=ccd, vtp=cam, out=snapcomposite.ccd_road_get(ccd, bytes(40), cam))
    rec492 = sized(492)
    e, r = snapcomposite.composite2012_get(rec492)
    out.case('its_get', part=rec492, out=r)
    rec = sized(2012)
    e, part = snapcomposite.composite2012_set(rec)
    out.case('its_set', **{'in': rec, 'part': part})
    # 6162 by entries: the first from 6103 (fails with 23), the second from 134.
    rec108 = sized(108)
    e, entry = snapcomposite.entry_from_record(rec108)
    out.case('c6162_get', cond=bytes([1, 0, 0, 0, 0, 9, 9, 9]), rec=rec108,
             out=bytes(588) + entry)
    ents = []
    for named in (0, 1):
        en = bytearray(rbytes(rng, 588))
        struct.pack_into('<H', en, 0, 588)
        en[333] = named
        ents.append(bytes(en))
    recs = [snapcomposite.record_from_entry(en)[1] for en in ents]
    out.case('c6162_set', cond=bytes([0, 1, 1, 1, 7, 0, 0, 0]), **{'in': ents[0] + ents[1], 'rec0': recs[0],
                                                                   'rec1': recs[1]})
    # 3368/3369: the older form with its two sub-records, the newer with its extension.
    def ccd_wire():
        w = bytearray(rbytes(rng, 496))
        struct.pack_into('>I', w, 0, 152)
        return w
    w = ccd_wire()
    w[154] = 0
    s3203, s3354 = sized(12), sized(132)
    e, a = snapcomposite.get3368_old(w, s3203, s3354)
    out.case('c3368_old', wire=w, s3203=s3203, s3354=s3354, error=e, out=a)
    e, a = snapcomposite.get3368_old(w, None, None)
    out.case('c3368_old_no_subs', wire=w, error=e, out=a)
    w = ccd_wire()
    struct.pack_into('>H', w, 152, 344)
    w[154] = 1
    e, a = snapcomposite.get3369(w)
    out.case('c3369_get', wire=w, error=e, out=a)
    w2 = bytearray(w)
    struct.pack_into('>H', w2, 152, 343)
    out.case('c3369_get_badext', wire=w2, error=snapcomposite.get3369(w2)[0])
    api = bytearray(snapcomposite.get3369(w)[1])
    api[190:196] = rbytes(rng, 6)
    e, wire, r3204, r3355 = snapcomposite.set3369(api)
    out.case('c3369_set', api=api, error=e, wire=wire, r3204=r3204, r3355=r3355)
    # 12332: two trigger blocks and three composite records.
    w = bytearray(rbytes(rng, 2024))
    struct.pack_into('>H', w, 0, 2024)
    for wo in (24, 520, 1016):
        struct.pack_into('>IHB', w, wo, 152, 0, 0)
        struct.pack_into('>H', w, wo + 152, 344)
        w[wo + 154] = 1
    e, a = snapcomposite.get12332(w)
    out.case('c12332_get', wire=w, error=e, out=a)
    e, wire, stores = snapcomposite.set12332(a)
    out.case('c12332_set', api=a, error=e, wire=wire, r3204=stores[0], r3355=stores[1])


TRIGGER_MODES = (1, 2, 4, 8, 16, 32, 64, 256, 512, 0x10000, 0x40000, 0x80000)


class _KindPicker(trigger.Mv):
    """Walks a wire record and sets its kind bytes to the values worth covering."""

    def __init__(self, w, rng, kinds):
        trigger.Mv.__init__(self, w, bytearray(len(w) * 2), True)
        self.rng, self.kinds = rng, kinds

    def kind(self, wo, ao):
        self.w[wo] = self.rng.choice(self.kinds)
        return trigger.Mv.kind(self, wo, ao)


def trigger_wire(rng, mode, n=3152):
    w = rbytes(rng, n)
    w[0] = rng.randrange(256)
    struct.pack_into('>I', w, 4, mode)
    if mode == 64:
        w[8 + 2] = rng.choice((0, 1, 2))
    try:
        trigger.trigger(_KindPicker(w, rng, (1, 2, 1, 0)), 0, 0)
    except trigger.Bad:
        pass
    return w


def video_wire(rng, mode=0x20000):
    w = rbytes(rng, 3496)
    struct.pack_into('>II', w, 0, 3496, mode)
    if mode == 0x20000:
        m = _KindPicker(w, rng, (0, 1, 2))
        try:
            trigger.video_entry(m, 0, 0)
        except trigger.Bad:
            pass
    return w


def trigger_cases(out, rng):
    for mode in TRIGGER_MODES:
        for rep in range(2):
            w = trigger_wire(rng, mode)
            e, a = trigger.trigger_cfg(True, w, bytes([0xEE]) * 4352)
            out.case('trig_get_%x_%d' % (mode, rep), conv='trigger', dir='get', error=e, before=bytes([0xEE]) * 4352,
                     **{'in': w, 'out': a})
            a = bytearray(a)
            e, w2 = trigger.trigger_cfg(False, a, bytes([0xEE]) * 3152)
            out.case('trig_set_%x_%d' % (mode, rep), conv='trigger', dir='set', error=e, before=bytes([0xEE]) * 3152,
                     **{'in': a, 'out': w2})
    # The edges: mode 3, mode 1's first polygon point, mode 2's flag byte, a refused rectangle.
    w = trigger_wire(rng, 3)
    e, a = trigger.trigger_cfg(True, w, bytes(4352))
    out.case('trig_get_mode3', conv='trigger', dir='get', error=e, before=bytes(4352), **{'in': w, 'out': a})
    w = trigger_wire(rng, 1)
    r = 8 + 40 + 40
    w[r] = 1
    struct.pack_into('>HH', w, r + 8, 500, 250)
    e, a = trigger.trigger_cfg(True, w, bytes(4352))
    out.case('trig_edge_point', conv='trigger', dir='get', error=e, before=bytes(4352), **{'in': w, 'out': a})
    e, a = trigger.trigger_cfg(True, trigger_wire(rng, 2), bytes(4352))
    a = bytearray(a)
    a[8 + 40 + 3] = 0x05
    a[8 + 40 + 24:8 + 40 + 28] = bytes(4)
    a[8 + 40 + 32] = 2
    e, w2 = trigger.trigger_cfg(False, a, bytes(3152))
    out.case('trig_edge_flag', conv='trigger', dir='set', error=e, before=bytes(3152), **{'in': a, 'out': w2})
    a2 = bytearray(a)
    struct.pack_into('<f', a2, 8 + 40 + 32 + 4 + 8, 70.0)
    e, w2 = trigger.trigger_cfg(False, a2, bytes(3152))
    out.case('trig_edge_badrect', conv='trigger', dir='set', error=e, before=bytes(3152), **{'in': a2, 'out': w2})
    # 12326 around it.
    for mode in (1, 32, 0x40000):
        w = bytearray(4) + trigger_wire(rng, mode) + rbytes(rng, 32)
        struct.pack_into('>I', w, 0, 3188)
        e, a = trigger.cfg12326(True, w, bytes([0xEE]) * 4388)
        out.case('c12326_get_%x' % mode, conv='12326', dir='get', error=e, before=bytes([0xEE]) * 4388,
                 **{'in': w, 'out': a})
        e, w2 = trigger.cfg12326(False, a, bytes([0xEE]) * 3188)
        out.case('c12326_set_%x' % mode, conv='12326', dir='set', error=e, before=bytes([0xEE]) * 3188,
                 **{'in': a, 'out': w2})
    w[3] ^= 1
    e, a = trigger.cfg12326(True, w, bytes(4388))
    out.case('c12326_get_badlen', conv='12326', dir='get', error=e, before=bytes(4388), **{'in': w, 'out': a})
    # 5074/5075: records of 12326 back to back; the second of three with a wrong length ends the batch.
    recs = []
    for mode in (2, 16, 256):
        w = bytearray(4) + trigger_wire(rng, mode) + rbytes(rng, 32)
        struct.pack_into('>I', w, 0, 3188)
        recs.append(w)
    w = b''.join(recs)
    e, a = trigger.batch5074(True, 3, w, bytes([0xEE]) * (3 * 4388))
    out.case('b5074_get_3', conv='5074', dir='get', count=3, error=e, before=bytes([0xEE]) * (3 * 4388),
             **{'in': w, 'out': a})
    e, w2 = trigger.batch5074(False, 3, a, bytes([0xEE]) * (3 * 3188))
    out.case('b5074_set_3', conv='5074', dir='set', count=3, error=e, before=bytes([0xEE]) * (3 * 3188),
             **{'in': a, 'out': w2})
    recs[1][3] ^= 4
    w = b''.join(recs)
    e, a = trigger.batch5074(True, 3, w, bytes([0xEE]) * (3 * 4388))
    out.case('b5074_get_bad', conv='5074', dir='get', count=3, error=e, before=bytes([0xEE]) * (3 * 4388),
             **{'in': w, 'out': a})
    # Video triggers: the second of three with mode 0x10000; a set of two; count 0 is one entry.
    ws = [video_wire(rng), video_wire(rng, 0x10000), video_wire(rng)]
    w = b''.join(ws)
    e, a = trigger.video_batch(True, 3, w, bytes([0xEE]) * (3 * 4640))
    out.case('video_get_badmode', conv='video', dir='get', count=3, error=e, before=bytes([0xEE]) * (3 * 4640),
             **{'in': w, 'out': a})
    w = video_wire(rng) + video_wire(rng)
    e, a = trigger.video_batch(True, 2, w, bytes(2 * 4640))
    out.case('video_get_2', conv='video', dir='get', count=2, error=e, before=bytes(2 * 4640), **{'in': w, 'out': a})
    e, w2 = trigger.video_batch(False, 2, a, bytes([0xEE]) * (2 * 3496))
    out.case('video_set_2', conv='video', dir='set', count=2, error=e, before=bytes([0xEE]) * (2 * 3496),
             **{'in': a, 'out': w2})
    w = video_wire(rng)
    e, a = trigger.video_batch(True, 0, w, bytes(4640))
    out.case('video_get_count0', conv='video', dir='get', count=0, error=e, before=bytes(4640), **{'in': w, 'out': a})
    w = bytearray(video_wire(rng) + video_wire(rng))
    w[3496 + 3] ^= 1
    e, a = trigger.video_batch(True, 2, w, bytes(2 * 4640))
    out.case('video_get_badlen', conv='video', dir='get', count=2, error=e, before=bytes(2 * 4640),
             **{'in': w, 'out': a})


def testbatch_cases(out, rng):
    def wire_item(rv):
        n = familyb.SIZES[rv]
        w = rbytes(rng, n)
        put_be16(w, 0, n)
        w[2] = rv
        w[3] = 0
        return w

    def api_item(rv, item):
        n = familyb.SIZES[rv]
        a = rbytes(rng, n)
        put_le32(a, 0, n if item == 'FFFFFF1' else 40)
        return a

    for item in ('FFFFFF1', 'FFFFFF7'):
        for rv in (0, 1, 2):
            w = b''.join(wire_item(rv) for _ in range(3))
            before = bytes([0xEE]) * len(w)
            e, a = familyb.test_batch(item, True, 3, w, before, rv)
            out.case('tb_%s_get_rv%d' % (item, rv), conv=item, dir='get', count=3, rv=rv, error=e, before=before,
                     **{'in': w, 'out': a})
            a = b''.join(api_item(rv, item) for _ in range(2))
            before = bytes([0xEE]) * len(a)
            e, w2 = familyb.test_batch(item, False, 2, a, before, rv)
            out.case('tb_%s_set_rv%d' % (item, rv), conv=item, dir='set', count=2, rv=rv, error=e, before=before,
                     **{'in': a, 'out': w2})
        e, a = familyb.test_batch(item, True, 1, bytes(112), bytes(112), 3)
        out.case('tb_%s_get_rv3' % item, conv=item, dir='get', count=1, rv=3, error=e, before=bytes(112),
                 **{'in': bytes(112), 'out': a})
        w = bytearray(wire_item(1) + wire_item(1))
        w[76] = 0
        w[76 + 1] = 10
        e, a = familyb.test_batch(item, True, 2, w, bytes(152), 1)
        out.case('tb_%s_get_bad' % item, conv=item, dir='get', count=2, rv=1, error=e, before=bytes(152),
                 **{'in': w, 'out': a})


def heatpdc_cases(out, rng):
    from flkrecords.vca import polygon_dec, line_dec
    for name in sorted(heatpdc.BATCHES):
        wn, an, _ = heatpdc.BATCHES[name]
        for n in (1, 3):
            ws = []
            for _ in range(n):
                w = rbytes(rng, wn)
                put_be16(w, 0, wn + rng.choice((0, 0, 12)))
                w[2] = rng.randrange(3)
                w[3] = 0
                ws.append(w)
            w = b''.join(ws)
            before = bytes([0xEE]) * (n * an)
            e, a = heatpdc.batch(name, True, n, w, before)
            out.case('%s_get_%d' % (name, n), conv=name, dir='get', count=n, error=e, before=before,
                     **{'in': w, 'out': a})
            before = bytes([0xEE]) * (n * wn)
            e, w2 = heatpdc.batch(name, False, n, a, before)
            out.case('%s_set_%d' % (name, n), conv=name, dir='set', count=n, error=e, before=before,
                     **{'in': a, 'out': w2})
        w = bytearray(rbytes(rng, 2 * wn))
        put_be16(w, 0, wn)
        w[3] = 0
        put_be16(w, wn, wn - 1)
        w[wn + 3] = 0
        e, a = heatpdc.batch(name, True, 2, w, bytes(2 * an))
        out.case('%s_get_short' % name, conv=name, dir='get', count=2, error=e, before=bytes(2 * an),
                 **{'in': w, 'out': a})


def videobatch_cases(out, rng):
    """6105, 5057, 5081, 20000 and 3248 through family C: cmd, dir, count, in,
    out (the destination after the call, from zero) and error ('keep': -1
    without an error number of its own)."""
    def emit(name, cmd, get, count, src, err, dst, result=None):
        out.case(name, cmd=cmd, dir='get' if get else 'set', count=count, error=err,
                 result=(0 if err == 0 else -1) if result is None else result, **{'in': src, 'out': dst})

    def item_le(size, n):
        b = bytearray()
        for _ in range(n):
            x = rbytes(rng, size)
            struct.pack_into('<I', x, 0, size)
            b += x
        return b

    def headed(size, n, totals=None):
        b = bytearray()
        for i in range(n):
            x = rbytes(rng, size)
            t = totals[i] if totals else size
            struct.pack_into('>H', x, 0, t % 65535)
            x[3] = t // 65535
            b += x
        return b

    for n in (0, 2):
        w = rbytes(rng, 36 * max(n, 1))
        e, a = batch134.cfg6105(n, w, True)
        emit('v6105_get_%d' % n, 6105, True, n, w, e, a)
    a = rbytes(rng, 108)
    e, w = batch134.cfg6105(3, a, False)
    emit('v6105_set_3', 6105, False, 3, a, e, w)
    w = rbytes(rng, 71)
    e, a = batch134.cfg6105(2, w, True)
    emit('v6105_get_short', 6105, True, 2, w, e, a + bytes(72 - len(a)))

    # 5057: a total of at least 292, the high byte counting 65535.
    w = headed(292, 3, [292, 400, 65535 + 10])
    e, a = batch134.cfg5057(3, w)
    emit('v5057_get_3', 5057, True, 3, w, e, a)
    w = headed(292, 2, [292, 291])
    e, a = batch134.cfg5057(2, w)
    emit('v5057_get_bad', 5057, True, 2, w, e, a)

    w = bytearray()
    for _ in range(2):
        x = rbytes(rng, 1096)
        struct.pack_into('>I', x, 0, 1096)
        w += x
    e, a = batch134.cfg5081(2, w)
    emit('v5081_get_2', 5081, True, 2, w, e, a)
    struct.pack_into('>I', w, 1096, 1095)
    e, a = batch134.cfg5081(2, w)
    emit('v5081_get_bad', 5081, True, 2, w, e, a)
    a = item_le(1336, 1)
    emit('v5081_set', 5081, False, 1, a, 0, bytes(1096))

    # Two 32-byte replies give two items of size 32.
    w = headed(32, 2)
    e, a = batch134.cfg20000(2, w)
    emit('v20000_get_2', 20000, True, 2, w, e, a)
    w = headed(32, 2, [32, 31])
    e, a = batch134.cfg20000(2, w)
    emit('v20000_get_bad', 20000, True, 2, w, e, a)
    emit('v20000_set', 20000, False, 1, item_le(32, 1), 'keep', bytes(32))

    w = headed(68, 2, [68, 100])
    e, a = batch134.cfg3248(2, w, True)
    emit('v3248_get_2', 3248, True, 2, w, e, a)
    w = headed(68, 2, [68, 67])
    e, a = batch134.cfg3248(2, w, True)
    emit('v3248_get_bad', 3248, True, 2, w, e, a)
    a = item_le(68, 3)
    e, w = batch134.cfg3248(3, a, False)
    emit('v3248_set_3', 3248, False, 3, a, e, w)
    struct.pack_into('<I', a, 68, 69)
    e, w = batch134.cfg3248(3, a, False)
    emit('v3248_set_bad', 3248, False, 3, a, e, w)


def smallipc_cases(out, rng):
    """The camera's small records: converted both ways, the heads of the version
    rule, a short and a longer reply, the set's version byte and size word."""
    sm = smallipc
    for name, (wn, an, _) in sm.RECORDS.items():
        def get_case(tag, w, rv, before=None):
            before = rbytes(rng, an) if before is None else before
            r, e, a = sm.get(name, w, before, rv)
            out.case('%s_get_%s' % (name, tag), conv=name, dir='get', rv=rv, wire=w, before=before, result=r,
                     error=e, api=a)

        for i in range(3):
            get_case('plain%d' % i, sm.random_wire(name, rng), 0)
        # (tag, version byte, 16-bit length, high byte, record version)
        for tag, v, low, high, rv in (('v0_over', 0, wn + 1, 0, 0), ('v0_under', 0, wn - 1, 0, 0),
                                      ('v1_over', 1, wn + 1, 0, 0), ('v1_exact', 1, wn, 0, 0),
                                      ('v1_under', 1, wn - 1, 0, 0), ('v0_high', 0, wn, 1, 0),
                                      ('v2_rv2', 2, wn + 5, 0, 2), ('v0_rv1', 0, wn, 0, 1),
                                      ('v1_rv1_under', 1, wn - 1, 0, 1)):
            w = sm.random_wire(name, rng)
            struct.pack_into('>HBB', w, 0, low, v, high)
            get_case(tag, w, rv)
        get_case('short', sm.random_wire(name, rng)[:wn - 1], 0)
        w = sm.random_wire(name, rng) + rbytes(rng, 8)
        struct.pack_into('>HBB', w, 0, wn + 8, 1, 0)
        get_case('longer', w, 0)
        for tag, rv, size in (('ok0', 0, an), ('ok1', 0, an), ('rv2', 2, an), ('size', 0, an - 1),
                              ('rv1_size0', 1, 0)):
            a = sm.random_api(name, rng)
            struct.pack_into('<I', a, 0, size)
            # The export's zeroed buffer once, else one whose old bytes show.
            before = bytearray(wn) if tag == 'ok1' else bytearray([0xCC]) * wn
            r, e, w = sm.set_(name, a, before, rv)
            out.case('%s_set_%s' % (name, tag), conv=name, dir='set', rv=rv, api=a, before=before, result=r,
                     error=e, wire=w)


def main():
    outdir = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 9512
    os.makedirs(outdir, exist_ok=True)
    rng = random.Random(seed)
    out = Out(os.path.join(outdir, 'camera.vec'))
    for fn in (plain_cases, heatmap_cases, cfg306_cases, cfg305_cases, cfg310_cases, batch_cases):
        fn(out, rng)
    out.f.close()
    out = Out(os.path.join(outdir, 'misc.vec'))
    misc_cases(out, rng)
    out.f.close()
    out = Out(os.path.join(outdir, 'raid.vec'))
    raid_cases(out, rng)
    out.f.close()
    out = Out(os.path.join(outdir, 'snap.vec'))
    snap_cases(out, rng)
    out.f.close()
    out = Out(os.path.join(outdir, 'familyb.vec'))
    familyb_cases(out, rng)
    out.f.close()
    out = Out(os.path.join(outdir, 'plain.vec'))
    base_plain_cases(out, rng)
    out.f.close()
    out = Out(os.path.join(outdir, 'vehicle.vec'))
    vehicle_cases(out, rng)
    out.f.close()
    out = Out(os.path.join(outdir, 'snapdirect.vec'))
    snapdirect_cases(out, rng)
    out.f.close()
    out = Out(os.path.join(outdir, 'alarmrel.vec'))
    alarmrel_cases(out, rng)
    out.f.close()
    out = Out(os.path.join(outdir, 'fixeditems.vec'))
    fixed_item_cases(out, rng)
    out.f.close()
    out = Out(os.path.join(outdir, 'serial.vec'))
    serial_cases(out, random.Random(seed + 132))
    multistream_cases(out, random.Random(seed + 135))
    out.f.close()
    out = Out(os.path.join(outdir, 'snapcomposite.vec'))
    snapcomposite_cases(out, random.Random(seed + 109))
    out.f.close()
    out = Out(os.path.join(outdir, 'trigger.vec'))
    trigger_cases(out, random.Random(seed + 110))
    out.f.close()
    out = Out(os.path.join(outdir, 'testbatch.vec'))
    testbatch_cases(out, random.Random(seed + 139))
    out.f.close()
    out = Out(os.path.join(outdir, 'heatpdc.vec'))
    heatpdc_cases(out, random.Random(seed + 1139))
    out.f.close()
    out = Out(os.path.join(outdir, 'ipcsmall.vec'))
    smallipc_cases(out, random.Random(seed + 11001))
    out.f.close()
    out = Out(os.path.join(outdir, 'videobatch.vec'))
    videobatch_cases(out, random.Random(seed + 134))
    out.f.close()


if __name__ == '__main__':
    main()
