#!/usr/bin/env python3
"""Writes the vectors of the alarm-host records from the flkalarmhost
description.

usage: make_alarmhost_vectors.py OUTDIR [SEED]"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from flkalarmhost import config, direct, lists  # noqa: E402


class Out:
    def __init__(self, path):
        self.f = open(path, 'w')

    def case(self, name, **kv):
        self.f.write('case %s\n' % name)
        for k, v in kv.items():
            self.f.write('%s %s\n' % (k, bytes(v).hex() if isinstance(v, (bytes, bytearray)) else v))
        self.f.write('end\n')

    def close(self):
        self.f.close()


def _result(error, key, image):
    if error is None:
        return {key: image}
    return {'error': 0 if error == 'refused' else error}


def direct_cases(out, rng):
    for name, r in direct.R.items():
        for i in range(5):
            w = direct.random_wire(name, rng)
            before = bytes(rng.randrange(256) for _ in range(r['api']))
            e, a = direct.decode(name, w, before)
            out.case('%s_get_%d' % (name, i), conv=name, wire=w, before=before, **_result(e, 'api', a))
        for i in range(5):
            a = direct.random_api(name, rng)
            # The exports hand zeroed bodies; one case shows what is left alone.
            before = bytes(r['wire']) if i < 4 else bytes(rng.randrange(256) for _ in range(r['wire']))
            e, w = direct.encode(name, a, before)
            out.case('%s_set_%d' % (name, i), conv=name, api=a, before=before, **_result(e, 'wire', w))
        if r['head']:
            # A device length one off, and a caller size one off.
            w = bytearray(direct.random_wire(name, rng))
            if r['head'] == 'len32':
                struct.pack_into('>I', w, 0, r['wire'] + 1)
            else:
                struct.pack_into('>H', w, 0, r['wire'] - 1)
            e, a = direct.decode(name, w, bytes(r['api']))
            out.case('%s_get_badlen' % name, conv=name, wire=w, before=bytes(r['api']), **_result(e, 'api', a))
            a = bytearray(direct.random_api(name, rng))
            struct.pack_into('<I', a, 0, r['api'] - 1)
            e, w = direct.encode(name, a, bytes(r['wire']))
            out.case('%s_set_badsize' % name, conv=name, api=a, before=bytes(r['wire']), **_result(e, 'wire', w))
    # The version byte is not looked at on a read and is 1 on a write.
    w = bytearray(direct.random_wire('ConvertAlarmHostLongCfgItem2', rng))
    w[2] = 7
    e, a = direct.decode('ConvertAlarmHostLongCfgItem2', w)
    out.case('ConvertAlarmHostLongCfgItem2_get_version7', conv='ConvertAlarmHostLongCfgItem2', wire=w,
             before=bytes(72), api=a)
    # A panel user's four words pass in their own byte order.
    name = 'ConvertAlarmDeviceUser'
    w = bytearray(direct.random_wire(name, rng))
    w[36:52] = bytes(range(1, 17))
    w[52:56] = bytes([192, 168, 1, 20])
    e, a = direct.decode(name, w, bytes(440))
    assert a[36:52] == bytes(range(1, 17)) and a[52:64] == b'192.168.1.20'
    out.case('%s_get_words' % name, conv=name, wire=w, before=bytes(440), api=a)


def ability_cases(out, rng):
    for i in range(5):
        w = bytearray(rng.randrange(256) for _ in range(132))
        struct.pack_into('>I', w, 0, 132)
        e, a = direct.ability(w)
        out.case('ability_get_%d' % i, wire=w, api=a)
    # Byte +49 of 0 reads 1; byte +52 of 0 reads 1, 1, 1.
    w = bytearray(rng.randrange(256) for _ in range(132))
    struct.pack_into('>I', w, 0, 132)
    w[49] = 0
    w[52] = 0
    e, a = direct.ability(w)
    assert a[49] == 1 and a[50:53] == b'\1\1\1'
    out.case('ability_get_zero', wire=w, api=a)
    w[0:4] = struct.pack('>I', 131)
    out.case('ability_get_badlen', wire=w, error=6)


def config_cases(out, rng):
    def get(tag, cfg, w, before=None):
        r = config.R[cfg]
        before = before if before is not None else bytes(rng.randrange(256) for _ in range(r['api']))
        e, a = config.decode(cfg, w, before)
        out.case('cfg%s_get_%s' % (cfg, tag), cfg=cfg, wire=w, before=before, **_result(e, 'api', a))

    def put(tag, cfg, a, before=None):
        r = config.R[cfg]
        before = before if before is not None else bytes(r['wire'])
        e, w = config.encode(cfg, a, before)
        out.case('cfg%s_set_%s' % (cfg, tag), cfg=cfg, api=a, before=before, **_result(e, 'wire', w))

    for cfg, r in config.R.items():
        for i in range(4):
            get(i, cfg, config.random_wire(cfg, rng))
            put(i, cfg, config.random_api(cfg, rng),
                None if i < 3 else bytes(rng.randrange(256) for _ in range(r['wire'])))
        if r['head']:
            w = bytearray(config.random_wire(cfg, rng))
            struct.pack_into('>I' if r['head'] == 'len32' else '>H', w, 0, r['wire'] - 4)
            get('badlen', cfg, w)
            a = bytearray(config.random_api(cfg, rng))
            struct.pack_into('<I', a, 0, r['api'] + 4)
            put('badsize', cfg, a)
        get('short', cfg, config.random_wire(cfg, rng)[:-1])
        for f in r['fields']:
            if f[0] == 'kind':
                for k in sorted(f[2]) + [0xEE]:
                    get('kind%d' % k, cfg, config.random_wire(cfg, rng, kind=k))
                    put('kind%d' % k, cfg, config.random_api(cfg, rng, kind=k))
    # The thousandths 1500 read as 1.5, a negative one as its negative.
    w = bytearray(config.random_wire(16384, rng))
    struct.pack_into('>i', w, 40, 1500)
    struct.pack_into('>i', w, 68, -250)
    e, a = config.decode(16384, w, bytes(188))
    assert struct.unpack_from('<f', a, 40)[0] == 1.5 and struct.unpack_from('<f', a, 68)[0] == -0.25
    get('milli', 16384, w, bytes(188))
    # 2032: a read of version 0 is refused; a write leaves version 0.
    w = bytearray(config.random_wire(2032, rng))
    w[2] = 0
    get('version0', 2032, w)
    e, w = config.encode(2032, config.random_api(2032, rng), bytes(276))
    assert w[2] == 0
    # 2007: the length head and each entry's head.
    e, w = config.encode(2007, config.random_api(2007, rng), bytes(580))
    assert struct.unpack_from('>I', w, 0)[0] == 580 and all(
        struct.unpack_from('>I', w, 4 + 136 * i)[0] == 136 for i in range(4))


def list_cases(out, rng):
    def case(tag, kind, count, all_items, wire, before, direction):
        if kind == 'point':
            e, img = (lists.point_decode(count, wire, before) if direction == 1
                      else lists.point_encode(count, before, wire))
        elif kind == 'new':
            e, img = (lists.new_decode(count, wire, all_items, before) if direction == 1
                      else lists.new_encode(count, before, wire))
        else:
            e, img = (lists.old_decode(count, wire, all_items, before) if direction == 1
                      else lists.old_encode(count, before, wire))
        out.case('list_%s_%s' % (kind, tag), kind=kind, count=count, all=all_items, dir=direction, wire=wire,
                 before=before, after=img, error=e or 0)

    for n in (1, 3):
        case('get%d' % n, 'point', n, 0, lists.random_point_wire(n, rng), bytes(136 * n), 1)
        case('set%d' % n, 'point', n, 0, bytes(136 * n), lists.random_point_api(n, rng), 0)
    # No entries: nothing converted, nothing refused.
    case('get0', 'point', 0, 0, bytes(4), bytes(4), 1)
    case('set0', 'point', 0, 0, bytes(4), bytes(4), 0)
    # One entry of length 120 among three: the first converted, then 6.
    w = lists.random_point_wire(3, rng)
    struct.pack_into('>H', w, 136, 120)
    case('get_len120', 'point', 3, 0, w, bytes(408), 1)
    a = lists.random_point_api(3, rng)
    struct.pack_into('<I', a, 272, 135)
    case('set_badsize', 'point', 3, 0, bytes(408), a, 0)
    for n in (1, 4):
        case('get%d' % n, 'new', n, 0, lists.random_entry_wire(n, rng, False), bytes(828 * n), 1)
        case('set%d' % n, 'new', n, 0, bytes(112 * n), lists.random_entry_api(n, rng), 0)
        case('get%d' % n, 'old', n, 0, lists.random_entry_wire(n, rng, True, 4), bytes(828 * n), 1)
        case('set%d' % n, 'old', n, 0, bytes(44 * n), lists.random_entry_api(n, rng), 0)
    # All entries: the count word first.
    for n in (2, 15):
        w = lists.random_entry_wire(n, rng, False, 4)
        struct.pack_into('>I', w, 0, n)
        case('all%d' % n, 'new', n, 1, w + bytes(1792 - len(w)), bytes(13248), 1)
    w = lists.random_entry_wire(16, rng, False, 4)[:1792]
    case('all16_cut', 'new', 16, 1, w, bytes(13248), 1)
    case('all17', 'new', 17, 1, lists.random_entry_wire(17, rng, False, 4), bytes(828 * 17), 1)
    # The old form's count is the reply's first byte: 3 entries.
    w = lists.random_entry_wire(3, rng, True, 4)
    w[0:4] = bytes([3, 0, 0, 0])
    case('all_first3', 'old', 0x03000000, 1, w + bytes(708 - len(w)), bytes(13248), 1)
    w = lists.random_entry_wire(16, rng, True, 4)
    w[0:4] = bytes([17, 0, 0, 0])
    case('all_first17', 'old', 0x11000000, 1, w, bytes(13248), 1)
    # A refused head: the entries before it stay converted.
    w = lists.random_entry_wire(3, rng, False)
    struct.pack_into('>HB', w, 224, 111, 2)
    case('get_badhead', 'new', 3, 0, w, bytes(828 * 3), 1)
    w = lists.random_entry_wire(3, rng, True, 4)
    struct.pack_into('>I', w, 4 + 44, 45)
    case('get_badhead', 'old', 3, 0, w, bytes(828 * 3), 1)
    a = lists.random_entry_api(2, rng)
    struct.pack_into('<I', a, 828, 827)
    case('set_badsize', 'new', 2, 0, bytes(224), a, 0)
    case('set_badsize', 'old', 2, 0, bytes(88), a, 0)
    # Replies shorter than their count.
    case('get_short', 'new', 2, 0, lists.random_entry_wire(2, rng, False)[:-1], bytes(828 * 2), 1)
    case('get_short', 'old', 2, 0, lists.random_entry_wire(2, rng, True, 4)[:-1], bytes(828 * 2), 1)


def main():
    outdir = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 20261217
    os.makedirs(outdir, exist_ok=True)
    rng = random.Random(seed)
    for name, fn in (('alarmhost_direct', direct_cases), ('alarmhost_ability', ability_cases),
                     ('alarmhost_config', config_cases), ('alarmhost_lists', list_cases)):
        out = Out(os.path.join(outdir, name + '.vec'))
        fn(out, rng)
        out.close()


if __name__ == '__main__':
    main()
