#!/usr/bin/env python3
"""Writes the vectors of the counted configuration calls' condition blocks,
status lists and remote configuration conditions from the flkcount
description.

usage: make_count_vectors.py OUTDIR [SEED]"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from flkcount import detectrules, vqdloop, streamsrc9105  # noqa: E402
from flkcount import camrecs, chanrecs, cond, decrecs, detect, longcfg, names, ptz, remote, roads, sizes, streams, unitrecs, vqd  # noqa: E402

ALL = cond.ALL


class Out:
    def __init__(self, path):
        self.f = open(path, 'w')

    def case(self, name, **kv):
        self.f.write('case %s\n' % name)
        for k, v in kv.items():
            if v is None:
                continue
            self.f.write('%s %s\n' % (k, bytes(v).hex() if isinstance(v, (bytes, bytearray)) else v))
        self.f.write('end\n')

    def close(self):
        self.f.close()


def rnd(rng, n):
    return bytes(rng.randrange(256) for _ in range(n))


def sized(rng, size, n=None):
    b = bytearray(rnd(rng, n if n is not None else size))
    struct.pack_into('<I', b, 0, size)
    return bytes(b)


def items(rng, size, count, bad_at=None, bad_size=None):
    out = b''
    for i in range(count):
        out += sized(rng, bad_size if i == bad_at else size, size)
    return out


def emit(out, name, cfg, count, cnd, body_len, supd=0, supf=0, rv=0, need=1):
    r, e, body = cond.block(cfg, count, cnd, body_len, supd, supf, rv, need)
    out.case(name, cfg=cfg, count=count, cond=cnd, body_len=body_len, supd=supd, supf=supf, rv=rv,
             need=need, result=r, error='keep' if e is None else e, body=body)


def condition_cases(out, rng):
    # Count words alone and the -1 forms: the single word 0xFFFFFFFF.
    for cfg in (1619, 1621, 2064, 6035, 6036, 1733, 9001, 9007, 9011, 9116, 9103):
        emit(out, 'allends_%d' % cfg, cfg, ALL, None, 16)
    for cfg in (1622, 5103, 5108, 20000):
        emit(out, 'countonly_%d' % cfg, cfg, 3, None, 8, need=0)
    for cfg in (1618, 2066, 5104, 9104, 9105):
        emit(out, 'nothing_%d' % cfg, cfg, 1, None, 8, need=0)
    # 2067 keeps the caller's count as it lies in memory.
    emit(out, 'host_2067', 2067, 0x0102, None, 4 + 2 * 44, need=0)
    # 1735: -1 sends two words; 9012: -1 without a condition sends one, with it two.
    emit(out, 'all_1735', 1735, ALL, struct.pack('<I', 0x11223344), 8)
    emit(out, 'all_1735_nocond', 1735, ALL, None, 8)
    emit(out, 'all_9012', 9012, ALL, struct.pack('<I', 0xA0B0C0D0), 8)
    emit(out, 'all_9012_nocond', 9012, ALL, None, 8)
    emit(out, 'items_1735', 1735, 3, struct.pack('<3I', 7, 8, 0x01020304), 16)
    # Decoder and wall numbers, channel lists.
    for cfg in (1733, 1749, 9002, 9113):
        n = rng.randrange(1, 6)
        emit(out, 'wall_%d' % cfg, cfg, n, rnd(rng, 4 * n), 4 + 4 * n)
    for cfg in (1619, 1620, 2065, 3248, 5031, 5201, 5218, 1713, 1716):
        n = rng.randrange(1, 6)
        emit(out, 'chan_%d' % cfg, cfg, n, rnd(rng, 4 * n), 4 + 4 * n)
    emit(out, 'chan_2050', 2050, 1, rnd(rng, 4), 4)
    emit(out, 'chan_20581', 20581, 1, rnd(rng, 4), 4)
    emit(out, 'ftp_4374', 4374, 3, rnd(rng, 12), 16)
    # The item records of every size, good and with a wrong size in the middle.
    for cfg, size in ((1650, 104), (1659, 104), (3017, 28), (3018, 28), (3216, 112), (3217, 112),
                      (3251, 72), (5106, 72), (6017, 72), (6022, 72), (6025, 72), (9101, 72), (9102, 72),
                      (9103, 72), (6147, 44)):
        for n in (1, 3):
            emit(out, 'items_%d_%d' % (cfg, n), cfg, n, items(rng, size, n), 4 + n * size)
        emit(out, 'items_%d_bad' % cfg, cfg, 3, items(rng, size, 3, 1, size - 1), 4 + 3 * size)
        emit(out, 'items_%d_short' % cfg, cfg, 2, items(rng, size, 2)[:-1], 4 + 2 * size)
        emit(out, 'items_%d_smallbody' % cfg, cfg, 2, items(rng, size, 2), 3 + 2 * size)
    # The serial, address and input-information conditions.
    for cfg, size in ((3117, 28), (3118, 28), (3121, 12), (3122, 12), (5099, 72), (2058, 80), (2059, 80)):
        for n in (1, 3):
            emit(out, 'items_%d_%d' % (cfg, n), cfg, n, items(rng, size, n), 4 + n * size)
        emit(out, 'items_%d_short' % cfg, cfg, 2, items(rng, size, 2)[:-1], 4 + 2 * size)
    emit(out, 'items_2058_bad', 2058, 3, items(rng, 80, 3, 1, 79), 4 + 3 * 80)
    for cfg in (5074, 5075):
        for n in (0, 1, 3):
            emit(out, 'items_%d_%d' % (cfg, n), cfg, n, items(rng, 76, max(n, 1)), 4 + max(n, 1) * 76)
    emit(out, 'items_5074_bad', 5074, 3, items(rng, 76, 3, 2, 75), 4 + 3 * 76)
    for cfg in (3405, 3406, 3407, 3408):
        emit(out, 'items_%d_2' % cfg, cfg, 2, items(rng, 72, 2), 4 + 2 * 72)
    emit(out, 'items_3407_bad', 3407, 2, items(rng, 72, 2, 1, 71), 4 + 2 * 72)
    emit(out, 'items_3117_badsize', 3117, 2, items(rng, 28, 2, 1, 27), 4 + 2 * 28)
    # 6147: n x 44 + 4 bytes and nothing more.
    emit(out, 'scomp_6147_exact', 6147, 5, items(rng, 44, 5), 4 + 5 * 44)
    # Stream identifiers: a second item of size 71 stops after the first.
    emit(out, 'stream_second_71', 6019, 2, items(rng, 72, 2, 1, 71), 4 + 2 * 72)
    emit(out, 'stream_all_6019', 6019, ALL, None, 4)
    # 1745 to 1747 without supportF bit 2: empty, or -1 ends.
    emit(out, 'vcs_1745_nobit', 1745, 1, rnd(rng, 32), 32)
    emit(out, 'vcs_1746_nobit_all', 1746, ALL, None, 8)
    # 1724: the caller's 176-byte record as the 56-byte wire condition.
    for i, (v4, v6) in enumerate((('192.168.1.64', 'fe80::1'), ('10.0.0.1', ''), ('', '2001:db8::42'))):
        a = bytearray(sized(rng, 176))
        a[12:156] = bytes(144)
        a[12:12 + len(v4)] = v4.encode()
        a[28:28 + len(v6)] = v6.encode()
        emit(out, 'c1724_%d' % i, 1724, 1, bytes(a), 56)
    emit(out, 'c1724_badsize', 1724, 1, sized(rng, 175, 176), 56)
    # 9009 packed by supportD bit 0x80, or as two words.
    a = struct.pack('<4I', 28, 0x2345, 0x12, 3) + bytes(12)
    emit(out, 'c9009_bit', 9009, 1, a, 8, supd=0x80)
    emit(out, 'c9009_nobit', 9009, 1, a, 8)
    emit(out, 'c9009_rand', 9009, 1, struct.pack('<I', 28) + rnd(rng, 24), 8, supd=0x80)
    emit(out, 'c9009_badsize', 9009, 1, struct.pack('<4I', 27, 1, 2, 3) + bytes(12), 8)
    emit(out, 'c9010', 9010, 1, rnd(rng, 16), 16)
    # 9020 to 9024 by supportD bit 0x80.
    for cfg in (9020, 9021, 9023, 9024):
        emit(out, 'c9020_%d_bit' % cfg, cfg, 2, items(rng, 48, 2), 4 + 96, supd=0x80)
        emit(out, 'c9020_%d_bit_all' % cfg, cfg, ALL, items(rng, 48, 1), 4 + 48, supd=0x80)
        emit(out, 'c9020_%d_compat' % cfg, cfg, 3, items(rng, 48, 3), 4 + 12)
        emit(out, 'c9020_%d_compat_all' % cfg, cfg, ALL, None, 4)
        emit(out, 'c9020_%d_bad' % cfg, cfg, 3, items(rng, 48, 3, 2, 47), 4 + 144, supd=0x80)
    # The copied and the one-word forms.
    emit(out, 'copy_9110', 9110, 1, rnd(rng, 40), 32)
    emit(out, 'copy_9110_short', 9110, 1, rnd(rng, 31), 32)
    for cfg in (9117, 20489):
        emit(out, 'word_%d' % cfg, cfg, 1, rnd(rng, 4), 4)
    # The record families' conditions through the table.
    for cfg, size, n in ((3352, 76, 2), (3364, 76, 3), (4268, 76, 1), (6407, 76, 2), (3394, 68, 2), (3349, 184, 2),
                         (3384, 76, 2), (3254, 108, 3), (5105, 360, 2), (5102, 292, 3)):
        a = bytearray(items(rng, size, n))
        if cfg == 3254:
            for i in range(n):
                a[size * i:size * i + 4] = struct.pack('<I', 72)
        emit(out, 'ext_%d' % cfg, cfg, n, bytes(a), 4 + size * (1 if cfg == 5102 else n))
        emit(out, 'ext_%d_bad' % cfg, cfg, n, items(rng, size, n, n - 1, size + 1), 4 + size * (1 if cfg == 5102 else n))
    a = bytearray(items(rng, 152, 2))
    for i in range(2):
        a[152 * i + 8:152 * i + 12] = struct.pack('<I', 112)
    emit(out, 'ext_3350', 3350, 2, bytes(a), 4 + 304)
    for cfg in (1722, 1723, 6405):
        emit(out, 'ext_%d' % cfg, cfg, 1, sized(rng, 28), 28)
    # Refusals: no send buffer, a required condition missing, an unknown id.
    emit(out, 'nobody', 1650, 1, items(rng, 104, 1), 0)
    emit(out, 'nocond', 1650, 1, None, 108)
    emit(out, 'unknown', 12345, 1, rnd(rng, 8), 8)
    # The rule-batch conditions, on a stream of their own: two items, 0 as one,
    # and a second item of the wrong size after a converted first.
    own = random.Random(3405)
    emit(out, 'rule_3405', 3405, 2, items(own, 72, 2), 4 + 144)
    emit(out, 'rule_3408_zero', 3408, 0, items(own, 72, 1), 4 + 72)
    emit(out, 'rule_3407_bad', 3407, 2, items(own, 72, 2, 1, 73), 4 + 144)
    emit(out, 'body72_5027', 5027, 1, rnd(own, 72), 4 + 72)
    emit(out, 'body72_5036', 5036, 0, rnd(own, 72), 4 + 72)
    # The camera and family-C batch conditions, on a stream of their own: two
    # items, count 0 as no item, a wrong size after a converted first item.
    own = random.Random(3276)
    for cfg, size in ((3276, 72), (3277, 72), (3285, 72), (3286, 72), (3403, 76), (3404, 76), (1018, 40)):
        emit(out, 'batch_%d_2' % cfg, cfg, 2, items(own, size, 2), 4 + 2 * size)
        emit(out, 'batch_%d_bad' % cfg, cfg, 3, items(own, size, 3, 1, size - 1), 4 + 3 * size)
    emit(out, 'batch_3276_zero', 3276, 0, None, 4, need=0)
    emit(out, 'batch_3403_zero', 3403, 0, None, 4, need=0)
    emit(out, 'batch_3285_short', 3285, 2, items(own, 72, 2)[:-1], 4 + 144)
    emit(out, 'batch_1018_smallbody', 1018, 2, items(own, 40, 2), 3 + 80)
    for cfg in (3126, 3127):
        emit(out, 'slots_%d' % cfg, cfg, 3, rnd(own, 12), 4 + 12)
    # The snapshot, analysis and video batch conditions; 5072 and 6105 take 0 as one item.
    own = random.Random(5072)
    for cfg, size in ((5072, 28), (5073, 28), (5058, 72), (5059, 72), (6105, 44), (5081, 264), (5057, 24),
                      (5022, 140), (5023, 140)):
        for n in (0, 1, 3):
            emit(out, 'vbatch_%d_%d' % (cfg, n), cfg, n, items(own, size, max(n, 1)), 4 + max(n, 1) * size)
        if cfg != 5081:
            emit(out, 'vbatch_%d_bad' % cfg, cfg, 3, items(own, size, 3, 1, size + 1), 4 + 3 * size)
    # The 60-byte bodies of the analysis batches 5203 to 5214.
    own = random.Random(5203)
    for cfg in (5203, 5208, 5214):
        for n in (0, 1, 3):
            emit(out, 'vbatch_%d_%d' % (cfg, n), cfg, n, items(own, 60, max(n, 1)), 4 + max(n, 1) * 60)
        emit(out, 'vbatch_%d_bad' % cfg, cfg, 3, items(own, 60, 3, 1, 61), 4 + 3 * 60)
    emit(out, 'vbatch_5206_smallbody', 5206, 2, items(own, 60, 2), 3 + 120)
    leftover_condition_cases(out)
    cond3387_cases(out)


def leftover_condition_cases(out):
    from flkalarmhost import direct
    own = random.Random(3224)
    # The PTZ lists: one 20-byte entry whatever the count, behind the count word.
    for cfg in (3224, 3225):
        for n in (0, 1, 3):
            emit(out, 'ptzlist_%d_%d' % (cfg, n), cfg, n, items(own, 20, 1), 24)
        emit(out, 'ptzlist_%d_bad' % cfg, cfg, 1, items(own, 20, 1, 0, 21), 24)
        emit(out, 'ptzlist_%d_short' % cfg, cfg, 1, items(own, 20, 1)[:-1], 24)
        emit(out, 'ptzlist_%d_smallbody' % cfg, cfg, 1, items(own, 20, 1), 23)
    # The test batches: the count word and n channel items of 40 bytes, nothing else.
    for cfg in range(0x0FFFFFFB, 0x10000003):
        for n in (1, 3):
            emit(out, 'testchan_%x_%d' % (cfg, n), cfg, n, items(own, 40, n), 4 + 40 * n)
    emit(out, 'testchan_fffffff_bad', 0x0FFFFFFF, 3, items(own, 40, 3, 1, 39), 4 + 120)
    emit(out, 'testchan_10000002_short', 0x10000002, 2, items(own, 40, 2)[:-1], 4 + 80)
    emit(out, 'testchan_fffffffb_zero', 0x0FFFFFFB, 0, items(own, 40, 1), 4)
    emit(out, 'testchan_fffffffc_smallbody', 0x0FFFFFFC, 2, items(own, 40, 2), 3 + 80)
    # The recorder's one condition without a count word.
    for cfg, api_n, wire_n in ((6164, 112, 112), (6165, 300, 180), (6166, 8, 8), (6167, 8, 8)):
        for i in range(3):
            a = bytearray(sized(own, api_n))
            if cfg == 6164:
                struct.pack_into('<I', a, 4, 72)
                if i == 1:
                    a[8 + own.randrange(32)] = 0
            if cfg == 6165:
                a[120:264] = direct.ip_to_api(rnd(own, 4) + direct.random_v6(own))
                for o, n in ((8, 32), (40, 16), (56, 64)):
                    if i != 2:
                        a[o + own.randrange(n)] = 0
            emit(out, 'xvrcond_%d_%d' % (cfg, i), cfg, 1, bytes(a), wire_n)
        emit(out, 'xvrcond_%d_bad' % cfg, cfg, 1, sized(own, api_n - 1, api_n), wire_n)
        emit(out, 'xvrcond_%d_short' % cfg, cfg, 1, sized(own, api_n, api_n - 1), wire_n)
        emit(out, 'xvrcond_%d_smallbody' % cfg, cfg, 1, sized(own, api_n), wire_n - 1)
    # The set's body has the record behind the condition: only the condition is written.
    emit(out, 'xvrcond_6167_setbody', 6167, 1, sized(own, 8), 176)
    exchange_cases(out, random.Random(6164))


def exchange_cases(out, rng):
    """Whole exchanges of the one-record calls and the PTZ lists: the caller's
    condition, the request body, the device's reply and the caller's record."""
    from flkxvr import records
    from flkalarmhost import direct
    for cmd, name, api_n, cond_n, body_n in ((6164, 'ConvertMRDSearchResult', 68, 112, 112),
                                             (6165, 'ConvertAccessDeviceChannelInfo', 104, 300, 180),
                                             (6166, 'ConvertPreviewSwitchCfg', 168, 8, 8)):
        c = bytearray(sized(rng, cond_n))
        if cmd == 6165:
            c[120:264] = direct.ip_to_api(rnd(rng, 4) + direct.random_v6(rng))
        r, e, body = cond.block(cmd, 1, bytes(c), body_n)
        assert r == 0
        w = bytearray(rnd(rng, api_n))
        struct.pack_into('>HBB', w, 0, api_n, 0, 0)
        e, a = records.decode(name, bytes(w), bytes(api_n))
        assert not e
        out.case('exchange_%d' % cmd, cmd=cmd, cond=bytes(c), body=body, reply=bytes(w), api=a)
    c = sized(rng, 8)
    r, e, head = cond.block(6167, 1, c, 176)
    a = sized(rng, 168)
    e, w = records.encode('ConvertPreviewSwitchCfg', a)
    assert r == 0 and not e
    out.case('exchange_6167', cmd=6167, cond=c, api=a, body=head[:8] + w)
    # The channel's preset list (count 2) and cruise route (count 1), each behind one condition.
    for cmd, kind, n, wire_n in ((3224, 'preset', 2, 44), (3225, 'cruise', 1, 1448)):
        c = sized(rng, 20)
        r, e, body = cond.block(cmd, n, c, 24)
        assert r == 0
        src = b''
        for i in range(n):
            item = bytearray(rnd(rng, wire_n))
            struct.pack_into('>I', item, 0, wire_n)
            src += bytes(item)
        res, err, api = getattr(ptz, kind)(n, src, True)
        assert res == 0, (cmd, err)
        status = b''.join(struct.pack('>I', s) for s in [1, 13][:n])
        out.case('exchange_%d' % cmd, cmd=cmd, count=n, cond=c, body=body, reply=src + status, api=api,
                 status=b''.join(struct.pack('<I', e) for e in [0, 23][:n]))


# Reply statuses and the error numbers they become.
STATUS = [(1, 0), (3, 1), (6, 6), (13, 23), (30, 47), (39, 0), (47, 63), (2, 2), (405, 405), (0x12345, 0x12345)]


def cond3387_cases(out):
    from flkcount import cond3387
    own = random.Random(3387)

    def texts(v4, v6):
        t = bytearray(144)
        t[0:len(v4)] = v4.encode()
        t[16:16 + len(v6)] = v6.encode()
        return t

    def case(name, command, api):
        e, w = cond3387.cond(command, api)
        out.case('c3387_' + name, command=command, api=api, error=e or 0, wire=w or b'')

    for i, (v4, v6) in enumerate((('192.168.1.64', 'fe80::1:2'), ('10.0.0.1', ''), ('300.1.1.1', '::ffff:1.2.3.4'))):
        a = bytearray(rnd(own, cond3387.API))
        struct.pack_into('<I', a, 0, cond3387.API)
        body = bytearray(rnd(own, 532))
        struct.pack_into('<I', body, 0, 532)
        body[8:152] = texts(v4, v6)
        a[4:4 + 532] = body
        case('3390_%d' % i, 3390, bytes(a))
        a = bytearray(rnd(own, cond3387.API))
        struct.pack_into('<I', a, 0, cond3387.API)
        a[4:148] = texts(v4, v6)
        case('3391_%d' % i, 3391, bytes(a))
    # The condition's size word 1548 (the device's size), and the body's.
    a = bytearray(rnd(own, cond3387.API))
    struct.pack_into('<I', a, 0, 1548)
    case('size1548', 3391, bytes(a))
    a = bytearray(rnd(own, cond3387.API))
    struct.pack_into('<I', a, 0, cond3387.API)
    struct.pack_into('<I', a, 4, 531)
    case('body531', 3390, bytes(a))


def status_cases(out, rng):
    words = b''.join(struct.pack('>I', s) for s, _ in STATUS)
    errors = b''.join(struct.pack('<I', e) for _, e in STATUS)
    out.case('status_all', device=words, caller=errors)


def remote_cases(out, rng):
    for i in range(4):
        a = bytearray(sized(rng, 68))
        text = bytes(rng.randrange(1, 128) for _ in range(rng.choice((0, 5, 31, 32))))
        a[4:36] = text + bytes(32 - len(text))
        out.case('r6202_set_%d' % i, api=a, wire=cond.cfg6202_set(a))
        w = bytearray(rnd(rng, 72))
        if i == 1:
            w[8:40] = b'abc' + bytes(29)
        out.case('r6202_get_%d' % i, wire=w, api=cond.cfg6202_get(w))
    for i in range(2):
        a = rnd(rng, 68)
        out.case('r3370_%d' % i, api=a, wire=cond.cfg3370(a))


def size_case(out, name, cmd, count, buf, cond_len, record=True, rec=b''):
    r = sizes.size(cmd, count, buf, cond_len, record, rec)
    kv = dict(cmd=cmd, get=int(sizes.ROWS[cmd]['get']), count=count, buf=buf, cond_len=cond_len, record=int(record))
    if rec:
        kv['rec'] = rec
    if 'supd' in sizes.ROWS[cmd]:
        kv['supd'] = sizes.ROWS[cmd]['supd']
    for k in ('error', 'dev', 'id', 'api', 'tbuf', 'reply', 'body', 'status', 'need', 'all', 'ch', 'var', 'vr', 'rv',
              'aux'):
        if k in r:
            kv['x_' + k] = r[k]
    out.case(name, **kv)


def sizing_cases(out, rng):
    # The named edges.
    size_case(out, 'size_9007_257', 9007, 257, 257 * 116, 257 * 4)
    size_case(out, 'size_9007_all', 9007, ALL, 3712, 0)
    size_case(out, 'size_3117_296', 3117, 2, 296, 56)
    size_case(out, 'size_3117_297', 3117, 2, 297, 56)
    size_case(out, 'size_3360_larger', 3360, 1, 1441, 76)
    # Every row: the exact sizes for a few counts, one byte off on each side.
    for cmd in sorted(sizes.ROWS):
        r = sizes.ROWS[cmd]
        if r.get('datalen') or r.get('idlist'):
            continue
        for n in (1, 3):
            nn = n
            buf, cl = nn * r['api'], nn * r['cond'] if not r.get('nocond') else 0
            if 'fixed_cond' in r:
                cl = r['fixed_cond']
            size_case(out, 'size_%d_%d' % (cmd, n), cmd, n, buf, cl)
            size_case(out, 'size_%d_%d_bufplus' % (cmd, n), cmd, n, buf + 1, cl)
            size_case(out, 'size_%d_%d_bufminus' % (cmd, n), cmd, n, buf - 1, cl)
            size_case(out, 'size_%d_%d_condminus' % (cmd, n), cmd, n, buf, max(cl - 1, 0))
        size_case(out, 'size_%d_all' % cmd, cmd, ALL, 0x40000, 0)
    size_case(out, 'size_9007_norecord', 9007, 2, 232, 8, record=False)
    # 5028: the data length of a record whose byte 5 is 2.
    for dl, mode in ((0x80000, 2), (0x80001, 2), (0x90000, 1), (17, 2)):
        rec = bytearray(136)
        rec[0:4] = (136).to_bytes(4, 'little')
        rec[5] = mode
        rec[20:24] = dl.to_bytes(4, 'little')
        size_case(out, 'size_5028_%x_%d' % (dl, mode), 5028, 1, 136, 72, rec=bytes(rec))
    # 3404: the wire size follows the listed ids of each item.
    rec = bytearray()
    for listed in (0, 5, 512):
        item = bytearray(2312)
        ids = [rng.randrange(0, 1 << 31) for _ in range(listed)] + [-1] * (512 - listed)
        if listed == 5:
            ids[7] = 9   # an id after a -1 still counts
        for k, v in enumerate(ids):
            item[8 + 4 * k:12 + 4 * k] = v.to_bytes(4, 'little', signed=True)
        rec += item
    size_case(out, 'size_3404_ids', 3404, 3, 3 * 2312, 3 * 76, rec=bytes(rec))


def longcfg_cases(out, rng):
    for cmd, (fn, wn, an) in sorted(longcfg.ITEMS.items()):
        for i in range(4):
            w = bytearray(rnd(rng, wn))
            if cmd == 0x115077 and i == 0:
                for k in range(6):   # zero and well-known addresses read as such
                    w[24 + 24 * k:40 + 24 * k] = bytes(16) if k % 2 else bytes(15) + b'\x01'
            out.case('lc_%x_%d' % (cmd, i), cmd=cmd, wire=w, api=fn(bytes(w)), api_size=an)
        out.case('lc_%x_short' % cmd, cmd=cmd, wire=rnd(rng, wn - 1), api_size=an)


def vqd_cases(out, rng):
    def emit(name, kind, count, src, r):
        res, err, img = r
        out.case(name, kind=kind, count=count, src=src, result=res, error='keep' if err is None else err,
                 out=img if img is not None else b'')
    for count in (0, 1, 3):
        n = max(count, 1)
        a = items(rng, 72, n)
        emit('vqd_stream_%d' % count, 'stream_list', count, a, vqd.vqd_stream_list(count, a))
        a = items(rng, 292, n)
        emit('vqd_plan_%d' % count, 'plan', count, a, vqd.monitor_plan(count, a))
        a = items(rng, 68, n)
        emit('vqd_vqd_set_%d' % count, 'vqd_set', count, a, vqd.monitor_vqd_set(count, a))
        w = bytearray(rnd(rng, 68 * n))
        for i in range(n):
            w[68 * i:68 * i + 4] = struct.pack('>I', 68)
        emit('vqd_vqd_get_%d' % count, 'vqd_get', count, w, vqd.monitor_vqd_get(count, bytes(w)))
        a = bytearray(rnd(rng, 360 * n))
        for i in range(n):
            a[360 * i:360 * i + 4] = struct.pack('<I', 72)
        emit('vqd_reccond_%d' % count, 'record_cond', count, a, vqd.record_info_cond(count, bytes(a)))
    # Wrong sizes in the middle stop there.
    a = items(rng, 72, 3, 1, 71)
    emit('vqd_stream_bad', 'stream_list', 3, a, vqd.vqd_stream_list(3, a))
    a = items(rng, 292, 3, 2, 291)
    emit('vqd_plan_bad', 'plan', 3, a, vqd.monitor_plan(3, a))
    a = items(rng, 68, 2, 1, 67)
    emit('vqd_vqd_set_bad', 'vqd_set', 2, a, vqd.monitor_vqd_set(2, a))
    w = bytearray(rnd(rng, 136))
    w[0:4] = struct.pack('>I', 68)
    w[68:72] = struct.pack('>I', 67)
    emit('vqd_vqd_get_bad', 'vqd_get', 2, w, vqd.monitor_vqd_get(2, bytes(w)))
    a = sized(rng, 292)
    emit('vqd_plancond', 'plan_cond', 1, a, vqd.plan_info_cond(a))
    a = sized(rng, 291, 292)
    emit('vqd_plancond_bad', 'plan_cond', 1, a, vqd.plan_info_cond(a))
    # 5105: data lengths in and out of bounds; the data is the pattern (7i + 1) & 255.
    for name, length, got in (('zero', 0, 76), ('some', 1000, 1076), ('lies', 2000, 1999 + 76),
                              ('past', 716801, 716801 + 76), ('full', 716800, 716800 + 76), ('short', 0, 75)):
        w = bytearray(76) + bytearray((7 * i + 1) & 255 for i in range(max(got - 76, 0)))
        w = w[:got]
        w[0:4] = struct.pack('>I', 72)
        w[4:36] = rnd(rng, 32)
        w[36:40] = struct.pack('>I', length)
        w[40] = rng.randrange(256)
        r = vqd.monitor_record_info(bytes(w)) if got >= 76 else (-1, 6, None)
        out.case('vqd_rec_%s' % name, kind='record_info', got=got, head=bytes(w[:min(got, 76)]), result=r[0],
                 error='keep' if r[1] is None else r[1], api_head=r[2][:80] if r[2] is not None else b'',
                 length=length)


def remote_control_cases(out, rng):
    def emit(name, cmd, api, r, **kv):
        res, err, dev, body = r
        out.case(name, cmd=cmd, api=api, result=res, error='keep' if err is None else err, dev=dev, body=body, **kv)
    for sup in (0, 0x04):
        for b40 in (0, 1, 2):
            a = bytearray(sized(rng, 104))
            a[40] = b40
            emit('rc_3402_%d_%d' % (sup, b40), 3402, a, remote.cmd3402(bytes(a), sup), supe=sup)
    a = sized(rng, 103, 104)
    emit('rc_3402_badsize', 3402, a, remote.cmd3402(a, 0x04), supe=0x04)
    a = bytearray(sized(rng, 60))
    a[8:40] = bytes(32)
    a[8] = a[39] = 1
    emit('rc_20001_ends', 20001, a, remote.cmd20001(bytes(a)))
    for i in range(3):
        a = bytearray(sized(rng, 60))
        a[8:40] = bytes(rng.randrange(2) for _ in range(32))
        emit('rc_20001_%d' % i, 20001, a, remote.cmd20001(bytes(a)))
        a = bytearray(sized(rng, 48))
        a[8:24] = bytes(rng.randrange(2) for _ in range(16))
        emit('rc_20002_%d' % i, 20002, a, remote.cmd20002(bytes(a)))
        a = sized(rng, 48)
        emit('rc_6403_%d' % i, 6403, a, remote.cmd6403(a))
        a = sized(rng, 28)
        emit('rc_6404_%d' % i, 6404, a, remote.cmd6404(a))
    emit('rc_20001_badsize', 20001, sized(rng, 59, 60), remote.cmd20001(sized(rng, 59, 60)))
    # The recorder's 6138 and 6144 records, on a stream of their own.
    from flkxvr import remote as xvr_remote
    own = random.Random(6144)
    for i in range(2):
        a = rnd(own, 1296)
        _, _, w = unitrecs.cfg6147(a, False)
        emit('rc_6138_%d' % i, 6138, a, (0, None, 0x116129, w))
        a = rnd(own, 272)
        _, w = xvr_remote.encode6144(a)
        emit('rc_6144_%d' % i, 6144, a, (0, None, 0x116145, w))
    for mode in (0, 1, 2):
        for flag in (0, 1):
            a = bytearray(sized(rng, 428))
            a[8] = mode
            a[96:100] = struct.pack('<I', flag if flag else rng.randrange(2, 1 << 31))
            emit('rc_9032_new_%d_%d' % (mode, flag), 9032, a, remote.cmd9032_new(bytes(a)), supc=0x20)
            r = remote.cmd9032_old(bytes(a))
            out.case('rc_9032_old_%d_%d' % (mode, flag), cmd=9032, api=a, result=r[0],
                     error='keep' if r[1] is None else r[1], dec=r[2], record=r[3], supc=0)
    for version in (0x03002000, 0x0300209C):
        for code in (34, 35, 37, 45):
            a = bytearray(sized(rng, 80))
            a[8:16] = struct.pack('<II', code, 10)
            res, err, body = remote.cmd3313(bytes(a), version)
            out.case('rc_3313_%x_%d' % (version, code), api=a, version=version, result=res,
                     error='keep' if err is None else err, body=body)
    for i in range(3):
        a = sized(rng, 68)
        res, err, body = remote.cmd0x116301(a)
        out.case('rc_116301_%d' % i, api=a, result=res, error='keep' if err is None else err, body=body)


def name_cases(out, rng):
    def emit(name, kind, count, src, r):
        out.case(name, kind=kind, count=count, src=src, result=r[0], error='keep' if r[1] is None else r[1], out=r[2])

    def heads(n, size, lengths=None, versions=None):
        w = bytearray(rnd(rng, size * n))
        for i in range(n):
            ln = lengths[i] if lengths else size
            w[size * i:size * i + 4] = struct.pack('>HBB', ln % 65535, versions[i] if versions else 0, ln // 65535)
        return bytes(w)
    for count in (0, 1, 3):
        n = max(count, 1)
        w = heads(n, 100)
        emit('nm_audio_get_%d' % count, 'audio_get', count, w, names.audio_get(count, w))
        w = heads(n, 100, [100 + 7 * i for i in range(n)])
        emit('nm_audio_get_long_%d' % count, 'audio_get', count, w, names.audio_get(count, w))
        a = items(rng, 100, n)
        emit('nm_audio_set_%d' % count, 'audio_set', count, a, names.audio_set(count, a))
        w = heads(n, 324)
        emit('nm_324_get_%d' % count, 'rec324_get', count, w, names.rec324_get(count, w))
        a = items(rng, 324, n)
        emit('nm_324_set_%d' % count, 'rec324_set', count, a, names.rec324_set(count, a))
        a = items(rng, 76, n)
        emit('nm_chidx_%d' % count, 'chidx', count, a, names.channel_index_cond(count, a))
        a = items(rng, 108, n, None, None)
        a = b''.join(struct.pack('<I', 72) + a[108 * i + 4:108 * (i + 1)] for i in range(n))
        emit('nm_gbt_%d' % count, 'gbt', count, a, names.gbt_alarm_in_cond(count, a))
    # A short audio name in the middle fails the call; the ones before stay converted.
    w = heads(3, 100, [100, 99, 100])
    emit('nm_audio_get_short', 'audio_get', 3, w, names.audio_get(3, w))
    w = heads(3, 324, [324, 323, 324], [0, 0, 0])
    emit('nm_324_get_bad', 'rec324_get', 3, w, names.rec324_get(3, w))
    w = heads(2, 324, [12, 40], [1, 2])
    emit('nm_324_get_versioned', 'rec324_get', 2, w, names.rec324_get(2, w))
    a = items(rng, 100, 2, 1, 101)
    emit('nm_audio_set_bad', 'audio_set', 2, a, names.audio_set(2, a))
    a = items(rng, 76, 2, 1, 75)
    emit('nm_chidx_bad', 'chidx', 2, a, names.channel_index_cond(2, a))
    a = sized(rng, 71, 108)
    emit('nm_gbt_bad', 'gbt', 1, a, names.gbt_alarm_in_cond(1, a))
    # Preset names: one set entry; replies of several counts, some lying.
    a = sized(rng, 104)
    emit('nm_preset_set', 'preset_set', 1, a, names.preset_name_set(a))
    for name, count, n, bad in (('three', 3, 3, None), ('zero', 0, 0, None), ('all', 256, 256, None),
                                ('lies', 5, 4, None), ('over', 257, 257, None), ('badentry', 3, 3, 1),
                                ('versioned', 2, 2, 'v')):
        ents = bytearray(heads(n, 104))
        if bad == 1:
            ents[104:106] = struct.pack('>H', 103)
        if bad == 'v':
            ents[0:4] = struct.pack('>HBB', 60, 1, 0)
        reply = struct.pack('>I', count) + bytes(ents)
        emit('nm_preset_get_%s' % name, 'preset_get', count, reply, names.preset_names_get(reply))


def detect_cases(out, rng):
    def emit(name, kind, count, src, before, r):
        out.case(name, kind=kind, count=count, src=src, before=before, result=r[0],
                 error='keep' if r[1] is None else r[1], out=r[2])

    def heads(n, size, bad=None, version=0):
        w = bytearray(rnd(rng, size * n))
        for i in range(n):
            w[size * i:size * i + 4] = struct.pack('>HBB', size - (1 if i == bad else 0), version, 0)
        return bytes(w)
    for kind, fn, size in (('chgroup', detect.channel_group, 76), ('ioout', detect.io_out, 68),
                           ('mulgroup', detect.mul_stream_group, 184), ('roi', detect.roi_detect, 152)):
        for n in (1, 3):
            a = bytearray(items(rng, size, n))
            if kind == 'roi':
                for i in range(n):
                    a[size * i + 8:size * i + 12] = struct.pack('<I', 112)
            emit('dt_%s_%d' % (kind, n), kind, n, a, b'', fn(n, bytes(a)))
        a = items(rng, size, 3, 1, size - 1)
        emit('dt_%s_bad' % kind, kind, 3, a, b'', fn(3, a))
    a = bytearray(items(rng, 152, 2))
    a[8:12] = struct.pack('<I', 112)
    a[152 + 8:152 + 12] = struct.pack('<I', 111)
    emit('dt_roi_nested', 'roi', 2, a, b'', detect.roi_detect(2, bytes(a)))
    for kind, layout, gclear, sclear, vfirst in (('face', detect.FACE, False, False, False),
                                                 ('roinum', detect.ROI_NUM, False, None, False),
                                                 ('r3356', detect.R3356, True, True, False),
                                                 ('r3364', detect.R3364, True, True, True)):
        size = layout[0]
        for n in (1, 3):
            w = heads(n, size)
            before = rnd(rng, size * n)
            emit('dt_%s_get_%d' % (kind, n), kind + '_get', n, w, before,
                 detect.record_get(layout, n, w, before, gclear, vfirst))
            if sclear is not None:
                a = items(rng, size, n)
                wb = rnd(rng, size * n)
                emit('dt_%s_set_%d' % (kind, n), kind + '_set', n, a, wb, detect.record_set(layout, n, a, wb, sclear))
        w = heads(3, size, bad=1)
        before = rnd(rng, size * 3)
        emit('dt_%s_get_bad' % kind, kind + '_get', 3, w, before, detect.record_get(layout, 3, w, before, gclear, vfirst))
        if vfirst:
            w = heads(1, size, version=1)
            emit('dt_%s_get_version' % kind, kind + '_get', 1, w, before[:size],
                 detect.record_get(layout, 1, w, before[:size], gclear, vfirst))


def stream_cases(out, rng):
    def emit(name, kind, count, get, src, r):
        out.case(name, kind=kind, count=count, get=int(get), src=src, result=r[0],
                 error='keep' if r[1] is None else r[1], out=r[2])

    def make(n, size, get, bad=None, tweak=None):
        b = bytearray(rnd(rng, size * n))
        for i in range(n):
            struct.pack_into('>I' if get else '<I', b, size * i, size - (1 if i == bad else 0))
            if tweak:
                tweak(b, size * i, get)
        return bytes(b)

    def types(b, o, get):
        for d in range(7):
            b[o + 14 + 4 * d] = rng.choice((5, 6, 9, 0))
            for g in range(8):
                b[o + 44 + 64 * d + 8 * g] = rng.choice((5, 6, 9, 1))

    def kinds(b, o, get):
        struct.pack_into('>I' if get else '<I', b, o + 4, rng.choice((2, 2, 0, 1)))
        b[o + 8] = rng.choice((0, 1, 2, 3, 0x80, 0x81, 0x83))
    for get in (True, False):
        d = 'get' if get else 'set'
        for n in (0, 1, 3):
            src = make(max(n, 1), 512, get, tweak=types)
            emit('st_plan_%s_%d' % (d, n), 'plan', n, get, src, streams.plan(n, src, get))
            src = make(max(n, 1), 116, get, tweak=kinds)
            emit('st_comp_%s_%d' % (d, n), 'comp', n, get, src, streams.compression(n, src, get))
        src = make(3, 512, get, bad=1, tweak=types)
        emit('st_plan_%s_bad' % d, 'plan', 3, get, src, streams.plan(3, src, get))
        src = make(3, 116, get, bad=2, tweak=kinds)
        emit('st_comp_%s_bad' % d, 'comp', 3, get, src, streams.compression(3, src, get))
        for n in (0, 1):
            src = make(1, 20, get)
            emit('st_status_%s_%d' % (d, n), 'status', n, get, src, streams.status(n, src, get))
        src = make(2, 20, get)
        emit('st_status_%s_two' % d, 'status', 2, get, src, streams.status(2, src, get))
        src = make(1, 20, get, bad=0)
        emit('st_status_%s_bad' % d, 'status', 1, get, src, streams.status(1, src, get))
    source_cases(emit, random.Random(9217))


def source_cases(emit, rng):
    """The stream source record of each kind, both ways, batches with a bad size word."""
    def item(kind, get):
        size = 260 if get else 304
        b = bytearray(rnd(rng, size))
        struct.pack_into('>I' if get else '<I', b, 0, size)
        b[4] = kind
        if kind == 0 and not get:
            b[124:268] = bytes(144)
            b[124:132] = b'10.1.2.3'
            v6 = rng.choice((b'2001:db8::7', b'fe80::1:2', b''))
            b[140:140 + len(v6)] = v6
        if kind == 0 and get and rng.random() < 0.3:
            b[128:144] = bytes(16)   # no IPv6 address
        return bytes(b)

    for get in (True, False):
        d = 'get' if get else 'set'
        for kind in (0, 4, 6, 3):
            for n in (0, 1):
                src = item(kind, get)
                emit('st_source_%s_k%d_%d' % (d, kind, n), 'source', n, get, src, streams.source(n, src, get))
        src = b''.join(item(k, get) for k in (6, 0, 4))
        emit('st_source_%s_three' % d, 'source', 3, get, src, streams.source(3, src, get))
        bad = bytearray(src)
        struct.pack_into('>I' if get else '<I', bad, (260 if get else 304) + 0, 261 if get else 300)
        emit('st_source_%s_bad' % d, 'source', 3, get, bytes(bad), streams.source(3, bytes(bad), get))
        emit('st_source_%s_all' % d, 'source', 0xFFFFFFFF, get, src, streams.source(0xFFFFFFFF, src, get))


def unit_record_cases(out, rng):
    for name, (size, _, _, _) in sorted(unitrecs.RECORDS.items()):
        for i in range(3):
            w = bytearray(rnd(rng, size))
            w[0:4] = struct.pack('>I', size)
            r = unitrecs.get(name, bytes(w))
            out.case('ur_%s_get_%d' % (name, i), rec=name, get=1, src=w, result=r[0], error='keep' if r[1] is None else r[1],
                     out=r[2] or b'')
            a = sized(rng, size)
            r = unitrecs.set_(name, a)
            out.case('ur_%s_set_%d' % (name, i), rec=name, get=0, src=a, result=r[0], error='keep' if r[1] is None else r[1],
                     out=r[2] or b'')
        w = bytearray(rnd(rng, size))
        w[0:4] = struct.pack('>I', size + 1)
        r = unitrecs.get(name, bytes(w))
        out.case('ur_%s_get_bad' % name, rec=name, get=1, src=w, result=r[0], error=r[1], out=b'')
        a = sized(rng, size - 1, size)
        r = unitrecs.set_(name, a)
        out.case('ur_%s_set_bad' % name, rec=name, get=0, src=a, result=r[0], error=r[1], out=b'')


def ptz_cases(out, rng):
    """Presets, cruise routes and I/O output items both ways."""
    from flkrecords.fields import milli_to_float

    def emit(name, kind, count, get, src, r, before=None):
        out.case('ptz_' + name, kind=kind, count=count, get=int(get), src=src, before=before, result=r[0],
                 error='keep' if r[1] is None else r[1], out=r[2])

    def floats(b, offsets):
        for o in offsets:
            v = rng.choice((1500, 0, 65535, rng.randrange(65536)))
            struct.pack_into('<f', b, o, milli_to_float(v) if rng.random() < 0.8 else rng.uniform(0, 65))

    def items(n, size, get, bad=None, tweak=None):
        b = bytearray(rnd(rng, size * n))
        for i in range(n):
            struct.pack_into('>I' if get else '<I', b, size * i, size + (1 if i == bad else 0))
            if tweak and not get:
                tweak(b, size * i)
        return bytes(b)

    pre = lambda b, o: floats(b, (o + 8, o + 12))
    cru = lambda b, o: floats(b, [o + 8 + 48 * k + d for k in range(32) for d in (8, 12)])
    for get in (True, False):
        d = 'get' if get else 'set'
        for n in (0, 1, 3):
            src = items(max(n, 1), 44 if get else 48, get, tweak=pre)
            emit('preset_%s_%d' % (d, n), 'preset', n, get, src, ptz.preset(n, src, get))
        src = items(3, 44 if get else 48, get, bad=1, tweak=pre)
        emit('preset_%s_bad' % d, 'preset', 3, get, src, ptz.preset(3, src, get))
        for n in (1, 2):
            src = items(n, 1448 if get else 1576, get, tweak=cru)
            emit('cruise_%s_%d' % (d, n), 'cruise', n, get, src, ptz.cruise(n, src, get))
        src = items(2, 1448 if get else 1576, get, bad=1, tweak=cru)
        emit('cruise_%s_bad' % d, 'cruise', 2, get, src, ptz.cruise(2, src, get))
    if True:
        # A wire preset with 1500 gives 1.5; 1.5 goes out as 1500.
        w = bytearray(44)
        struct.pack_into('>IIHHh', w, 0, 44, 7, 1500, 1, -2)
        emit('preset_get_1500', 'preset', 1, True, w, ptz.preset(1, bytes(w), True))
        a = bytearray(48)
        struct.pack_into('<IIffh', a, 0, 48, 7, 1.5, 0.25, -2)
        emit('preset_set_1500', 'preset', 1, False, a, ptz.preset(1, bytes(a), False))
    for get in (True, False):
        d = 'get' if get else 'set'
        for case, heads in (('plain', [(264, 0)] * 3), ('short', [(264, 0), (263, 0), (264, 0)]),
                            ('high', [(9, 1), (264, 0)]), ('long', [(300, 0)])):
            src = bytearray()
            for k, (length, high) in enumerate(heads):
                b = bytearray(rnd(rng, 264))
                if get:
                    struct.pack_into('>H', b, 0, length)
                    b[3] = high
                else:
                    struct.pack_into('<I', b, 0, length if length != 263 else 260)
                b[4] = rng.choice((1, 1, 0, 2))
                b[15] = rng.choice((1, 1, 0))
                src += b
            before = bytes([0xA5]) * len(src)
            emit('io_%s_%s' % (d, case), 'io', len(heads), get, bytes(src),
                 ptz.ioout(len(heads), bytes(src), get, before), before)


def chan_cases(out, rng):
    """The per-channel records both ways, their heads and the date modes."""
    def emit(name, rec, get, src, r):
        out.case('chrec_' + name, rec=rec, get=int(get), src=src, result=r[0], error='keep' if r[1] is None else r[1],
                 out=r[2] or b'')

    def wire(size, head, length=None, version=0, high=0):
        b = bytearray(rnd(rng, size))
        if head == '32':
            struct.pack_into('>I', b, 0, size if length is None else length)
        else:
            struct.pack_into('>H', b, 0, size if length is None else length)
            b[2], b[3] = version, high
        return bytes(b)

    for name, (size, head, _) in sorted(chanrecs.RECORDS.items()):
        for i in range(2):
            w = bytearray(wire(size, head))
            if name == '5090':
                w[4] = (1, 2)[i]
            emit('%s_get_%d' % (name, i), name, True, w, chanrecs.get(name, bytes(w)))
            a = bytearray(sized(rng, size))
            if name == '5090':
                a[4] = (3, 7)[i]
            emit('%s_set_%d' % (name, i), name, False, a, chanrecs.set_(name, bytes(a)))
        w = wire(size, head, length=size - 1)
        emit('%s_get_short' % name, name, True, w, chanrecs.get(name, w))
        a = sized(rng, size - 1, size)
        emit('%s_set_bad' % name, name, False, a, chanrecs.set_(name, a))
        if head == '16':
            w = wire(size, head, length=20, version=1)
            emit('%s_get_versioned' % name, name, True, w, chanrecs.get(name, w))
            w = wire(size, head, length=20)
            emit('%s_get_v0_20' % name, name, True, w, chanrecs.get(name, w))
    for cmd, b24, b26 in ((1097, 44, 1), (1097, 45, 1), (1098, 44, 1), (1098, 7, 0), (1097, 44, 0)):
        w = bytearray(rnd(rng, 44))
        struct.pack_into('>H', w, 24, b24)
        w[26] = b26
        emit('cal_%d_%d_%d' % (cmd, b24, b26), 'cal%d' % cmd, True, w, chanrecs.calibrate_get(bytes(w), cmd))
    a = sized(rng, 44)
    emit('cal_set', 'cal1097', False, a, chanrecs.calibrate_set(a))
    a = sized(rng, 40, 44)
    emit('cal_set_bad', 'cal1097', False, a, chanrecs.calibrate_set(a))


def decoder_cases(out, rng):
    """The decoder and wall records both ways, their size rules."""
    before = lambda n: bytes([0xA5]) * n

    def emit(name, rec, get, src, size, r):
        out.case('decrec_' + name, rec=rec, get=int(get), src=src, before=before(size), result=r[0],
                 error='keep' if r[1] is None else r[1], out=r[2] if r[2] is not None else before(size))

    sizes = {k: (v[0], v[0]) for k, v in decrecs.RECORDS.items()}
    sizes.update({'20597': (40, 40), '6501': (36, 64), '9013': (1316, 1316), '1724': (120, 240)})
    for name, (wsz, asz) in sorted(sizes.items()):
        for i in range(2):
            w = bytearray(rnd(rng, wsz))
            if name in ('20597', '6501'):
                struct.pack_into('>H', w, 0, 40 if name == '20597' else rng.randrange(1, 300))
                w[3] = 0
            else:
                struct.pack_into('>I', w, 0, wsz)
            if name == '9009':
                w[28] = (0, 7)[i]
            emit('%s_get_%d' % (name, i), name, True, w, asz, decrecs.get(name, bytes(w), before(asz)))
            a = bytearray(sized(rng, asz))
            if name == '1724':
                a[8:152] = bytes(144)
                a[8:16] = b'10.9.8.7'
                a[24:35] = b'2001:db8::5' if i == 0 else bytes(11)
            emit('%s_set_%d' % (name, i), name, False, a, wsz, decrecs.set_(name, bytes(a), before(wsz)))
        w = bytearray(rnd(rng, wsz))
        if name in ('20597', '6501'):
            struct.pack_into('>H', w, 0, 41 if name == '20597' else 0)
            w[3] = 0
        else:
            struct.pack_into('>I', w, 0, wsz + 1)
        emit('%s_get_bad' % name, name, True, w, asz, decrecs.get(name, bytes(w), before(asz)))
        a = sized(rng, asz + 4, asz)
        emit('%s_set_bad' % name, name, False, a, wsz, decrecs.set_(name, a, before(wsz)))


def cfg6147_cases(out, rng):
    for get in (True, False):
        for i in range(3):
            src = bytearray(rnd(rng, 1296))
            if i == 0:
                src[52:92] = b'A' * 40   # a text longer than its field
            r = unitrecs.cfg6147(bytes(src), get)
            out.case('r6147_%s_%d' % ('get' if get else 'set', i), get=int(get), src=src, out=r[2])


def camera_ctrl_cases(out, rng):
    """3316, 3247 and 3386 both ways with their size rules."""
    from flkrecords.fields import milli_to_float

    def emit(name, rec, get, src, r):
        out.case('camctl_' + name, rec=rec, get=int(get), src=src, result=r[0],
                 error='keep' if r[1] is None else r[1], out=r[2] or b'')

    for name, (wsz, asz) in sorted(camrecs.SIZES.items()):
        for i in range(2):
            w = bytearray(rnd(rng, wsz))
            if name == '3316':
                struct.pack_into('>I', w, 0, wsz)
            else:
                struct.pack_into('>H', w, 0, wsz + i)
                w[3] = 0
            emit('%s_get_%d' % (name, i), name, True, w, camrecs.get(name, bytes(w)))
            a = bytearray(sized(rng, asz))
            if name == '3316':
                struct.pack_into('<ff', a, 8, milli_to_float(rng.randrange(65536)), 1.5)
            emit('%s_set_%d' % (name, i), name, False, a, camrecs.set_(name, bytes(a)))
        w = bytearray(rnd(rng, wsz))
        struct.pack_into('>I' if name == '3316' else '>H', w, 0, wsz - 1)
        if name != '3316':
            w[3] = 0
        emit('%s_get_bad' % name, name, True, w, camrecs.get(name, bytes(w)))
        a = sized(rng, asz + 1, asz)
        emit('%s_set_bad' % name, name, False, a, camrecs.set_(name, a))


def road_cases(out, rng):
    """The locally answered and redirected counted commands."""
    def local(name, cmd, count, conds, buf, n265=0, start=0, n267=0, n268=0, ability=b'', dev_type=0):
        info = bytearray(428)
        info[265:269] = bytes((n265, start, n267, n268))
        status = rnd(rng, roads.STATUS_SIZE)
        cnd = struct.pack('<%dI' % len(conds), *conds)
        before = bytes([0xA5]) * buf
        r, e, after, st = roads.local_answer(cmd, count, cnd, before, info, status, ability, dev_type)
        out.case('road_local_' + name, cmd=cmd, count=count, cond=cnd, buf=buf, info=bytes(info[265:269]),
                 status=status, ability=ability or None, dev_type=dev_type, result=r,
                 error='keep' if e is None else e, out=after, st=struct.pack('<%dI' % len(st), *st))

    local('9113_all', 9113, ALL, [], 4 + 52 * 5, n265=5, start=3)
    local('9113_all_short', 9113, ALL, [], 3 + 52 * 5, n265=5, start=3)
    local('9113_items', 9113, 3, [4, 99, 7], 3 * 52, n265=5, start=3)
    local('9113_33', 9113, ALL, [], 4 + 52 * 40, n265=33, start=1)
    local('9113_32', 9113, 2, [1, 32], 2 * 52, n265=32, start=1)

    def ability608(counts, firsts):
        a = bytearray(rnd(rng, 1184))
        for at, c, f in zip((12, 144, 276, 408), counts, firsts):
            a[at], a[at + 1] = c, f
        return bytes(a)

    def ability624(counts, firsts, base):
        a = bytearray(rnd(rng, 4032))
        a[5] = base
        for g, (c, f) in enumerate(zip(counts, firsts)):
            a[10 + 660 * g], a[12 + 660 * g] = c, f
        return bytes(a)

    a = ability608((2, 3, 0, 1), (1, 10, 20, 30))
    local('9114_608_all', 9114, ALL, [], 4 + 108 * 6, ability=a)
    local('9114_608_items', 9114, 4, [11, 1, 30, 5], 4 * 108, ability=a)
    local('9114_608_33', 9114, ALL, [], 4 + 108 * 40, ability=ability608((20, 13, 0, 0), (1, 30, 0, 0)))
    a = ability624((1, 0, 2, 0, 0, 3), (0, 0, 4, 0, 0, 9), 16)
    local('9114_624_all', 9114, ALL, [], 4 + 108 * 6, ability=a, dev_type=201)
    local('9114_624_items', 9114, 3, [27, 16, 21], 3 * 108, ability=a, dev_type=201)
    local('9115_all', 9115, ALL, [], 4 + 4 * 6, n267=6, start=1)
    local('9115_items', 9115, 2, [2, 40], 8, n267=6, start=1)
    local('9116_items', 9116, 3, [9, 8, 7], 12, n268=4, start=6)
    local('9116_33', 9116, 1, [1], 4, n268=33, start=1)
    for item in (1, 3, 8, 0, 9):
        local('9117_%d' % item, 9117, 1, [item], 4)

    # 6021 / 6022 on a device that does not know them.
    for name, text in (('plain', b''), ('text', b'cam')):
        cnd = bytearray(72)
        struct.pack_into('<I', cnd, 0, 72)
        cnd[4:4 + len(text)] = text
        struct.pack_into('<I', cnd, 36, 0x83)
        rec = bytearray(rnd(rng, 1028))
        struct.pack_into('<I', rec, 0, 1028)
        for k in range(64):
            struct.pack_into('<H', rec, 4 + 16 * k + 2, 0x83 if k in (5, 40) else 0x1000 + k)
        item, e = roads.stream_item_from_single(bytes(cnd), bytes(rec))
        out.case('road_6021_' + name, cond=cnd, record=rec, channel=roads.single_channel(cnd),
                 error='keep' if e is None else e, item=item or b'')
        src = sized(rng, 20)
        sent, e = roads.single_from_stream_item(bytes(cnd), src)
        out.case('road_6022_' + name, cond=cnd, item=src, error='keep' if e is None else e, record=sent or b'')

    # 1018 through the cruise query: the condition names channel and route.
    cnd = bytearray(rnd(rng, 40))
    struct.pack_into('<IIH', cnd, 0, 40, 5, 3)
    cruise = rnd(rng, 128)
    ch, route = roads.cruise_query(bytes(cnd))
    out.case('road_1018', cond=cnd, channel=ch, route=route, cruise=cruise, record=roads.cruise_record(cruise))

    # 6189 through the work state query; 6190/6191 through 1280/1281 for the condition's channel.
    from flkbase import listold
    state = bytearray(rnd(rng, 57760))
    for i in range(256):
        state[57488 + i] = rng.choice((0, 0, 1))
    r, rec = listold.expand6189(bytes(state))
    out.case('road_6189', state=state, record=rec)
    older = bytearray(rnd(rng, 1840))
    struct.pack_into('<I', older, 0, 1840)
    r, newer = listold.expand6190(bytes(older))
    cnd = bytearray(76)
    struct.pack_into('<II', cnd, 0, 76, 9)
    r, back = listold.reduce6190(newer)
    out.case('road_6190', cond=cnd, channel=9, older=older, newer=newer, reduced=back)


def detect_rule_cases(out, rng):
    """3350/3351, 3354/3355 and 3366/3367 through the families: cmd, dir, count,
    src, before (the destination before the call) and the destination after."""
    from flkrecords.fields import milli_to_float

    def emit(name, cmd, get, count, src, before, r):
        out.case(name, cmd=cmd, dir='get' if get else 'set', count=count, src=src, before=before,
                 result=r[0], error='keep' if r[1] is None else r[1], out=r[2])

    def heads(size, n, lengths=None, version=0):
        w = bytearray(rnd(rng, size * n))
        for i in range(n):
            struct.pack_into('>HBB', w, size * i, lengths[i] if lengths else size, version, 0)
        return bytes(w)

    def apis(size, n, mode=None):
        a = bytearray(rnd(rng, size * n))
        for i in range(n):
            struct.pack_into('<I', a, size * i, size)
            if mode is not None:
                a[size * i + 8] = mode[i]
                for k in range(4):
                    struct.pack_into('<f', a, size * i + 48 + 4 * k, milli_to_float(rng.randrange(65536)))
        return bytes(a)

    # Regions of interest in modes 0, 1 and 2 (mode 2 carries the word and the mode alone).
    w = bytearray(heads(560, 3))
    for i, m in enumerate((0, 1, 2)):
        w[560 * i + 8] = m
    for cmd in (3350, 3351):
        b = rnd(rng, 568 * 3)
        emit('drule_roi_get_%d' % cmd, cmd, True, 3, bytes(w), b, detectrules.get('roi', 3, bytes(w), b))
    a = apis(568, 3, (0, 1, 2))
    b = rnd(rng, 560 * 3)
    emit('drule_roi_set', 3351, False, 3, a, b, detectrules.set_('roi', 3, a, b))
    b = rnd(rng, 568)
    w1 = heads(560, 1)
    emit('drule_roi_get_zero', 3350, True, 0, w1, b, detectrules.get('roi', 0, w1, b))
    w2 = heads(560, 2, [560, 559])
    b = rnd(rng, 568 * 2)
    emit('drule_roi_get_bad', 3350, True, 2, w2, b, detectrules.get('roi', 2, w2, b))
    a = bytearray(apis(568, 2, (0, 0)))
    struct.pack_into('<I', a, 568, 567)
    b = rnd(rng, 560 * 2)
    emit('drule_roi_set_bad', 3351, False, 2, bytes(a), b, detectrules.set_('roi', 2, bytes(a), b))

    # Corridor mode: one record; another version may have any length.
    for name, w in (('exact', heads(132, 1)), ('v1_200', heads(200, 1, [200], 1)), ('short', heads(132, 1, [131]))):
        b = rnd(rng, 132)
        emit('drule_corridor_get_' + name, 3354, True, 1, w, b, detectrules.get('corridor', 1, w, b))
    a = apis(132, 1)
    b = rnd(rng, 132)
    emit('drule_corridor_set', 3355, False, 1, a, b, detectrules.set_('corridor', 1, a, b))

    for n in (1, 3):
        w = heads(952, n)
        b = rnd(rng, 920 * n)
        emit('drule_3366_get_%d' % n, 3366, True, n, w, b, detectrules.get('r3366', n, w, b))
        a = apis(920, n)
        b = rnd(rng, 952 * n)
        emit('drule_3366_set_%d' % n, 3367, False, n, a, b, detectrules.set_('r3366', n, a, b))
    w = heads(952, 2)
    w = w[:952 + 2] + b'\x01' + w[952 + 3:]
    b = rnd(rng, 920 * 2)
    emit('drule_3366_get_version', 3366, True, 2, w, b, detectrules.get('r3366', 2, w, b))
    # The rule sets: line rules for 3360/3361, region rules for 3362/3363.
    for kind, gc, sc in (('line', 3360, 3361), ('r3362', 3362, 3363)):
        ws, as_ = detectrules.SIZES[kind]
        for n in (0, 2):
            w = heads(ws, max(n, 1))
            b = rnd(rng, as_ * max(n, 1))
            emit('drule_%s_get_%d' % (kind, n), gc, True, n, w, b, detectrules.get(kind, n, w, b))
        a = detectrules.random_api(rng, kind, 2)
        b = rnd(rng, ws * 2)
        emit('drule_%s_set_2' % kind, sc, False, 2, a, b, detectrules.set_(kind, 2, a, b))
        w = heads(ws, 2, [ws, ws + 1])
        b = rnd(rng, as_ * 2)
        emit('drule_%s_get_bad' % kind, gc, True, 2, w, b, detectrules.get(kind, 2, w, b))


def vqd_loop_cases(out, rng):
    """5104 and 6406/6407 through family B, in the form of detect_rule_cases."""
    def emit(name, cmd, get, count, src, before, r):
        out.case(name, cmd=cmd, dir='get' if get else 'set', count=count, src=src, before=before,
                 result=r[0], error='keep' if r[1] is None else r[1], out=r[2])

    for name, size in (('ok', 76), ('bad', 77)):
        w = bytearray(rnd(rng, 76))
        struct.pack_into('>I', w, 0, size)
        b = rnd(rng, 76)
        emit('vloop_5104_get_' + name, 5104, True, 1, bytes(w), b, vqdloop.get('5104', bytes(w), b))
    a = bytearray(rnd(rng, 76))
    struct.pack_into('<I', a, 0, 76)
    b = rnd(rng, 76)
    emit('vloop_5104_set', 5104, False, 1, bytes(a), b, vqdloop.set_('5104', bytes(a), b))
    # The first entry of a batch of two; a wrong version or length refused.
    for name, length, version in (('ok', 956, 0), ('version', 956, 1), ('length', 955, 0)):
        w = bytearray(rnd(rng, 956 * 2))
        struct.pack_into('>HBB', w, 0, length, version, 0)
        b = rnd(rng, 984 * 2)
        emit('vloop_6406_get_' + name, 6406, True, 2, bytes(w), b, vqdloop.get('6406', bytes(w), b))
    for name, size in (('ok', 984), ('bad', 983)):
        a = bytearray(rnd(rng, 984))
        struct.pack_into('<I', a, 0, size)
        for i in range(32):
            a[8 + i] = rng.choice((0, 0, 1, 7))
        b = rnd(rng, 956)
        emit('vloop_6407_set_' + name, 6407, False, 1, bytes(a), b, vqdloop.set_('6407', bytes(a), b))


def stream_src_9105_cases(out, rng):
    """9105 through family C, in the form of detect_rule_cases."""
    def entry(kind, size=336, nested=72, src_size=260):
        e = bytearray(rnd(rng, 336))
        struct.pack_into('>II', e, 0, size, nested)
        struct.pack_into('>I', e, 76, src_size)
        e[80] = kind
        return e

    for name, count, entries in (('two', 2, [entry(4), entry(6)]), ('zero', 0, []),
                                 ('size', 2, [entry(3), entry(4, size=335)]),
                                 ('nested', 1, [entry(4, nested=71)]),
                                 ('block', 2, [entry(6), entry(4, src_size=259)]),
                                 ('short', 2, [entry(4)])):
        w = rnd(rng, 4) + b''.join(bytes(e) for e in entries)
        b = rnd(rng, 380 * max(count, 1))
        r = streamsrc9105.get(count, w, b)
        out.case('wsrc_get_' + name, cmd=9105, dir='get', count=count, src=w, before=b, result=r[0],
                 error='keep' if r[1] is None else r[1], out=r[2])
    a = rnd(rng, 380)
    b = rnd(rng, 340)
    out.case('wsrc_set', cmd=9105, dir='set', count=1, src=a, before=b, result=-1, error='keep', out=b)


def main():
    outdir = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 9216
    os.makedirs(outdir, exist_ok=True)
    rng = random.Random(seed)
    out = Out(os.path.join(outdir, 'count.vec'))
    condition_cases(out, rng)
    status_cases(out, rng)
    sizing_cases(out, rng)
    longcfg_cases(out, rng)
    vqd_cases(out, rng)
    remote_control_cases(out, rng)
    name_cases(out, rng)
    detect_cases(out, rng)
    stream_cases(out, rng)
    unit_record_cases(out, rng)
    remote_cases(out, rng)
    road_cases(out, random.Random(seed + 1))
    ptz_cases(out, random.Random(seed + 2))
    chan_cases(out, random.Random(seed + 3))
    decoder_cases(out, random.Random(seed + 4))
    camera_ctrl_cases(out, random.Random(seed + 5))
    cfg6147_cases(out, random.Random(seed + 6))
    detect_rule_cases(out, random.Random(seed + 127))
    vqd_loop_cases(out, random.Random(seed + 128))
    stream_src_9105_cases(out, random.Random(seed + 9105))
    out.close()


if __name__ == '__main__':
    main()
