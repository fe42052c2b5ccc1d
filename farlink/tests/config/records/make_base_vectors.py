#!/usr/bin/env python3
"""Writes the vectors of the base device parameter records (network, user
accounts) from the flkbase description.

usage: make_base_vectors.py OUTDIR [SEED]"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from flkbase import addr, classic, devparam, fixeda, ipchan, later, listold, network, roads, single, small, users  # noqa: E402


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


def network_cases(out, rng):
    for cfg, rec in ((4174, network.NET), (4224, network.NET_EX)):
        for i in range(6):
            w = network.random_wire(rec, rng)
            out.case('net%d_get_%d' % (cfg, i), cfg=cfg, wire=w, api=network.decode(rec, w))
        for i in range(6):
            a = network.random_api(rec, rng)
            out.case('net%d_set_%d' % (cfg, i), cfg=cfg, api=a, wire=network.encode(rec, a))
    # Interface 1's IPv4 word holding 1, 1, 168, 192 reads as 192.168.1.1.
    w = bytearray(network.random_wire(network.NET, rng))
    w[4:8] = bytes([1, 1, 168, 192])
    out.case('net4174_get_dotted', cfg=4174, wire=w, api=network.decode(network.NET, w))
    # The 1161 road: the 1956-byte record up, and the 3848-byte record down.
    for i in range(2):
        older = bytes(rng.randrange(256) for _ in range(1956))
        older = struct.pack('<I', 1956) + older[4:]
        e, newer = network.legacy_up(older)
        out.case('road4224_up_%d' % i, older=older, newer=newer)
        src = struct.pack('<I', 3848) + bytes(rng.randrange(256) for _ in range(3844))
        e, back = network.legacy_down(src)
        out.case('road4224_down_%d' % i, newer=src, older=back)


def user_cases(out, rng):
    for cfg in (4108, 4120, 4177):
        for i in range(4):
            w = users.random_wire(cfg, rng)
            out.case('user%d_get_%d' % (cfg, i), cfg=cfg, wire=w, api=users.decode(cfg, w))
        for i in range(4):
            a = users.random_api(cfg, rng)
            out.case('user%d_set_%d' % (cfg, i), cfg=cfg, api=a, wire=users.encode(cfg, a))
        n = users.FORMS[cfg]['users']
        # All names empty: accepted.
        a = users.random_api(cfg, rng, names=[''] * n)
        out.case('user%d_set_empty' % cfg, cfg=cfg, api=a, wire=users.encode(cfg, a))
        # Two equal names (the last and one in the middle): 79, also with a wrong size.
        names = ['u%d' % k for k in range(n)]
        names[-1] = names[3]
        a = bytearray(users.random_api(cfg, rng, names=names))
        out.case('user%d_dup' % cfg, cfg=cfg, api=a, error=users.encode(cfg, a))
        struct.pack_into('<I', a, 0, 1)
        out.case('user%d_dup_badsize' % cfg, cfg=cfg, api=a, error=users.encode(cfg, a))
        # Names equal up to their NUL, different after it: still equal names.
        names = ['u%d' % k for k in range(n)]
        a = bytearray(users.random_api(cfg, rng, names=names))
        ae = users.FORMS[cfg]['ae']
        a[4 + 1 * ae:4 + 1 * ae + 32] = addr.text_field('same', 32)
        a[4 + 2 * ae:4 + 2 * ae + 32] = b'same\0tail' + bytes(23)
        out.case('user%d_dup_nul' % cfg, cfg=cfg, api=a, error=users.encode(cfg, a))
    # The rights word 0x00001001 sets flag 0 of each run.
    w = bytearray(users.random_wire(4108, rng))
    struct.pack_into('>I', w, 4 + 48, 0x00001001)
    out.case('user4108_get_rights', cfg=4108, wire=w, api=users.decode(4108, w))
    # 4177: a name whose wire bytes are the scrambled text.
    w = bytearray(users.random_wire(4177, rng))
    w[4:36] = addr.scramble(addr.text_field('operator', 32))
    w[36:52] = addr.scramble(addr.text_field('secret', 16))
    out.case('user4177_get_scrambled', cfg=4177, wire=w, api=users.decode(4177, w))
    # The upgrade road, both ways.
    for i in range(3):
        old = users.random_api(4108, rng)
        new = bytes(rng.randrange(256) for _ in range(5444))
        out.case('upgrade_up_%d' % i, old=old, new=new, after=users.upgrade(old, new, True))
        out.case('upgrade_down_%d' % i, old=old, new=new, after=users.upgrade(old, new, False))
    # The 1006/1007 road from both 16-user forms.
    for form in (5252, 5444):
        older = struct.pack('<I', form) + bytes(rng.randrange(256) for _ in range(form - 4))
        e, newer = users.road4177_up(form, older)
        out.case('road4177_up_%d' % form, older=older, newer=newer)
        src = struct.pack('<I', 25348) + bytes(rng.randrange(256) for _ in range(25344))
        e, back = users.road4177_down(form, src)
        out.case('road4177_down_%d' % form, newer=src, older=back)
    # The set road converts into a record of its own, all zero before.
    new = users.random_api(4120, rng)
    out.case('road_upgrade_set', old=bytes(5252), new=new, after=users.upgrade(bytes(5252), new, False))


def v40_cases(out, rng):
    zero = [[0] * 8 for _ in range(32)]
    small = [[rng.randrange(0, 4) for _ in range(8)] for _ in range(32)]
    full = [[0] * 8 for _ in range(32)]
    full[5][7] = 512
    full[31][0] = 512
    api0 = bytes(V40_API_SIZE)
    for name, counts, version, extra, cv in (('plain', small, 0, 0, 0), ('empty', zero, 0, 0, 0),
                                           ('full', full, 0, 0, 0), ('v1', small, 1, 12, 0),
                                           ('v1_caller1', small, 1, 12, 1), ('v0_caller1', small, 0, 0, 1)):
        w = users.v40_random_wire(rng, counts, version, extra)
        r, e, a = users.v40_decode(w, api0, cv)
        out.case('v40_get_' + name, wire=w, cv=cv, result=r, error=e, api=a)
    # Refusals: a count above 512, totals that do not match, a reply shorter than its total.
    bad = []
    over = [row[:] for row in zero]
    over[2][3] = 513
    bad.append(('count513', users.v40_random_wire(rng, over)))   # a reply that holds all 513
    w = bytearray(users.v40_random_wire(rng, small))
    w[1] ^= 4
    bad.append(('total_off', bytes(w)))
    w = bytearray(users.v40_random_wire(rng, small, 1, 0))   # version 1 must exceed
    bad.append(('v1_equal', bytes(w)))
    w = users.v40_random_wire(rng, small)
    bad.append(('short_reply', w[:-4]))
    huge = [row[:] for row in zero]
    huge[0] = [512] * 8
    huge[1] = [512] * 8
    bad.append(('beyond_reply', users.v40_random_wire(rng, huge)[:24200]))
    bad.append(('fixed_short', users.v40_random_wire(rng, zero)[:V40_FIXED - 1]))
    for name, w in bad:
        r, e, a = users.v40_decode(w, api0, 0)
        assert a == api0
        out.case('v40_bad_' + name, wire=w, cv=0, result=r, error=e)
    # Writes: small lists, lists ending at 1, 2, end mark, full arrays, and 70000 bytes in all.
    ends = [[rng.randrange(0, 5) for _ in range(8)] for _ in range(32)]
    seventy = [[0] * 8 for _ in range(32)]
    left = (70000 - V40_FIXED) // 4   # 15546 values
    for u in range(32):
        for l in range(8):
            take = min(512, left)
            seventy[u][l] = take
            left -= take
    for name, lengths, cv, wl in (('plain', ends, 0, 24200), ('70000', seventy, 0, 70000),
                                  ('caller1', ends, 1, 24200), ('toosmall', seventy, 0, 24200)):
        a = users.v40_random_api(rng, lengths)
        r, e, w = users.v40_encode(a, cv, wl)
        out.case('v40_set_' + name, api=a, cv=cv, wirelen=wl, result=r, error=e, wire=w)
    # The road through 1006/1007: flags of mixed values up; lists with numbers
    # outside 1-64 (0, 65, 300) and holes down.
    older = bytearray(rng.choice((0, 0, 0, 1, 7)) for _ in range(25348))
    struct.pack_into('<I', older, 0, 25348)
    out.case('old6187_expand', older=older, newer=users.old6187_expand(older))
    a = bytearray(users.v40_random_api(rng, [[rng.randrange(0, 6) for _ in range(8)] for _ in range(32)]))
    struct.pack_into('<iiiii', a, 8 + 112, 5, 0, 65, 3, 300)
    struct.pack_into('<ii', a, 8 + 6256, 64, 1)
    out.case('old6187_reduce', newer=a, older=users.old6187_reduce(a))
    a = bytearray(users.v40_random_api(rng, zero))
    struct.pack_into('<III', a, 8 + 112, 1, 2, 0xFFFFFFFF)
    r, e, w = users.v40_encode(a, 0, 24200)
    out.case('v40_set_onetwo', api=a, cv=0, wirelen=24200, result=r, error=e, wire=w)


def small_cases(out, rng):
    for cmd, (n, rule, _) in small.RECORDS.items():
        # (version byte, low16, high byte, caller record version)
        heads = [(0, n, 0, 0), (0, n + 1, 0, 0), (1, n + 1, 0, 0), (1, n, 0, 0), (1, n + 1, 0, 2), (0, n, 0, 2),
                 (1, n - 65535 + 1, 1, 0) if n < 65535 else (1, n, 0, 0), (0, n, 1, 0), (1, 0, 1, 0)]
        for i, (v, low, high, rv) in enumerate(heads):
            if low < 0:
                continue
            w = bytearray(rng.randrange(256) for _ in range(n))
            struct.pack_into('>H', w, 0, low)
            w[2], w[3] = v, high
            before = bytes(rng.randrange(256) for _ in range(n))
            r, e, a = small.get(cmd, w, before, rv)
            out.case('small%d_get_%d' % (cmd, i), cmd=cmd, rv=rv, wire=w, before=before, result=r, error=e, api=a)
        w = bytes(rng.randrange(256) for _ in range(n - 1))
        before = bytes(rng.randrange(256) for _ in range(n))
        r, e, a = small.get(cmd, w, before, 0)
        out.case('small%d_get_short' % cmd, cmd=cmd, rv=0, wire=w, before=before, result=r, error=e, api=a)
        for i, (rv, size) in enumerate(((0, n), (2, n), (0, n - 1), (1, 0))):
            api = bytearray(rng.randrange(256) for _ in range(n))
            struct.pack_into('<I', api, 0, size)
            r, e, w = small.set_(cmd, api, rv)
            kv = dict(cmd=cmd, rv=rv, api=api, result=r, error=e)
            if w is not None:
                kv['wire'] = w
            out.case('small%d_set_%d' % (cmd, i), **kv)


def devparam_cases(out, rng):
    dp = devparam
    for cfg, (wsz, asz, head, _) in dp.RECORDS.items():
        for i in range(3):
            w = dp.random_wire(cfg, rng)
            e, a = dp.decode(cfg, w)
            out.case('rec%d_get_%d' % (cfg, i), cfg=cfg, wire=w, api=a)
            a = dp.random_api(cfg, rng)
            e, w = dp.encode(cfg, a)
            out.case('rec%d_set_%d' % (cfg, i), cfg=cfg, api=a, wire=w)
        if head != 'none':
            # A length word one off and an API size word one off.
            w = bytearray(dp.random_wire(cfg, rng))
            struct.pack_into('>I' if head == 'L32' else '>H', w, 0, wsz + 1 if head == 'L32' else wsz - 1)
            assert dp.decode(cfg, w)[0] == 6
            out.case('rec%d_badget' % cfg, cfg=cfg, wire=w, error=6)
            a = bytearray(dp.random_api(cfg, rng))
            struct.pack_into('<I', a, 0, asz - 1)
            assert dp.encode(cfg, a)[0] == 17
            out.case('rec%d_badset' % cfg, cfg=cfg, api=a, error=17)
    # Schedule types 9 -> 6 on a get, 6 -> 9 on a set, 7 both ways.
    w = bytearray(dp.random_wire(4176, rng))
    w[10], w[14], w[40], w[48] = 9, 7, 9, 6
    out.case('rec4176_get_types', cfg=4176, wire=w, api=dp.decode(4176, w)[1])
    a = bytearray(dp.random_api(4176, rng))
    a[10], a[14], a[40], a[48] = 6, 7, 6, 9
    out.case('rec4176_set_types', cfg=4176, api=a, wire=dp.encode(4176, a)[1])
    # Headed totals: 2621 (version 1) and a longer reply are taken, 2619 is refused.
    for name, low, ver, n in (('2621', 2621, 1, 2621), ('long', 2700, 0, 2700), ('2619', 2619, 0, 2620)):
        w = bytearray(dp.random_wire(4202, rng)) + bytes(rng.randrange(256) for _ in range(n - 2620))
        struct.pack_into('>H', w, 0, low)
        w[2], w[3] = ver, 0
        e, a = dp.decode(4202, w)
        if e:
            out.case('rec4202_head_' + name, cfg=4202, wire=w, error=e)
        else:
            out.case('rec4202_get_head' + name, cfg=4202, wire=w, api=a)
    # 4103: bits 0 and 3 of the word at 44.
    w = bytearray(dp.random_wire(4103, rng))
    struct.pack_into('>I', w, 44, 0x9)
    out.case('rec4103_get_bits', cfg=4103, wire=w, api=dp.decode(4103, w)[1])
    # 4214 has no head: any first bytes pass.
    w = bytes(rng.randrange(256) for _ in range(12))
    out.case('rec4214_get_nohead', cfg=4214, wire=w, api=dp.decode(4214, w)[1])

    # Adapters of the older roads, both ways, and their size words.
    for cfg, (osz, nsz, err, _) in dp.ADAPTERS.items():
        for i in range(2):
            older = bytearray(rng.randrange(256) for _ in range(osz))
            struct.pack_into('<I', older, 0, osz)
            out.case('adapt%d_up_%d' % (cfg, i), cfg=cfg, older=older, newer=dp.adapt_up(cfg, older)[1])
            newer = bytearray(rng.randrange(256) for _ in range(nsz))
            struct.pack_into('<I', newer, 0, nsz)
            out.case('adapt%d_down_%d' % (cfg, i), cfg=cfg, newer=newer, older=dp.adapt_down(cfg, newer)[1])
        struct.pack_into('<I', older, 0, osz - 1)
        out.case('adapt%d_badup' % cfg, cfg=cfg, older=older, error=err)
        struct.pack_into('<I', newer, 0, nsz + 1)
        out.case('adapt%d_baddown' % cfg, cfg=cfg, newer=newer, error=17)
    for tag, up, down, osz, nsz in (('4202', dp.sched4202_up, dp.sched4202_down, 508, 2620),
                                    ('1114', dp.road1114_up, dp.road1114_down, 244, 320),
                                    ('4198', dp.road4198_up, dp.road4198_down, 1156, 5508)):
        for i in range(3):
            older = bytearray(rng.randrange(256) for _ in range(osz))
            struct.pack_into('<I', older, 0, osz)
            if tag == '1114':
                older[4] = rng.choice((0, 1, 5))
                struct.pack_into('<H', older, 8, i + 1)
            out.case('adapt%s_up_%d' % (tag, i), older=older, newer=up(older)[1])
            newer = bytearray(rng.randrange(256) for _ in range(nsz))
            struct.pack_into('<I', newer, 0, nsz)
            if tag == '4198':
                for k in range(16):
                    newer[4 + 344 * k] = 0 if k < 8 else rng.randrange(256)
            if tag == '1114':
                newer[4:7] = bytes(rng.choice((0, 1, 2)) for _ in range(3))
            out.case('adapt%s_down_%d' % (tag, i), newer=newer, older=down(newer)[1])
    # 1115: the three flags against the mode and the enable byte.
    for flags in ((0, 1, 0), (0, 0, 0), (1, 0, 0), (0, 0, 1), (1, 1, 1), (1, 0, 1), (2, 2, 2)):
        newer = bytearray(320)
        struct.pack_into('<I', newer, 0, 320)
        newer[4:7] = bytes(flags)
        older = dp.road1114_down(newer)[1]
        out.case('flags1114_%d%d%d' % flags, newer=newer, enable=older[4],
                 mode=struct.unpack_from('<H', older, 8)[0])
    # A 1039 item of kind 1 stops the set.
    newer = bytearray(rng.randrange(256) for _ in range(5508))
    struct.pack_into('<I', newer, 0, 5508)
    for k in range(8):
        newer[4 + 344 * k] = 0
    newer[4 + 344 * 5] = 1
    assert dp.road4198_down(newer)[0] == 17
    out.case('adapt4198_kind', newer=newer, error=17)
    # The 102 fallback's step.
    for i in range(2):
        old = bytearray(rng.randrange(256) for _ in range(376))
        struct.pack_into('<I', old, 0, 376)
        full = bytearray(rng.randrange(256) for _ in range(1156))
        out.case('step376_%d' % i, old=old, full=full, up=dp.step376_up(old), down=dp.step376_down(old, full))


def classic_cases(out, rng):
    cl = classic
    for key, (wsz, asz, head, _) in cl.RECORDS.items():
        for i in range(3):
            w = cl.random_wire(key, rng)
            out.case('cls%s_get_%d' % (key, i), wire=w, api=cl.decode(key, w)[1])
            a = cl.random_api(key, rng)
            e, w, after = cl.encode(key, a)
            out.case('cls%s_set_%d' % (key, i), api=a, wire=w, after=after)
        if head == 'L32':
            w = bytearray(cl.random_wire(key, rng))
            struct.pack_into('>I', w, 0, wsz - 1)
            out.case('cls%s_badget' % key, wire=w, error=6)
            a = bytearray(cl.random_api(key, rng))
            struct.pack_into('<I', a, 0, asz + 1)
            out.case('cls%s_badset' % key, api=a, error=17)
    # 4099: API 0x81 goes out as 0x83, wire 0x01 reads as 0.
    a = bytearray(cl.random_api(4099, rng))
    a[4], a[16] = 0x81, 0
    e, w, after = cl.encode(4099, a)
    assert w[4] == 0x83 and w[16] == 1
    out.case('cls4099_set_flags', api=a, wire=w, after=after)
    w = bytearray(cl.random_wire(4099, rng))
    w[4], w[16] = 0x01, 0x03
    out.case('cls4099_get_flags', wire=w, api=cl.decode(4099, w)[1])
    # 4100: a segment of API type 6 goes out as 9.
    a = bytearray(cl.random_api(4100, rng))
    a[40] = 6
    e, w, after = cl.encode(4100, a)
    assert w[40] == 9
    out.case('cls4100_set_type6', api=a, wire=w, after=after)
    # Ports: 0 reads as 123, 123 goes out as 123.
    for key, woff, aoff in ((4131, 78, 90), (4132, 70, 70)):
        w = bytearray(cl.random_wire(key, rng))
        struct.pack_into('>H', w, woff, 0)
        e, a = cl.decode(key, w)
        assert struct.unpack_from('<H', a, aoff)[0] == 123
        out.case('cls%d_get_port0' % key, wire=w, api=a)
    # A rectangle at x = 700 with width 20 goes out with width 4, and keeps it.
    for key, off in (('4098long', 716), ('4098short', 716), (4111, 848)):
        a = bytearray(cl.random_api(key, rng))
        struct.pack_into('<4H', a, off, 700, 10, 20, 30)
        e, w, after = cl.encode(key, a)
        assert struct.unpack_from('<4H', after, off) == (700, 10, 4, 30)
        out.case('cls%s_set_clamp' % key, api=a, wire=w, after=after)
    # The dotted text 300.1.1.1 goes out as 0.
    a = bytearray(cl.random_api(4097, rng))
    a[92:108] = addr.text_field('300.1.1.1', 16)
    e, w, after = cl.encode(4097, a)
    assert w[52:56] == bytes(4)
    out.case('cls4097_set_300', api=a, wire=w, after=after)


def later_cases(out, rng):
    for cfg, (wsz, asz, head, _) in later.RECORDS.items():
        for i in range(3):
            w = bytearray(later.random_wire(cfg, rng))
            if cfg == 4219 and i == 1:
                w[123], w[140] = 30, 0   # a type and no name: the table's name
            e, a, from_table = later.decode(cfg, w, 0x5A, 0xA5)
            out.case('lat%d_get_%d' % (cfg, i), wire=w, api=a, nametable=int(from_table), type=w[123] if cfg == 4219 else 0)
            a = later.random_api(cfg, rng)
            out.case('lat%d_set_%d' % (cfg, i), api=a, wire=later.encode(cfg, a)[1])
        if head != 'none':
            w = bytearray(later.random_wire(cfg, rng))
            struct.pack_into('>I', w, 0, wsz + 1)
            out.case('lat%d_badget' % cfg, wire=w, error=6)
            a = bytearray(later.random_api(cfg, rng))
            struct.pack_into('<I', a, 0, asz - 1)
            if head == 'L32':
                out.case('lat%d_badset' % cfg, api=a, error=17)
            else:   # the API size is not checked
                out.case('lat%d_set_anysize' % cfg, api=a, wire=later.encode(cfg, a)[1])
    # 4242 item 0 in each date mode.
    for mode in (0, 1, 2, 5):
        w = bytearray(later.random_wire(4242, rng))
        w[5] = mode
        out.case('lat4242_get_mode%d' % mode, wire=w, api=later.decode(4242, w)[1])
    for i in range(2):
        older = bytearray(rng.randrange(256) for _ in range(132))
        struct.pack_into('<I', older, 0, 132)
        older[123] = (100, 30)[i]
        out.case('legacy4219_up_%d' % i, older=older, newer=later.legacy_up(older)[1], type=older[123])
        newer = bytearray(rng.randrange(256) for _ in range(180))
        struct.pack_into('<I', newer, 0, 180)
        out.case('legacy4219_down_%d' % i, newer=newer, older=later.legacy_down(newer)[1])


def road_cases(out, rng):
    def rnd(n):
        return bytearray(rng.randrange(256) for _ in range(n))
    older = rnd(376)
    struct.pack_into('<I', older, 0, 376)
    port = rnd(680)
    port[4:8] = bytes([3, 2, 1, 10])   # 10.1.2.3 as a host-order integer
    out.case('road4174_up', older=older, port=port, newer=roads.up4174(older, port))
    newer = bytearray(network.random_api(network.NET, rng))
    newer[1052:1068] = addr.text_field('192.168.7.9', 16)
    net = rnd(264)
    sent, stored = roads.down4174(newer, port, net)
    out.case('road4174_down', newer=newer, port=port, net=net, older=sent, stored=stored)
    for e in (0, 3, 9):
        o = rnd(196)
        o[0] = e
        out.case('road4208_up_%d' % e, older=o, rec=roads.up4208(o)[1])
        r = rnd(1900)
        r[1] = e
        out.case('road4208_down_%d' % e, rec=r, older=roads.down4208(r)[1])
    srv = rnd(692)
    net = rnd(264)
    net[60:64] = bytes([172, 16, 5, 4])
    rec = roads.address_up(roads.server_up(bytes(1900), srv), net)
    out.case('road4208_fallback_get', server=srv, net=net, rec=rec)
    r = rnd(1900)
    r[1] = 2
    out.case('road4208_server_set', rec=r, server=srv, sent=roads.server_down(r, srv))
    r = rnd(1900)
    r[1] = 0
    r[116:132] = addr.text_field('10.20.30.40', 16)
    out.case('road4208_address_set', rec=r, net=net, sent=roads.address_down(r, net))


def listold_cases(out, rng):
    lo = listold

    def flags(n, p=0.3):
        return bytes(1 if rng.random() < p else 0 for _ in range(n))

    def values(cap, lo_, hi, n):
        return [rng.randrange(lo_, hi) for _ in range(n)] + [-1] * (cap - n)

    # 6181: flags up; lists with numbers out of range and an early end down.
    o = bytearray(rng.randrange(256) for _ in range(1020))
    struct.pack_into('<I', o, 0, 1020)
    for at, n in ((44, 96), (364, 64), (428, 64), (748, 64), (876, 64)):
        o[at:at + n] = flags(n)
    out.case('old6181_expand', older=o, newer=lo.expand6181(o)[1])
    n = bytearray(rng.randrange(256) for _ in range(31920))
    struct.pack_into('<I', n, 0, 31920)
    struct.pack_into('<4128i', n, 52, *values(4128, -3, 120, 300))
    struct.pack_into('<5i', n, 52, 5, 200, 7, -1, 9)
    struct.pack_into('<512i', n, 16796, *values(512, 0, 70, 80))
    for _, at, _f, _v in lo.PAIRS:
        pv = []
        for _ in range(70):
            pv += [rng.randrange(-1, 70), rng.randrange(0, 400)]
        struct.pack_into('<140i', n, at, *pv)
    out.case('old6181_reduce', newer=n, older=lo.reduce6181(n)[1])
    # 6183 / 6185: entries with values of -1 and 300 skipped; counts up to and above the capacity.
    for cmd, osz, cap in ((6183, 2564, 128), (6185, 1284, 64)):
        o = bytearray(rng.randrange(256) for _ in range(osz))
        struct.pack_into('<I', o, 0, osz)
        for i in range(cap):
            if rng.random() < 0.3:
                o[4 + 20 * i] = 0
        out.case('old%d_expand' % cmd, older=o, newer=lo.expand_entries(o, cap)[1])
        for count in (cap // 2, cap, cap + 1, 0xFFFFFFFF):
            n = bytearray(164104)
            struct.pack_into('<II', n, 0, 164104, count)
            for i in range(min(count, cap + 1)):
                struct.pack_into('<II', n, 8 + 40 * i, rng.randrange(1, 600),
                                 rng.choice((rng.randrange(256), 300, 0xFFFFFFFF, 256, 255)))
            e, r = lo.reduce_entries(n, osz, cap)
            kv = dict(newer=n, error=e) if e else dict(newer=n, older=r)
            out.case('old%d_reduce_%d' % (cmd, count & 0xFFFF), **kv)
    # 6177
    o = bytearray(rng.randrange(256) for _ in range(3204))
    struct.pack_into('<I', o, 0, 3204)
    for g in range(32):
        o[8 + 100 * g:8 + 100 * g + 96] = flags(96)
    out.case('old6177_expand', older=o, newer=lo.expand6177(o)[1])
    n = bytearray(530824)
    struct.pack_into('<I', n, 0, 530824)
    for g in range(32):
        nb = 8 + 16584 * g
        struct.pack_into('<II', n, nb, rng.randrange(1 << 32), rng.randrange(1 << 32))
        struct.pack_into('<40i', n, nb + 8, *values(40, -2, 100, 30))
    out.case('old6177_reduce', newer=n, older=lo.reduce6177(n)[1])
    struct.pack_into('<I', n, 0, 530823)
    out.case('old6177_reduce_badsize', newer=n, error=17)
    # 3392: modes 0 and 1, sub-modes 2 and others; items 9 to 16 stay zero.
    o = bytearray(rng.randrange(256) for _ in range(5508))
    struct.pack_into('<I', o, 0, 5508)
    n = bytearray(rng.randrange(256) for _ in range(5380))
    struct.pack_into('<I', n, 0, 5380)
    for i in range(16):
        o[4 + 344 * i] = rng.choice((0, 0, 1))
        o[4 + 344 * i + 280] = rng.choice((2, 2, 3))
        n[4 + 336 * i] = rng.choice((0, 0, 1))
        n[4 + 336 * i + 200] = rng.choice((2, 2, 3))
    out.case('old3392_expand', older=o, newer=lo.expand3392(o)[1])
    out.case('old3392_reduce', newer=n, older=lo.reduce3392(n)[1])
    struct.pack_into('<I', n, 0, 5381)
    out.case('old3392_reduce_badsize', newer=n, error=17)
    # 4264/4265: the newer entry lists; counts beyond the record or the reply give 6.
    def entry_wire(n, v, total, have=None):
        have = n if have is None else have
        w = bytearray(rng.randrange(256) for _ in range(264 + 40 * have))
        struct.pack_into('>HBB', w, 0, total % 65535, v, total // 65535)
        struct.pack_into('>I', w, 4, n)
        return w
    before = bytes([0xA5]) * 164104   # the caller's record as the test fills it
    for name, (n, v, extra, r, have) in {
            'plain': (3, 0, 0, 0, None), 'none': (0, 0, 0, 0, None), 'v1': (5, 1, 7, 0, None),
            'v1_caller1': (5, 1, 7, 1, None), 'v0_caller1': (2, 0, 0, 1, None), 'full': (4102, 0, 0, 0, None),
            'total_off': (3, 0, 1, 0, None), 'v1_equal': (3, 1, 0, 0, None), 'count4103': (4103, 0, 0, 0, None),
            'short_reply': (5, 0, 0, 0, 4), 'count_huge': (0xFFFFFFFF, 0, 0, 0, 1)}.items():
        total = 264 + 40 * min(n, 5000) + extra
        w = entry_wire(n, v, total, have)
        e, a = lo.get_entries(w, before, r)
        out.case('new4264_%s' % name, wire=w, cv=r, **(dict(error=e) if e else dict(api=a)))
    # 4269: groups of entries; two groups of 3 and 0 need a total of 232 (version 0).
    def groups_wire(counts, v, total=None, g=None, cut=0):
        w = bytearray(rng.randrange(256) for _ in range(140))
        struct.pack_into('>I', w, 8, len(counts) if g is None else g)
        for m in counts:
            head = bytearray(rng.randrange(256) for _ in range(40))
            struct.pack_into('>I', head, 4, m)
            w += head + bytes(rng.randrange(256) for _ in range(4 * min(m, 600)))
        t = len(w) if total is None else total
        struct.pack_into('>HBB', w, 0, t % 65535, v, t // 65535)
        return w[:len(w) - cut]
    for name, w, r in (('two', groups_wire([3, 0], 0), 0), ('sixteen', groups_wire([512] * 16, 0), 0),
                       ('v1', groups_wire([2, 5], 1, 141), 0), ('v1_caller1', groups_wire([2, 5], 1, 141), 1),
                       ('v0_caller1', groups_wire([4], 0), 1), ('off', groups_wire([3, 0], 0, 233), 0),
                       ('v1_140', groups_wire([1], 1, 140), 0), ('g17', groups_wire([1] * 17, 0), 0),
                       ('m513', groups_wire([513], 0), 0), ('short', groups_wire([3, 4], 0, None, None, 4), 0),
                       ('g_huge', groups_wire([1], 0, None, 0xFFFFFFFF), 0)):
        e, a = lo.get4269(w, bytes([0xA5]) * 33996, r)
        out.case('new4269_%s' % name, wire=w, cv=r, **(dict(error=e) if e else dict(api=a)))
    # 4267: 32 group lists; counts beyond a list or totals beyond the reply give 6.
    def lists_wire(counts, v, extra=0, cut=0):
        w = bytearray(rng.randrange(256) for _ in range(1544))
        for g, m in enumerate(counts):
            struct.pack_into('>I', w, 8 + 44 * g + 8, m)
        w += bytes(rng.randrange(256) for _ in range(4 * min(sum(counts), 20000)))
        t = 1544 + 4 * sum(counts) + extra
        struct.pack_into('>HBB', w, 0, t % 65535, v, t // 65535)
        return w[:len(w) - cut]
    few = [rng.randrange(0, 6) for _ in range(32)]
    for name, w, r in (('plain', lists_wire(few, 0), 0), ('v1', lists_wire(few, 1, 3), 0),
                       ('v1_caller1', lists_wire(few, 1, 3), 1), ('v0_caller1', lists_wire(few, 0), 1),
                       ('full', lists_wire([4128] + [0] * 31, 0), 0),
                       ('count4129', lists_wire([4129] + [0] * 31, 0), 0),
                       ('off', lists_wire(few, 0, 1), 0), ('v1_equal', lists_wire(few, 1), 0),
                       ('short', lists_wire(few, 0, 0, 4), 0)):
        e, a = lo.get4267(w, r)
        out.case('new4267_%s' % name, wire=w, cv=r, **(dict(error=e) if e else dict(api=a)))
    a = bytearray(530824)
    struct.pack_into('<I', a, 0, 530824)
    for g in range(32):
        base = 8 + 16584 * g
        struct.pack_into('<II', a, base, rng.randrange(1 << 32), rng.randrange(1 << 32))
        struct.pack_into('<4128i', a, base + 8, *([rng.randrange(0, 96) for _ in range(g % 5)] +
                                                  [-1] * (4128 - g % 5)))
    for name, wl in (('fits', 1544 + 4 * 61), ('roomy', 4000), ('short', 1544 + 4 * 60)):
        e, w = lo.set4267(a, wl)
        out.case('set4267_%s' % name, api=a, wirelen=wl, **(dict(error=e) if e else dict(wire=w)))
    # 6192: counts 3, 16 and 17 both ways.
    for count in (3, 16, 17, 0xFFFFFFFF):
        o = bytearray(rng.randrange(256) for _ in range(1224))
        struct.pack_into('<II', o, 0, 1224, count)
        for g in range(16):
            o[12 + 76 * g:12 + 76 * g + 64] = flags(64)
        e, r = lo.expand6192(o)
        out.case('old6192_expand_%d' % (count & 0xFFFF), older=o, **(dict(error=e) if e else dict(newer=r)))
        n = bytearray(33996)
        struct.pack_into('<III', n, 0, 33996, 7, count)
        for g in range(16):
            nb = 12 + 2116 * g
            struct.pack_into('<I', n, nb, rng.randrange(1 << 32))
            struct.pack_into('<512i', n, nb + 4, *values(512, -1, 70, 20))
        e, r = lo.reduce6192(n)
        out.case('old6192_reduce_%d' % (count & 0xFFFF), newer=n, **(dict(error=e) if e else dict(older=r)))


def single_cases(out, rng):
    for cmd, (asz, wsz, head, check, api_error, only, _) in single.RECORDS.items():
        for i in range(3):
            w = bytearray(rng.randrange(256) for _ in range(wsz))
            if head == 's32':
                struct.pack_into('>I', w, 0, wsz)
            elif head == 's16':
                struct.pack_into('>H', w, 0, wsz)
            single.random_texts(cmd, rng, w, 'wire')
            e, a = single.decode(cmd, w)
            out.case('one%d_get_%d' % (cmd, i), wire=w, **(dict(error=e) if e else dict(api=a)))
            a = bytearray(rng.randrange(256) for _ in range(asz))
            struct.pack_into('<H' if head == 's16' else '<I', a, 0, asz)
            single.random_texts(cmd, rng, a, 'api')
            e, w = single.encode(cmd, a)
            out.case('one%d_set_%d' % (cmd, i), api=a, **(dict(error=e) if e else dict(wire=w)))
        # Size words one off on both sides: refused or taken as the record says.
        w = bytearray(rng.randrange(256) for _ in range(wsz))
        if head:
            struct.pack_into('>I' if head == 's32' else '>H', w, 0, wsz + 1)
        e, a = single.decode(cmd, w)
        out.case('one%d_get_off' % cmd, wire=w, **(dict(error=e) if e else dict(api=a)))
        a = bytearray(rng.randrange(256) for _ in range(asz))
        struct.pack_into('<H' if head == 's16' else '<I', a, 0, asz - 1)
        e, w = single.encode(cmd, a)
        out.case('one%d_set_off' % cmd, api=a, **(dict(error=e) if e else dict(wire=w)))


def query_cases(out, rng):
    """6190 against its bit rows, 6189 and 1018 from their query results."""
    lo = listold

    def rnd(n):
        return bytearray(rng.randrange(256) for _ in range(n))

    for i in range(3):
        o = rnd(1840)
        struct.pack_into('<I', o, 0, 1840)
        out.case('old6190_expand_%d' % i, older=o, newer=lo.expand6190(o)[1])
        n = rnd(100148)
        struct.pack_into('<I', n, 0, 100148)
        for g in range(48):
            at = lo._row_group(g)[0]
            k = rng.randrange(0, 40)
            vals = [rng.choice((rng.randrange(1, 129), rng.randrange(-5, 300))) for _ in range(k)]
            struct.pack_into('<%di' % (k + 1), n, at, *(vals + [-1]))
        if i == 0:
            struct.pack_into('<512i', n, lo._row_group(0)[0], *[(v % 130) for v in range(512)])
        out.case('old6190_reduce_%d' % i, newer=n, older=lo.reduce6190(n)[1])
    # Rows with bits for 1 and 3, and for 2.
    o = bytearray(1840)
    struct.pack_into('<I', o, 0, 1840)
    o[32], o[68] = 0b101, 0b10
    out.case('old6190_expand_rows', older=o, newer=lo.expand6190(o)[1])
    for i in range(2):
        r = rnd(57748)
        for k in range(256):
            r[57488 + k] = rng.choice((0, 0, 1, 7))
        out.case('query6189_%d' % i, result=r, newer=lo.expand6189(r)[1])
        src = rnd(128)
        out.case('query1018_%d' % i, source=src, newer=lo.expand1018(src)[1])


def ipchan_cases(out, rng):
    """The IP channel records with byte 3 of their channel entries read for 255 and
    256 channels, the 8211 record, the two upgrades, and the refusals."""
    for cfg, (wsz, asz) in ipchan.SIZES.items():
        for i in range(3):
            w = ipchan.random_wire(cfg, rng)
            out.case('ip%d_get_%d' % (cfg, i), cfg=cfg, wire=w, api255=ipchan.decode(cfg, w, 255)[1],
                     api256=ipchan.decode(cfg, w, 256)[1])
            a = ipchan.random_api(cfg, rng)
            out.case('ip%d_set_%d' % (cfg, i), cfg=cfg, api=a, wire=ipchan.encode(cfg, a)[1])
        w = ipchan.random_wire(cfg, rng)
        struct.pack_into('>I', w, 0, wsz + 1)
        out.case('ip%d_get_badlen' % cfg, cfg=cfg, wire=w, error=ipchan.decode(cfg, w)[0])
        w = ipchan.random_wire(cfg, rng)[:wsz - 1]
        out.case('ip%d_get_short' % cfg, cfg=cfg, wire=w, error=ipchan.decode(cfg, w)[0])
        a = ipchan.random_api(cfg, rng)
        struct.pack_into('<I', a, 0, asz - 1)
        out.case('ip%d_set_badsize' % cfg, cfg=cfg, api=a, error=ipchan.encode(cfg, a)[0])
    for i in range(2):
        w = bytearray(rng.randrange(256) for _ in range(252))
        out.case('rec8211_get_%d' % i, wire=w, api=ipchan.decode8211(w)[1])
        a = bytearray(rng.randrange(256) for _ in range(492))
        ipchan._texts(ipchan.BLOCK_A, a, 4, rng)
        ipchan._texts(ipchan.BLOCK_B, a, 224, rng)
        out.case('rec8211_set_%d' % i, api=a, wire=ipchan.encode8211(a)[1])
    # The roads' adapters: 8612 <-> 10660 and 10660 <-> 50792.
    for i in range(2):
        o = bytearray(rng.randrange(256) for _ in range(8612))
        struct.pack_into('<I', o, 0, 8612)
        out.case('up4216_%d' % i, older=o, newer=ipchan.upgrade_up(o)[1])
        n = bytearray(rng.randrange(256) for _ in range(10660))
        struct.pack_into('<I', n, 0, 10660)
        out.case('down4216_%d' % i, newer=n, older=ipchan.upgrade_down(n)[1])
        login = bytearray(428)
        login[257] = rng.randrange(256)
        struct.pack_into('<H', login, 288, rng.randrange(65536))
        o = bytearray(rng.randrange(256) for _ in range(10660))
        struct.pack_into('<I', o, 0, 10660)
        out.case('up4221_%d' % i, older=o, b257=login[257], w288=struct.unpack_from('<H', login, 288)[0],
                 newer=ipchan.v40_up(o, login)[1])
        n = bytearray(rng.randrange(256) for _ in range(50792))
        struct.pack_into('<I', n, 0, 50792)
        for k in range(64):
            struct.pack_into('<I', n, 19028 + 496 * k, rng.choice((0, 0, 1, 2, 7)))
        out.case('down4221_%d' % i, newer=n, older=ipchan.v40_down(n)[1])
    o = bytearray(8612)
    struct.pack_into('<I', o, 0, 8611)
    out.case('up4216_badsize', older=o, error=ipchan.upgrade_up(o)[0])
    n = bytearray(50792)
    struct.pack_into('<I', n, 0, 50791)
    out.case('down4221_badsize', newer=n, error=ipchan.v40_down(n)[0])


def fixeda_cases(out, rng):
    """20615, 20616, 9118, 8017, 6303 and 3392: heads on both sides of their rules,
    callers' versions 0 and 1; the records a call leaves alone start as 0xA5 bytes."""
    fa = fixeda
    before = lambda n: bytes([0xA5]) * n  # noqa: E731

    def wire(n, length, v, high=0):
        w = bytearray(rng.randrange(256) for _ in range(n))
        struct.pack_into('>HBB', w, 0, length, v, high)
        return w

    def api(n, size=None):
        a = bytearray(rng.randrange(256) for _ in range(n))
        struct.pack_into('<I', a, 0, n if size is None else size)
        return a

    heads = {'v0': (0, 0, 0), 'v0_long': (1, 0, 0), 'v1_long': (1, 1, 0), 'v1_equal': (0, 1, 0),
             'v0_short': (-1, 0, 0), 'v2_high': (0, 2, 1)}
    for cfg in (20615, 20616):
        for name, (d, v, high) in heads.items():
            for r in (0, 1):
                w = wire(40, 40 + d, v, high)
                e, a = fa.get_full(cfg, w, r)
                out.case('full%d_get_%s_r%d' % (cfg, name, r), wire=w, cv=r, api=a, error=e)
        for r, size in ((0, 40), (1, 40), (0, 41)):
            a = api(40, size)
            e, w = fa.set_full(cfg, a, r)
            out.case('full%d_set_r%d_%d' % (cfg, r, size), api=a, cv=r, **(dict(error=e) if e else dict(wire=w)))
    for name, (d, v, high) in heads.items():
        for r in (0, 1):
            w = wire(40, 40 + d, v, high)
            e, a = fa.get9118(w, before(40), r)
            out.case('rec9118_get_%s_r%d' % (name, r), wire=w, cv=r, **(dict(error=e) if e else dict(api=a)))
            w = wire(404, 404 + d, v, high)
            e, a = fa.get8017(w, before(532), r)
            out.case('rec8017_get_%s_r%d' % (name, r), wire=w, cv=r, **(dict(error=e) if e else dict(api=a)))
    for r, size in ((0, 40), (1, 40), (0, 39)):
        a = api(40, size)
        e, w = fa.set9118(a, r)
        out.case('rec9118_set_r%d_%d' % (r, size), api=a, cv=r, **(dict(error=e) if e else dict(wire=w)))
    for r, size in ((0, 532), (1, 532), (0, 533)):
        a = api(532, size)
        for at, n in ((48, 96), (368, 64)):
            a[at:at + n] = bytes(rng.choice((0, 1, 1, 2, 3)) for _ in range(n))
        e, w = fa.set8017(a, r, before(404))
        out.case('rec8017_set_r%d_%d' % (r, size), api=a, cv=r, **(dict(error=e) if e else dict(wire=w)))
    for cfg in (6303, 3392):
        n = fa.SIZE[cfg]
        for name, (d, v, high) in (('equal', (0, 0, 0)), ('longer', (3, 1, 0)), ('short', (-1, 0, 0)),
                                   ('high', (7 - n, 0, 1))):
            w = wire(n, n + d, v, high)
            if cfg == 3392:
                for i in range(16):
                    w[4 + 336 * i] = rng.choice((0, 0, 1, 2))
                    w[4 + 336 * i + 200] = rng.choice((2, 2, 1))
            e, a = fa.get_at_least(cfg, w)
            out.case('least%d_get_%s' % (cfg, name), wire=w, **(dict(error=e) if e else dict(api=a)))
        w = wire(n - 1, n, 0)
        out.case('least%d_get_cut' % cfg, wire=w, error=fa.get_at_least(cfg, w)[0])
        for r, size in ((0, n), (1, n), (0, n + 1)):
            a = api(n, size)
            if cfg == 3392:
                for i in range(16):
                    a[4 + 336 * i] = rng.choice((0, 0, 1))
                    a[4 + 336 * i + 200] = rng.choice((2, 2, 0))
            e, w = fa.set_at_least(cfg, a, r)
            out.case('least%d_set_r%d_%d' % (cfg, r, size), api=a, cv=r, **(dict(error=e) if e else dict(wire=w)))


