#!/usr/bin/env python3
"""Writes the vectors of the recorder unit's records from the flkxvr
description.

usage: make_xvr_vectors.py OUTDIR [SEED]"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from flkalarmhost import direct  # noqa: E402
from flkxvr import conditions, items, records, remote  # noqa: E402
import struct  # noqa: E402


def write(f, name, **kv):
    f.write('case %s\n' % name)
    for k, v in kv.items():
        f.write('%s %s\n' % (k, bytes(v).hex() if isinstance(v, (bytes, bytearray)) else v))
    f.write('end\n')


def condition_cases(f, rng):
    for cmd, name, size, wire, enc in conditions.CONDITIONS:
        for i in range(3):
            api = bytearray(rng.randrange(256) for _ in range(size))
            if cmd == 6161:
                api[0:144] = direct.ip_to_api(bytes(rng.randrange(256) for _ in range(4)) + direct.random_v6(rng))
            if cmd == 6305:
                struct.pack_into('<I', api, 0, 280)
            e, w = enc(bytes(api))
            write(f, 'cond%d_%d' % (cmd, i), cmd=cmd, conv=name, wiresize=wire, api=api, wire=w)
        if cmd not in (6408,):
            api = bytes(rng.randrange(256) for _ in range(size - 1 if cmd != 6161 else 145))
            e, w = enc(api)
            write(f, 'cond%d_short' % cmd, cmd=cmd, conv=name, wiresize=wire, api=api,
                  **(dict(error=e) if e else dict(wire=w)))
    # 6305: the size word decides, and a 72-byte condition is enough.
    api = bytearray(rng.randrange(256) for _ in range(72))
    struct.pack_into('<I', api, 0, 279)
    write(f, 'cond6305_size279', cmd=6305, conv='ConvertGopInfo', wiresize=280, api=api, error=17)
    struct.pack_into('<I', api, 0, 280)
    e, w = conditions.gop_info(bytes(api))
    write(f, 'cond6305_72bytes', cmd=6305, conv='ConvertGopInfo', wiresize=280, api=api, wire=w)
    # 12 caller bytes: the count 3 and the three words.
    api = bytes(range(1, 13))
    e, w = conditions.cond6408(api)
    assert w.hex() == '00000003' '04030201' '08070605' '0c0b0a09'
    write(f, 'cond6408_twelve', cmd=6408, conv='ConvertXVRCond6408', wiresize=16, api=api, wire=w)


def _res(e, key, img):
    if e is None:
        return {key: img}
    return {'error': 0 if e == 'refused' else e}


def record_cases(f, rng):
    names = list(records.SMALL) + list(records.VERSIONED)
    for name in names:
        size = records.record(name)[0]
        for i in range(4):
            w = bytearray(rng.randrange(256) for _ in range(size))
            struct.pack_into('>H', w, 0, size)
            w[2] = 0 if i < 3 else rng.randrange(1, 256)
            before = bytes(rng.randrange(256) for _ in range(size))
            e, a = records.decode(name, bytes(w), before)
            # A refused read leaves what the description says: the versioned
            # results zeroed, the others as they were.
            write(f, 'rec_%s_get_%d' % (name, i), conv=name, wire=w, before=before, after=a, error=e or 0)
            api = bytearray(rng.randrange(256) for _ in range(size))
            struct.pack_into('<I', api, 0, size if i < 3 else size + 1)
            e, w2 = records.encode(name, bytes(api))
            write(f, 'rec_%s_set_%d' % (name, i), conv=name, api=api, **_res(e, 'wire', w2))
        w = bytearray(rng.randrange(256) for _ in range(size))
        struct.pack_into('>HB', w, 0, size - 1, 0)
        before = bytes(size)
        e, a = records.decode(name, bytes(w), before)
        write(f, 'rec_%s_get_badlen' % name, conv=name, wire=w, before=before, after=a, error=e or 0)
    # The 6164 result of version 1 fails even with the right length.
    w = bytearray(68)
    struct.pack_into('>HB', w, 0, 68, 1)
    e, a = records.decode('ConvertMRDSearchResult', bytes(w), bytes([0x55]) * 68)
    assert e == 6
    write(f, 'rec_ConvertMRDSearchResult_get_version1', conv='ConvertMRDSearchResult', wire=w,
          before=bytes([0x55]) * 68, after=a, error=6)
    # User rights: three records, and a second size word of 150.
    for n in (0, 1, 3):
        w = bytearray(rng.randrange(256) for _ in range(152 * max(n, 1)))
        for i in range(n):
            struct.pack_into('>H', w, 152 * i, 152)
        e, a = records.user_right_decode(n, bytes(w), bytes([0x33]) * len(w))
        write(f, 'right_get_%d' % n, count=n, dir=1, wire=w, before=bytes([0x33]) * len(w), after=a, error=e or 0)
        api = bytearray(rng.randrange(256) for _ in range(152 * max(n, 1)))
        for i in range(n):
            struct.pack_into('<I', api, 152 * i, 152)
        e, w2 = records.user_right_encode(n, bytes(api), bytes([0x44]) * len(api))
        write(f, 'right_set_%d' % n, count=n, dir=0, wire=bytes([0x44]) * len(api), before=api, after=w2,
              error=e or 0)
    api = bytearray(rng.randrange(256) for _ in range(304))
    struct.pack_into('<I', api, 0, 152)
    struct.pack_into('<I', api, 152, 150)
    e, w2 = records.user_right_encode(2, bytes(api), bytes(304))
    assert e == 17
    write(f, 'right_set_second150', count=2, dir=0, wire=bytes(304), before=api, after=w2, error=17)


def item_cases(f, rng):
    def rnd(n):
        return bytearray(rng.randrange(256) for _ in range(n))

    for i in range(3):
        w = rnd(6656)
        e, a = items.stream_info_item(bytes(w))
        write(f, 'item_streaminfo_%d' % i, conv='ConvertStreamInfoItem', wire=w, api=a)
        w = rnd(2304)
        e, a = items.long_item2(bytes(w))
        write(f, 'item_long2_%d' % i, conv='ConvertXVRLongCfgItem2', wire=w, api=a)
        w = rnd(84)
        struct.pack_into('>H', w, 0, 84)
        if i == 1:
            w[30] = 0   # a text that ends early
        e, a = items.ctrl6230_get(bytes(w))
        write(f, 'item_ctrl6230_%d' % i, conv='ConvertXVRCtrl6230', wire=w, api=a)
        api = rnd(84)
        struct.pack_into('<I', api, 0, 84)
        e, w2 = items.ctrl6230_set(bytes(api))
        write(f, 'item_ctrl6230set_%d' % i, conv='ConvertXVRCtrl6230', api=api, wire=w2)
        w = rnd(152)
        struct.pack_into('>I', w, 0, 152)
        e, a = items.gop_result(bytes(w))
        write(f, 'item_gop_%d' % i, conv='ConvertGopInfoResult', wire=w, api=a)
    w = rnd(84)
    struct.pack_into('>H', w, 0, 83)
    write(f, 'item_ctrl6230_badlen', conv='ConvertXVRCtrl6230', wire=w, error=6)
    api = rnd(84)
    struct.pack_into('<I', api, 0, 85)
    write(f, 'item_ctrl6230set_badsize', conv='ConvertXVRCtrl6230', api=api, error=17)
    w = rnd(152)
    struct.pack_into('>I', w, 0, 151)
    write(f, 'item_gop_badlen', conv='ConvertGopInfoResult', wire=w, error=6)
    write(f, 'item_streaminfo_short', conv='ConvertStreamInfoItem', wire=rnd(6655), error=6)


def remote_cases(f, rng):
    for cmd, (dev, wsize, asize, head, fields) in remote.ROWS.items():
        for i in range(3):
            a = remote.random_api(cmd, rng, asize, fields)
            e, w = remote.encode(cmd, bytes(a))
            write(f, 'ctrl%d_%d' % (cmd, i), cmd=cmd, dev=dev, api=a, wire=w)
        if head:
            a = remote.random_api(cmd, rng, asize, fields)
            struct.pack_into('<I', a, 0, asize + 4)
            write(f, 'ctrl%d_badsize' % cmd, cmd=cmd, dev=dev, api=a, error=17)
    # 6138 carries the 1296-byte record of 6147; 6144 its 272-byte record.
    from flkcount import unitrecs
    for i in range(3):
        a = bytearray(rng.randrange(256) for _ in range(1296))
        for o in (52, 88, 604, 1132):
            if i != 0:
                a[o + rng.randrange(20)] = 0
        e, _, w = unitrecs.cfg6147(bytes(a), False)
        write(f, 'ctrl6138_%d' % i, cmd=6138, dev=0x116129, api=a, wire=w)
        a = bytearray(rng.randrange(256) for _ in range(272))
        e, w = remote.encode6144(bytes(a))
        write(f, 'ctrl6144_%d' % i, cmd=6144, dev=0x116145, api=a, wire=w)
    for cmd, dev in ((6216, 0x116216), (6217, 0x116217)):
        for kind in (0, 1, 2):
            a = remote.random_api(cmd, rng, 424, [('addr', 4)])
            a[166] = kind
            if kind == 0:
                a[148 + 9] = 0   # the secret ends early
            e, w = remote.encode6216(bytes(a))
            write(f, 'ctrl%d_kind%d' % (cmd, kind), cmd=cmd, dev=dev, api=a, wire=w)
        a = remote.random_api(cmd, rng, 424, [('addr', 4)])
        struct.pack_into('<I', a, 0, 423)
        write(f, 'ctrl%d_badsize' % cmd, cmd=cmd, dev=dev, api=a, error=17)


def main():
    outdir = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 20261218
    os.makedirs(outdir, exist_ok=True)
    rng = random.Random(seed)
    with open(os.path.join(outdir, 'xvr_conditions.vec'), 'w') as f:
        condition_cases(f, rng)
    with open(os.path.join(outdir, 'xvr_records.vec'), 'w') as f:
        record_cases(f, rng)
    with open(os.path.join(outdir, 'xvr_items.vec'), 'w') as f:
        item_cases(f, rng)
    with open(os.path.join(outdir, 'xvr_remote.vec'), 'w') as f:
        remote_cases(f, rng)


if __name__ == '__main__':
    main()