def listnew_cases(out, rng):
    """4263 both ways (counts at and above their capacities, the pairs counted but
    not carried, short replies, callers' versions) and the 16401 channel list."""
    lo = listold

    def wire4263(counts, v, hidden=0, extra=0, cut=0):
        w = bytearray(rng.randrange(256) for _ in range(560))
        for (at, _, _, _, _), c in zip(lo.LISTS4263, counts):
            struct.pack_into('>I', w, at, c)
        struct.pack_into('>I', w, 292, hidden)
        body = sum(4 * c * per for c, (_, _, _, _, per) in zip(counts, lo.LISTS4263))
        w += bytes(rng.randrange(256) for _ in range(min(body, 60000)))
        t = min(560 + body + 8 * hidden + extra, 255 * 65535)
        struct.pack_into('>HBB', w, 0, t % 65535, v, t // 65535)
        return w[:len(w) - cut]
    before = bytes([0xA5]) * 31920
    for name, w, r in (('plain', wire4263([3, 2, 1, 4, 0], 0), 0), ('empty', wire4263([0] * 5, 0), 0),
                       ('hidden', wire4263([2, 1, 1, 1, 1], 0, hidden=3), 0),
                       ('full', wire4263([4128, 512, 512, 512, 512], 0), 0),
                       ('v1', wire4263([5, 0, 2, 0, 1], 1, extra=9), 0),
                       ('v1_caller1', wire4263([5, 0, 2, 0, 1], 1, extra=9), 1),
                       ('v0_caller1', wire4263([1, 1, 1, 1, 1], 0), 1),
                       ('list1_4129', wire4263([4129, 0, 0, 0, 0], 0), 0),
                       ('list4_513', wire4263([0, 0, 0, 513, 0], 0), 0),
                       ('off', wire4263([3, 2, 1, 4, 0], 0, extra=1), 0),
                       ('v1_560', wire4263([0] * 5, 1), 0),
                       ('short', wire4263([3, 2, 1, 4, 0], 0, cut=4), 0),
                       ('huge', wire4263([0xFFFFFFFF, 0, 0, 0, 0], 0), 0)):
        e, a = lo.get4263(w, before, r)
        out.case('new4263_%s' % name, wire=w, cv=r, **(dict(error=e) if e else dict(api=a)))
    a = bytearray(rng.randrange(256) for _ in range(31920))
    struct.pack_into('<I', a, 0, 31920)
    for (_, _, at, cap, per), n in zip(lo.LISTS4263, (7, 3, 2, 0, 5)):
        vals = [rng.randrange(0, 1000) for _ in range(n * per)]
        struct.pack_into('<%di' % (cap * per), a, at, *(vals + [-1] * (cap * per - len(vals))))
    a_full = bytearray(a)
    struct.pack_into('<4128i', a_full, 52, *range(4128))
    for name, rec, wl, r in (('fits', a, 560 + 4 * 10 + 8 * 7, 0), ('roomy', a, 2000, 0),
                             ('short', a, 560 + 4 * 10 + 8 * 7 - 1, 0), ('caller1', a, 700, 1),
                             ('list1_full', a_full, 20000, 0)):
        e, w = lo.set4263(rec, r, wl)
        out.case('set4263_%s' % name, api=rec, cv=r, wirelen=wl, **(dict(error=e) if e else dict(wire=w)))
    # 16401 on a device with the per-item form: items of length 104 or of a non-zero version.
    def items_wire(n, have=None, bad=None):
        w = bytearray(struct.pack('>I', n))
        for k in range(n if have is None else have):
            item = bytearray(rng.randrange(256) for _ in range(104))
            struct.pack_into('>HB', item, 0, 104 if k % 3 else 200, 0 if k % 3 else 1)
            if k == bad:
                struct.pack_into('>HB', item, 0, 103, 0)
            w += item
        return w
    for name, w, cap in (('three', items_wire(3), 3 * 104), ('roomy', items_wire(5), 2000),
                         ('none', items_wire(0), 104), ('max', items_wire(300), 300 * 104),
                         ('n301', items_wire(301), 301 * 104), ('short', items_wire(4, have=3), 2000),
                         ('small_caller', items_wire(4), 3 * 104 + 103), ('bad_item', items_wire(4, bad=2), 2000)):
        e, a = lo.get16401(w, cap, True)
        out.case('list16401_%s' % name, wire=w, apicap=cap, **(dict(error=e) if e else dict(api=a)))
    whole = bytes(rng.randrange(256) for _ in range(26624))
    for name, n, cap in (('whole', 255, 26624), ('whole_n256', 256, 26624), ('whole_small', 3, 26623)):
        w = struct.pack('>I', n)
        e, a = lo.get16401(w, cap, False, whole)
        out.case('list16401_%s' % name, wire=w, apicap=cap, answer=whole, **(dict(error=e) if e else dict(api=a)))


V40_API_SIZE = 536584
V40_FIXED = 7816


def main():
    outdir = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 20261216
    os.makedirs(outdir, exist_ok=True)
    rng = random.Random(seed)
    for name, fn in (('base_network', network_cases), ('base_users', user_cases), ('base_v40', v40_cases), ('base_small', small_cases),
                     ('base_devparam', devparam_cases), ('base_classic', classic_cases),
                     ('base_later', later_cases), ('base_roads', road_cases),
                     ('base_listold', listold_cases), ('base_single', single_cases),
                     ('base_listquery', query_cases), ('base_ipchan', ipchan_cases),
                     ('base_fixeda', fixeda_cases), ('base_listnew', listnew_cases)):
        out = Out(os.path.join(outdir, name + '.vec'))
        fn(out, rng)
        out.close()


if __name__ == '__main__':
    main()
