#!/usr/bin/env python3
"""Writes the vectors of the decoder and matrix records from the flkmatrix
description.

usage: matrix_vectors.py OUTDIR [SEED]"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from flkmatrix import ability as B  # noqa: E402
from flkmatrix import composite as C  # noqa: E402
from flkmatrix import decoder as D  # noqa: E402
from flkmatrix import display as P  # noqa: E402
from flkmatrix import fields as F  # noqa: E402
from flkmatrix import objects as O  # noqa: E402
from flkmatrix import older as M  # noqa: E402
from flkmatrix import wall as L  # noqa: E402
from flkmatrix import subsystem as S  # noqa: E402
from flkmatrix import workstate as K  # noqa: E402
from flkmatrix import vcs as V  # noqa: E402
from flkmatrix import vcsver as X  # noqa: E402


class Out:
    def __init__(self, path):
        self.f = open(path, 'w')

    def case(self, name, **kv):
        self.f.write('case %s\n' % name)
        for k, v in kv.items():
            if v is None:
                continue   # the description refuses the record: the case has no result
            self.f.write('%s %s\n' % (k, bytes(v).hex() if isinstance(v, (bytes, bytearray)) else v))
        self.f.write('end\n')

    def close(self):
        self.f.close()


def decoder_cases(out, rng):
    for t, (name, ws, as_, head, fl) in sorted(D.RECORDS.items()):
        for i in range(6):
            w = D.random_wire(t, rng)
            e, a = D.decode(t, w)
            out.case('dec_get_%s_%d' % (name, i), type=t, wire=w, api=a)
            a = D.random_api(t, rng)
            e, w = D.encode(t, a)
            out.case('dec_set_%s_%d' % (name, i), type=t, api=a, wire=w)
        if head == 'none':
            continue
        w = bytearray(D.random_wire(t, rng))
        struct.pack_into('>I', w, 0, ws + 1)
        out.case('dec_badlen_%s' % name, type=t, wire=w, error=D.decode(t, w)[0])
        a = bytearray(D.random_api(t, rng))
        struct.pack_into('<I', a, 0, as_ - 1)
        out.case('dec_badsize_%s' % name, type=t, api=a, error=D.encode(t, a)[0])
    # The loop table's set type converts as its get type does.
    a = D.random_api(0x119002, rng)
    out.case('dec_set_loop_v41_settype', type=0x119003, api=a, wire=D.encode(0x119003, a)[1])
    # Every arm of the kinded records, both ways.
    for t in (4114, 4116, 0x119001, 0x119004):
        for kind in (1, 2, 3, 4, 5):
            w = D.random_wire(t, rng, kind)
            out.case('dec_get_%s_kind%d' % (D.RECORDS[t][0], kind), type=t, wire=w, api=D.decode(t, w)[1])
            a = D.random_api(t, rng, kind)
            out.case('dec_set_%s_kind%d' % (D.RECORDS[t][0], kind), type=t, api=a, wire=D.encode(t, a)[1])
    # The V41 channel mirror: byte 7 and word 0 give 7 in both; word 300 and byte 0 leave the byte 0.
    for word, byte, tag in ((0, 7, 'byte'), (300, 0, 'wide'), (9, 0, 'word')):
        w = bytearray(D.random_wire(0x119001, rng, 1))
        struct.pack_into('>I', w, 8 + 112, word)
        w[8 + 206] = byte
        out.case('dec_mirror_get_' + tag, type=0x119001, wire=w, api=D.decode(0x119001, w)[1])
        a = bytearray(D.random_api(0x119001, rng, 1))
        struct.pack_into('<I', a, 8 + 112, word)
        a[8 + 206] = byte
        out.case('dec_mirror_set_' + tag, type=0x119001, api=a, wire=D.encode(0x119001, a)[1])
    # The decode channel index: 1 on the wire is 0 in the API.
    w = bytearray(D.random_wire(4169, rng))
    struct.pack_into('>I', w, 4, 1)
    out.case('dec_get_chan_status_first', type=4169, wire=w, api=D.decode(4169, w)[1])
    # 192.168.1.10 in the decoder's own address word.
    a = bytearray(D.random_api(4160, rng))
    a[4:20] = F.text('192.168.1.10', 16)
    out.case('dec_set_dynamic_decode_addr', type=4160, api=a, wire=D.encode(4160, a)[1])


def tran_cases(out, rng):
    for form in ('old', 'v30'):
        ws, as_, fl = D.TRAN[form]
        for i in range(3):
            w = bytearray(rng.randrange(256) for _ in range(ws))
            out.case('tran_get_%s_%d' % (form, i), wire=w, api=D.tran_decode(form, w))
            a = bytearray(rng.randrange(256) for _ in range(as_))
            F.fix_api(fl, a, rng)
            out.case('tran_set_%s_%d' % (form, i), api=a, wire=D.tran_encode(form, a))
    for i in range(2):
        w = bytearray(rng.randrange(256) for _ in range(1288))
        out.case('tran_reply_%d' % i, wire=w, api=D.tran_v30_reply(w))
        v = bytearray(rng.randrange(256) for _ in range(14344))
        out.case('tran_copy_%d' % i, v30=v, old=D.tran_v30_copy(v))
    ws, as_, fl = D.CAMERA
    for i in range(4):
        w = bytearray(rng.randrange(256) for _ in range(ws))
        struct.pack_into('>I', w, 0, ws)
        a = bytearray(as_)
        struct.pack_into('<I', a, 0, as_)
        F.run(fl, w, a, True)
        out.case('camera_get_%d' % i, wire=w, api=a)
        a = bytearray(rng.randrange(256) for _ in range(as_))
        struct.pack_into('<I', a, 0, as_)
        F.fix_api(fl, a, rng)
        w = bytearray(ws)
        struct.pack_into('>I', w, 0, ws)
        F.run(fl, w, bytearray(a), False)
        out.case('camera_set_%d' % i, api=a, wire=w)
    for i in range(2):
        v = bytearray(rng.randrange(256) for _ in range(444))
        out.case('narrow_remote_play_%d' % i, v41=v, old=D.remote_play_narrow(v))


def rnd(rng, n):
    return bytearray(rng.randrange(256) for _ in range(n))


def display_cases(out, rng):
    # Every index, and every code of the table with two it lacks, in each kind.
    i2c = b''.join(struct.pack('<i', -1 if P.index_to_code(i) is None else P.index_to_code(i)) for i in range(256))
    codes = sorted(P.CODE_TO_INDEX) + [0x0501683D, 0xFFFFFFFF]
    c2i = bytearray()
    for code in codes:
        for kind in range(6):
            r = P.code_to_index(code, kind)
            c2i += struct.pack('<Iii', code, kind, -2 if r == 'keep' else (-1 if r is None else r))
    out.case('layout', i2c=i2c, c2i=c2i)
    for i in range(4):
        w = rnd(rng, 48)
        struct.pack_into('>I', w, 0, 48)
        w[47] = rng.choice([0, 1, 2, 5])
        out.case('d48_get_%d' % i, wire=w, api=P.d48_decode(w))
        a = rnd(rng, 48)
        struct.pack_into('<I', a, 0, 48)
        a[46] = rng.choice([0, 1, 2, 5])
        out.case('d48_set_%d' % i, api=a, wire=P.d48_encode(a))
        out.case('v40_up_%d' % i, inter=a, v40=P.v40_from_inter(a))
        v = rnd(rng, 312)
        v[31] = rng.choice([0, 0, 1, 7])
        out.case('v40_down_%d' % i, v40=v, inter=P.inter_from_v40(v))
    # Bytes 2 and 5 at 46 and 47: the switch is 5, nothing behind it travels.
    w = rnd(rng, 48)
    struct.pack_into('>I', w, 0, 48)
    w[46], w[47] = 2, 5
    out.case('d48_get_switch5', wire=w, api=P.d48_decode(w))
    a = bytearray(48)
    struct.pack_into('<I', a, 0, 47)
    out.case('d48_badsize', api=a, error=17)
    for i in range(4):
        w = rnd(rng, 212)
        struct.pack_into('>I', w, 0, 212)
        w[31] = rng.choice([0, 0, 3])
        out.case('v40ex_get_%d' % i, wire=w, api=P.v40ex_decode(w))
        v = rnd(rng, 312)
        v[31] = rng.choice([0, 0, 3])
        out.case('v40ex_set_%d' % i, api=v, wire=P.v40ex_encode(v))
    w = rnd(rng, 212)
    struct.pack_into('>I', w, 0, 211)
    out.case('v40ex_badlen', wire=w, error=6)
    for i in range(8):
        v = rnd(rng, 312)
        v[6] = rng.randrange(39)
        v[31] = rng.choice([0, 0, 1])
        struct.pack_into('<I', v, 8, rng.choice([0, 5, 36, 100, rng.randrange(1 << 32)]))
        out.case('v41_up_%d' % i, v40=v, v41=P.v41_from_v40(v))
        s41 = rnd(rng, 296)
        s41[55] = rng.choice([0, 0, 4])
        code = rng.choice(sorted(P.CODE_TO_INDEX))
        struct.pack_into('<I', s41, 8, code)
        kind = rng.randrange(6)
        r = P.v40_from_v41(s41, kind)
        if r is None:
            out.case('v41_down_fail_%d' % i, v41=s41, kind=kind)
        else:
            out.case('v41_down_%d' % i, v41=s41, kind=kind, v40=r)
    v = rnd(rng, 312)
    v[6], v[31] = 3, 0
    struct.pack_into('<I', v, 8, 100)
    out.case('v41_up_count100', v40=v, v41=P.v41_from_v40(v))
    v[6] = 39
    out.case('v41_up_fail', v40=v)
    for i in range(4):
        w = rnd(rng, 296)
        struct.pack_into('>I', w, 0, 296)
        w[55] = rng.choice([0, 0, 9])
        out.case('v41item_get_%d' % i, wire=w, api=P.v41item(w, True))
        a = rnd(rng, 296)
        a[55] = rng.choice([0, 0, 9])
        out.case('v41item_set_%d' % i, api=a, wire=P.v41item(a, False))
    w = rnd(rng, 296)
    struct.pack_into('>I', w, 0, 295)
    out.case('v41item_badlen', wire=w, error=6)


def scene_cases(out, rng):
    for i in range(3):
        w = rnd(rng, 56)
        struct.pack_into('>I', w, 0, 56)
        a = bytearray(80)
        struct.pack_into('<I', a, 0, 80)
        F.run(P.HEAD, w, a, True)
        out.case('head_get_%d' % i, wire=w, api=a[:56])
        a = rnd(rng, 56)
        struct.pack_into('<I', a, 0, 80)
        w = bytearray(56)
        struct.pack_into('>I', w, 0, 56)
        F.run(P.HEAD, w, bytearray(a), False)
        out.case('head_set_%d' % i, api=a, wire=w)
    w = rnd(rng, 56)
    struct.pack_into('>I', w, 0, 57)
    out.case('head_badlen', wire=w, error=6)
    for i in range(3):
        w = rnd(rng, 2516)
        for k in range(32):
            struct.pack_into('>I', w, 4 + 40 * k, 40 if rng.random() < 0.9 else 41)
        struct.pack_into('>I', w, 1284, 1232 if i != 2 else 7)
        out.case('wall_get_%d' % i, wire=w, api=P.wall(w, True))
        a = rnd(rng, 2516)
        for k in range(32):
            struct.pack_into('<I', a, 4 + 40 * k, 40 if rng.random() < 0.9 else 39)
        struct.pack_into('<I', a, 1284, 1232)
        out.case('wall_set_%d' % i, api=a, wire=P.wall(a, False))
    for kind in (0, 1, 2, 3, 1, 2):
        w = rnd(rng, 2000)
        w[0] = kind
        F.fix_wire(P.WIN_ARMS.get(kind, []), w, rng)
        out.case('win_get_k%d_%d' % (kind, rng.randrange(1000)), wire=w, api=P.win(w, True))
        a = rnd(rng, 5840)
        a[0] = kind
        F.fix_api(P.WIN_ARMS.get(kind, []), a, rng)
        out.case('win_set_k%d_%d' % (kind, rng.randrange(1000)), api=a, wire=P.win(a, False))
    for i in range(3):
        w = rnd(rng, 140)
        out.case('tail_get_%d' % i, wire=w, api=P.tail(w, True))
        a = rnd(rng, 140)
        out.case('tail_set_%d' % i, api=a, wire=P.tail(a, False))


def ability_cases(out, rng):
    def kinds(r, count):
        for i in range(count):
            r[24 + 208 * i] = rng.choice([0, 1, 3, 4, 6, 9, 2])
    for i in range(3):
        r = rnd(rng, 196)
        out.case('ab512_%d' % i, reply=r, api=B.decoder512(r))
        r = rnd(rng, 552)
        for e in range(6):
            r[8 + 80 * e + 5:8 + 80 * e + 16] = bytes(rng.choice([0, 0x11, 0xFF, rng.randrange(256)]) for _ in range(11))
        a = B.decoder544(r)
        out.case('ab544_%d' % i, reply=r, api=a, widened=B.decoder624(a))
        r = rnd(rng, 1184)
        struct.pack_into('>I', r, 0, 1184)
        out.case('ab608_%d' % i, reply=r, api=B.decoder608(r)[1])
        r = rnd(rng, 46)
        out.case('ab529_%d' % i, reply=r, api=B.matrix529(r))
        r = rnd(rng, 17304)
        kinds(r, 80)
        out.case('ab528_%d' % i, reply=r, api=B.matrix528(r))
        r = rnd(rng, 868)
        struct.pack_into('>I', r, 0, 868)
        out.case('ab576_%d' % i, reply=r, api=B.matrix576(r)[1])
        r = rnd(rng, 25144)
        kinds(r, 120)
        out.case('ab560v41_%d' % i, reply=r, api=B.platform_v41(r))
        r = rnd(rng, 16667)
        kinds(r, 80)
        out.case('ab560old_%d' % i, reply=r, api=B.platform_old(r))
    # The word 0x80000001 at 124 sets flags 0 and 31 only.
    r = rnd(rng, 196)
    struct.pack_into('>I', r, 124, 0x80000001)
    out.case('ab512_mask', reply=r, api=B.decoder512(r))
    # Older 608: 276-byte records with small counts and mode flags, one with counts past the record.
    for i in range(4):
        r = rnd(rng, 196)
        for k in range(64):
            r[124 + k] = 0
        a = bytearray(B.decoder512(r))
        for k in range(39):
            a[124 + k] = 1 if rng.random() < 0.3 else 0
        a[124] = 1
        a[6], a[7], a[109], a[110] = rng.randrange(4), rng.randrange(4), rng.randrange(4), rng.randrange(4)
        for at in (8, 104, 188, 220):
            a[at:at + 5] = b'out%d\0' % (at % 10)
        out.case('ab608old_%d' % i, src=a, api=B.decoder608_old(a))
    a = bytearray(rnd(rng, 276))
    a[124:188] = bytes(64)
    a[6], a[7], a[109], a[110] = 200, 3, 200, 200
    out.case('ab608old_counts', src=a, api=B.decoder608_old(a))
    a[124 + 45] = 1
    out.case('ab608old_nocode', src=a)
    for tag, word in (('608', 1180), ('576', 867)):
        n = 1184 if tag == '608' else 868
        r = rnd(rng, n)
        struct.pack_into('>I', r, 0, word)
        out.case('ab%s_badlen' % tag, reply=r, error=6)


def object_cases(out, rng):
    for name, (ws, as_, head, fl, err) in sorted(O.RECORDS.items()):
        kinds = (0, 1, 2, 3) if name == 'matrix' else (None,) * 4
        for i, kind in enumerate(kinds):
            w = O.random_wire(name, rng, kind)
            out.case('obj_get_%s_%d' % (name, i), rec=name, wire=w, api=O.decode(name, w)[1])
            a = O.random_api(name, rng, kind)
            out.case('obj_set_%s_%d' % (name, i), rec=name, api=a, wire=O.encode(name, a)[1])
        if head == 'none':
            continue
        w = bytearray(O.random_wire(name, rng))
        struct.pack_into('>I', w, 0, ws - 4)
        out.case('obj_badlen_%s' % name, rec=name, wire=w, error=O.decode(name, w)[0])
        if head == 'len32':
            a = bytearray(O.random_api(name, rng))
            struct.pack_into('<I', a, 0, as_ + 4)
            out.case('obj_badsize_%s' % name, rec=name, api=a, error=O.encode(name, a)[0])
    # A user's name reaches the caller plain and the device scrambled.
    a = bytearray(O.random_api('user', rng))
    a[4:36] = F.text('operator', 32)
    a[36:52] = F.text('pass1234', 16)
    out.case('obj_user_plain', rec='user', api=a, wire=O.encode('user', a)[1])


def composite_cases(out, rng):
    texts = ['192.168.1.10', '1.2.3', '0x7f.1', '', 'fe80::1', '2001:db8::42', 'cam.example', '255.255.255.255',
             '1.2.3.256']
    for kind in (0, 4, 6, 3):
        for i, t in enumerate(texts if kind == 0 else texts[:2]):
            w = rnd(rng, C.WIDE)
            struct.pack_into('<I', w, 0, C.WIDE)
            w[4] = kind
            w[60:124] = F.text(t, 64)
            out.case('comp_narrow_%d_%d' % (kind, i), wide=w, narrow=C.narrow(w)[1])
            n = rnd(rng, C.NARROW)
            struct.pack_into('<I', n, 0, C.NARROW)
            n[4] = kind
            if kind == 0:
                at, ln = C.slot(F.text(t, 64))
                n[60:204] = bytes(144)
                n[at:at + ln] = F.text(t, ln)
            out.case('comp_widen_%d_%d' % (kind, i), narrow=n, wide=C.widen(n)[1])
    w = rnd(rng, C.WIDE)
    struct.pack_into('<I', w, 0, C.WIDE - 1)
    out.case('comp_bad_wide', wide=w, error=C.narrow(w)[0])
    n = rnd(rng, C.NARROW)
    struct.pack_into('<I', n, 0, C.NARROW + 1)
    out.case('comp_bad_narrow', narrow=n, error=C.widen(n)[0])


def older_cases(out, rng):
    def rand_wire(n, head, fl):
        w = rnd(rng, n)
        struct.pack_into('>I', w, 0, head)
        F.fix_wire(fl, w, rng)
        return w

    def rand_api(n, head, fl):
        a = rnd(rng, n)
        struct.pack_into('<I', a, 0, head)
        F.fix_api(fl, a, rng)
        return a
    for cid, (ws, as_, fl, ge, se) in sorted(M.PLAIN.items()):
        if cid in (1713, 1716):
            continue
        for i in range(3):
            w = rand_wire(ws, ws, fl)
            out.case('old_get_%d_%d' % (cid, i), cid=cid, wire=w, api=M.decode(cid, w)[1])
            a = rand_api(as_, as_, fl)
            out.case('old_set_%d_%d' % (cid, i), cid=cid, api=a, wire=M.encode(cid, a)[1])
        w = rand_wire(ws, ws + 1, fl)
        out.case('old_badlen_%d' % cid, cid=cid, wire=w, error=M.decode(cid, w)[0])
        a = rand_api(as_, as_ + 1, fl)
        out.case('old_badsize_%d' % cid, cid=cid, api=a, error=M.encode(cid, a)[0])
    # 406: wire bit 3 of byte 20 is API byte 23.
    w = rand_wire(924, 924, [])
    w[20:32] = bytes(12)
    w[20] = 0x08
    out.case('old_get_406_bit3', cid=406, wire=w, api=M.decode(406, w)[1])
    for cid, size in ((1713, 332), (1716, 80)):
        fl = M.PLAIN[cid][2]
        for count in (1, 3):
            w = b''.join(rand_wire(size, size, fl) for _ in range(count))
            out.case('list_get_%d_%d' % (cid, count), cid=cid, count=count, wire=w, api=M.list_decode(cid, count, w)[1])
            a = b''.join(rand_api(size, size, fl) for _ in range(count))
            out.case('list_set_%d_%d' % (cid, count), cid=cid, count=count, api=a, wire=M.list_encode(cid, count, a)[1])
        w = rand_wire(size, size, fl) + rand_wire(size, size + 4, fl)
        out.case('list_bad_%d' % cid, cid=cid, count=2, wire=w, error=6)
    for i in range(3):
        w = rnd(rng, 1308)
        struct.pack_into('>I', w, 0, 1308)
        for k in range(32):
            struct.pack_into('>I', w, 4 + 40 * k, 40 if (k + i) % 7 else 41)
        out.case('old_get_502_%d' % i, cid=502, wire=w, api=M.cfg502(w)[1])
    for i in range(3):
        w = rnd(rng, 1052)
        struct.pack_into('>I', w, 0, 1052)
        struct.pack_into('>I', w, 4, 492)
        struct.pack_into('>I', w, 496, 492)
        F.fix_wire(M.F405, w, rng)
        out.case('old_get_405_%d' % i, cid=405, wire=w, api=M.cfg405_decode(w)[1])
        a = rand_api(3980, 3980, M.F405)
        struct.pack_into('<I', a, 4, rng.randrange(1 << 32))   # the nested size words are not the caller's concern
        out.case('old_set_405_%d' % i, cid=405, api=a, wire=M.cfg405_encode(a)[1])
    for i in range(3):
        w = rand_wire(132, 132, M.F1151)
        t = rnd(rng, 252)
        out.case('f1151_get_%d' % i, wire=w, before=t, after=M.cfg1151(w, t, True)[1])
        a = rand_api(252, 252, M.F1151)
        t = rnd(rng, 132)
        out.case('f1151_set_%d' % i, api=a, before=t, after=M.cfg1151(a, t, False)[1])
    for cid, (size, fl) in sorted(M.VERSIONED.items()):
        for ver, ln, high, rv in ((0, size, 0, 0), (1, size + 8, 0, 0), (2, size, 0, 1), (0, size + 1, 0, 0),
                                  (1, size - 1, 0, 0), (1, 200, 1, 0)):
            w = rnd(rng, size + 8)
            w[0:4] = struct.pack('>HBB', ln, ver, high)
            e, a = M.versioned_decode(cid, w, rv)
            out.case('ver_get_%d_v%d_l%d_rv%d' % (cid, ver, ln, rv), cid=cid, rv=rv, wire=w, error=e, api=a)
        for rv in (0, 0, 2):
            a = rnd(rng, size)
            struct.pack_into('<I', a, 0, size)
            e, w = M.versioned_encode(cid, a, rv)
            out.case('ver_set_%d_%d' % (cid, rng.randrange(10 ** 6)), cid=cid, rv=rv, api=a, error=e, wire=w)


def wall_cases(out, rng):
    def entry_wire(name, bad=False):
        ws, as_, fl, sized = L.ENTRIES[name]
        w = rnd(rng, ws)
        if sized:
            struct.pack_into('>I', w, 0, ws + (4 if bad else 0))
        w[36 % ws] = rng.choice([0, 1, 5]) if name.startswith('scene') else w[36 % ws]
        return w

    def entry_api(name, bad=False):
        ws, as_, fl, sized = L.ENTRIES[name]
        a = rnd(rng, as_)
        if sized:
            struct.pack_into('<I', a, 0, as_ + (4 if bad else 0))
        if name.startswith('scene'):
            a[36] = rng.choice([0, 1, 5])
        return a
    for name in sorted(L.ENTRIES):
        for n, asked in ((1, 0), (3, 0), (2, 4)):
            # A wall reply starts with its count, an extended one with a word not read, an output
            # reply with its entries; the others follow the all-items flag.
            lead = {'wall': 4, 'wallex': 4, 'output': 0}.get(name, asked)
            w = bytes(rnd(rng, lead)) + b''.join(entry_wire(name) for _ in range(n))
            if name == 'wall':
                w = struct.pack('>I', n) + w[4:]
            out.case('wall_get_%s_%d_%d' % (name, n, lead), rec=name, count=n, lead=lead, wire=w,
                     api=L.entries(name, w, n, lead, True)[1])
            a = b''.join(entry_api(name) for _ in range(n))
            lead = asked if name.startswith('scene') else 0
            out.case('wall_set_%s_%d_%d' % (name, n, lead), rec=name, count=n, lead=lead, api=a,
                     wire=L.entries(name, a, n, 0, False)[1])
        if L.ENTRIES[name][3]:
            w = struct.pack('>I', 2) + entry_wire(name) + entry_wire(name, True)
            out.case('wall_bad_%s' % name, rec=name, count=2, wire=w)
            a = entry_api(name) + entry_api(name, True)
            out.case('wall_badset_%s' % name, rec=name, count=2, api=a)
    w = struct.pack('>I', 3) + b''.join(entry_wire('wall') for _ in range(2))
    out.case('wall_countword', rec='wall', count=2, wire=w)
    for n, lead in ((1, 0), (2, 4)):
        w = bytearray(rnd(rng, lead))
        for _ in range(n):
            e = rnd(rng, 524)
            struct.pack_into('>II', e, 0, 524, 72)
            F.fix_wire(L.TRANS, e, rng)
            w += e
        out.case('trans_get_%d_%d' % (n, lead), count=n, lead=lead, wire=w, api=L.trans(w, n, lead)[1])
    for cid, (size, head, fl) in sorted(L.FIXED.items()):
        for i in range(3):
            w = rnd(rng, size)
            if head == 'len32':
                struct.pack_into('>I', w, 0, size)
            else:
                struct.pack_into('>HBB', w, 0, size, 0, 0)
            if cid == 3259:
                w[4] = i % 2
            out.case('fixed_get_%d_%d' % (cid, i), cid=cid, wire=w, api=L.fixed_decode(cid, w)[1])
            a = rnd(rng, size)
            struct.pack_into('<I', a, 0, size)
            if cid == 3259:
                a[4] = i % 2
            out.case('fixed_set_%d_%d' % (cid, i), cid=cid, api=a, wire=L.fixed_encode(cid, a)[1])
        w = rnd(rng, size)
        struct.pack_into('>I' if head == 'len32' else '>HBB', w, 0, *((size + 1,) if head == 'len32' else (size + 1, 0, 0)))
        out.case('fixed_badlen_%d' % cid, cid=cid, wire=w, error=L.fixed_decode(cid, w)[0])


def subsystem_cases(out, rng):
    for form in ('v40', 'v40ex'):
        ws, as_, n, we, ae = S.FORMS[form]
        fl = S.fields(form)
        for i in range(2):
            w = rnd(rng, ws)
            struct.pack_into('>I', w, 0, ws)
            for k in range(n):
                for b in range(4):
                    if form == 'v40ex' and rng.random() < 0.3:
                        w[4 + we * k + 312 + b] = 0
            out.case('sub_get_%s_%d' % (form, i), form=form, wire=w, api=S.decode(form, w)[1])
            a = rnd(rng, as_)
            struct.pack_into('<I', a, 0, as_)
            F.fix_api(fl, a, rng)
            out.case('sub_set_%s_%d' % (form, i), form=form, api=a, wire=S.encode(form, a)[1])
        w = rnd(rng, ws)
        struct.pack_into('>I', w, 0, ws + 1)
        out.case('sub_badlen_%s' % form, form=form, wire=w, error=6)
    # V40Ex bytes 0, 3, 0, 0 at 312 read as 255, 3, 255, 255.
    w = rnd(rng, 44652)
    struct.pack_into('>I', w, 0, 44652)
    w[4 + 312:4 + 316] = bytes([0, 3, 0, 0])
    out.case('sub_get_v40ex_marks', form='v40ex', wire=w, api=S.decode('v40ex', w)[1])
    for i in range(2):
        v = rnd(rng, 53772)
        for k in range(80):
            if rng.random() < 0.3:
                v[4 + 672 * k] = 0
        before = rnd(rng, 87852)
        out.case('adapt_up_%d' % i, v40=v, before=before, after=S.adapt_up(v, before))
        e = rnd(rng, 87852)
        before = rnd(rng, 53772)
        out.case('adapt_down_%d' % i, ex=e, before=before, after=S.adapt_down(e, before))
    for i in range(2):
        w = rnd(rng, 3492)
        struct.pack_into('>I', w, 0, 3492)
        out.case('status_get_%d' % i, wire=w, api=S.status_v41(w)[1])
    for cid, (ws, as_, fl) in S.CFG.items():
        for i in range(2):
            w = rnd(rng, ws)
            struct.pack_into('>I', w, 0, ws)
            a = bytearray(as_)
            struct.pack_into('<I', a, 0, as_)
            F.run(fl, w, a, True)
            out.case('cfg_get_%d_%d' % (cid, i), cid=cid, wire=w, api=a)
            a = rnd(rng, as_)
            struct.pack_into('<I', a, 0, as_)
            w = bytearray(ws)
            struct.pack_into('>I', w, 0, ws)
            F.run(fl, w, bytearray(a), False)
            out.case('cfg_set_%d_%d' % (cid, i), cid=cid, api=a, wire=w)


def workstate_cases(out, rng):
    for i in range(2):
        w = rnd(rng, 700)
        out.case('ws700_%d' % i, wire=w, api=K.short(w, 8))
        w = rnd(rng, 796)
        out.case('ws796_%d' % i, wire=w, api=K.short(w, 16))
        w = rnd(rng, 11704)
        for c in range(64):
            for k in range(6):
                at = 400 + 172 * c + 12 + 24 * k + 4
                w[at:at + 16] = F.random_v6(rng)
        out.case('wsv30_%d' % i, wire=w, api=K.v30(w))
        s_ = rnd(rng, 796)
        out.case('wsv30ex_%d' % i, short=s_, api=K.v30_from_short(s_))
        w = rnd(rng, 1000)
        struct.pack_into('>I', w, 0, 1000)
        for c in range(16):
            at = 8 + 52 * c + 8
            w[at:at + 16] = F.random_v6(rng)
        out.case('wsvca_%d' % i, wire=w, api=K.vca(w)[1])
    # A link address 0A 01 A8 C0 prints as 192.168.1.10; flag bits 2 to 7 are ignored.
    w = bytearray(11704)
    w[412:416] = bytes([0x0A, 0x01, 0xA8, 0xC0])
    w[11668] = 0xFE
    out.case('wsv30_known', wire=w, api=K.v30(w))


def vcs_cases(out, rng):
    for name, (ws, as_, fl, src) in sorted(V.RECORDS.items()):
        allf = V.all_fields(name)
        for i in range(4):
            w = rnd(rng, ws)
            struct.pack_into('>I', w, 0, ws)
            F.fix_wire(allf, w, rng)
            if src:
                struct.pack_into('>I', w, src[0], 252 if name != 'net' or i % 2 else rng.randrange(1 << 32))
            if name == 'plan':
                w[5] = i % 4
            out.case('vcs_get_%s_%d' % (name, i), rec=name, wire=w, api=V.decode(name, w)[1])
            a = rnd(rng, as_)
            struct.pack_into('<I', a, 0, as_)
            F.fix_api(allf, a, rng)
            if src:
                struct.pack_into('<I', a, src[1], 492 if name != 'net' or i % 2 else rng.randrange(1 << 32))
            if name == 'plan':
                a[5] = i % 4
            out.case('vcs_set_%s_%d' % (name, i), rec=name, api=a, wire=V.encode(name, a)[1])
    # 192.168.1.10 in an input signal's source: network order inside the record.
    a = bytearray(rnd(rng, 584))
    struct.pack_into('<I', a, 0, 584)
    struct.pack_into('<I', a, 48, 492)
    F.fix_api(V.all_fields('input'), a, rng)
    a[56:72] = F.text('192.168.1.10', 16)
    out.case('vcs_set_input_addr', rec='input', api=a, wire=V.encode('input', a)[1])
    for i, kind in enumerate((0, 4, 5, 7)):
        w = rnd(rng, 1780)
        struct.pack_into('>I', w, 0, 1780)
        F.fix_wire(V.DEV, w, rng)
        w[14] = kind
        if kind == 5:
            F.fix_wire(F.shift(V.all_fields('net'), 320, 1040), w, rng)
            struct.pack_into('>I', w, 320, 352)
        else:
            for k in range(16):
                struct.pack_into('>I', w, 320 + 88 * k, 88)
        out.case('vcs_dev_%d' % kind, wire=w, api=V.dev_info(w)[1])
    for i in range(3):
        w = rnd(rng, 80)
        out.case('vcs_status_%d' % i, wire=w, api=V.screen_status(w))
        a = rnd(rng, 80)
        struct.pack_into('<I', a, 0, 80)
        struct.pack_into('<I', a, 4, rng.choice([1, 3, 4, 5]))
        out.case('vcs_ctrl_%d' % i, api=a, wire=V.screen_ctrl(a)[1])


def vcs_screen_cases(out, rng):
    def win_wire(w, at, good=True):
        struct.pack_into('>I', w, at, 9912 if good else 9911)
        for k in range(224):
            struct.pack_into('>I', w, at + 40 + 44 * k, rng.randrange(1 << 32))   # heads of no meaning
    for i in range(2):
        w = rnd(rng, 9912)
        win_wire(w, 0)
        w[8 + rng.randrange(32)] = 0
        out.case('scr_get_%d' % i, wire=w, api=V.screen(w, True)[1])
        a = rnd(rng, 9912)
        struct.pack_into('<I', a, 0, 9912)
        out.case('scr_set_%d' % i, api=a, wire=V.screen(a, False)[1])
    w = rnd(rng, 158600)
    struct.pack_into('>I', w, 0, 158600)
    for k in range(16):
        win_wire(w, 4 + 9912 * k, k != 2)
    for ver in (0x04012E04, 0x04012E05):
        e, a = V.screens(w, ver)
        out.case('scr1605_%x' % ver, version=ver, wire=w, error=e, api=a)
    for cid, (ws, as_, fl) in sorted(V.SINGLE.items()):
        kinds = (0, 1, 2, 3) if cid in V.KINDS else (None,) * 3
        for i, kind in enumerate(kinds):
            allf = single = V.single_fields(cid, kind if kind is not None else 0)
            w = rnd(rng, ws)
            struct.pack_into('>I', w, 0, ws)
            if kind is not None:
                w[V.KINDS[cid][0]] = kind
            F.fix_wire(allf, w, rng)
            out.case('one_get_%d_%d' % (cid, i), cid=cid, wire=w, api=V.single_decode(cid, w)[1])
            a = rnd(rng, as_)
            struct.pack_into('<I', a, 0, as_)
            if kind is not None:
                a[V.KINDS[cid][0]] = kind
            F.fix_api(allf, a, rng)
            out.case('one_set_%d_%d' % (cid, i), cid=cid, api=a, wire=V.single_encode(cid, a)[1])


def vcsver_cases(out, rng):
    def ver_wire(rid, ver=0, extra=0):
        ws, as_, fl = X.VER[rid]
        w = bytearray(rnd(rng, ws + extra))
        F.fix_wire(fl, w, rng)
        X.put_head(w, ws + extra, ver)
        return w

    def ver_api(rid):
        ws, as_, fl = X.VER[rid]
        a = bytearray(rnd(rng, as_))
        F.fix_api(fl, a, rng)
        struct.pack_into('<I', a, 0, as_)
        return a

    for rid in sorted(X.VER):
        for i in range(3):
            w = ver_wire(rid)
            out.case('ver_get_%d_%d' % (rid, i), rid=rid, wire=w, api=X.decode(rid, w)[1])
            a = ver_api(rid)
            out.case('ver_set_%d_%d' % (rid, i), rid=rid, api=a, wire=X.encode(rid, a)[1])
        # A later version appends fields that are not read.
        w = ver_wire(rid, 2, 12)
        out.case('ver_get_%d_later' % rid, rid=rid, wire=w, api=X.decode(rid, w)[1])
        ws = X.VER[rid][0]
        for name, total, ver in (('short', ws - 1, 0), ('long0', ws + 1, 0), ('shortlater', ws - 1, 1)):
            w = ver_wire(rid, ver, max(0, total - ws))
            X.put_head(w, total, ver)
            out.case('ver_bad_%d_%s' % (rid, name), rid=rid, wire=w, error=X.decode(rid, w)[0])
        a = ver_api(rid)
        struct.pack_into('<I', a, 0, X.VER[rid][1] - 1)
        out.case('ver_bad_%d_size' % rid, rid=rid, api=a, error=X.encode(rid, a)[0])
    # 1780: a 16-bit length of 200 with the high byte 1 is 65735, at least 696.
    w = ver_wire(1780)
    X.put_head(w, 0, 0)
    w[0:4] = bytes([0, 200, 0, 1])
    out.case('ver_1780_high', rid=1780, wire=w, api=X.decode(1780, w)[1])
    a = ver_api(1780)
    for k, t in enumerate(('192.168.1.10', '256.1.1.1', '1.2.3', '-1.2.3.4')):
        a[8 + 740 * k:8 + 740 * k + 16] = F.text(t, 16)
    out.case('ver_1780_addr', rid=1780, api=a, wire=X.encode(1780, a)[1])

    def item(rid, ident=None, ver=0, extra=0):
        size, fl = X.LIST[rid]
        b = bytearray(rnd(rng, size + extra))
        X.put_head(b, size + extra, ver)
        if ident is not None:
            struct.pack_into('>I', b, 8, ident)
        return bytes(b)

    for rid in sorted(X.LIST):
        size = X.LIST[rid][0]
        for n in (0, 1, 3):
            r = rnd(rng, 4) + b''.join(item(rid) for _ in range(n)) + rnd(rng, 4 * n)
            e, a, cnt, st = X.decode_list(rid, r, n)
            out.case('list_get_%d_%d' % (rid, n), rid=rid, n=n, reply=r, api=a, count=cnt, status=st)
            a = b''.join(struct.pack('<I', size) + rnd(rng, size - 4) for _ in range(n))
            out.case('list_set_%d_%d' % (rid, n), rid=rid, n=n, api=a, wire=X.encode_list(rid, a, n)[1])
        # A first item of a later version: each item is stepped by its own length.
        r = rnd(rng, 4) + item(rid, None, 1, 8) + item(rid, None, 2, 20) + item(rid, None, 0, 0)
        e, a, cnt, st = X.decode_list(rid, r, 3)
        out.case('list_own_%d' % rid, rid=rid, n=3, reply=r, api=a, count=cnt, status=st)
        r = rnd(rng, 4) + item(rid) + item(rid, None, 0, -1) + rnd(rng, size)
        out.case('list_bad_%d_short' % rid, rid=rid, n=2, reply=r, error=X.decode_list(rid, r, 2)[0])
        a = struct.pack('<I', size) + rnd(rng, size - 4) + struct.pack('<I', size + 1) + rnd(rng, size - 4)
        out.case('list_bad_%d_size' % rid, rid=rid, n=2, api=a, error=X.encode_list(rid, a, 2)[0])
    # 1734 for every item with the condition 7: only the items of ID 7, packed.
    ids = [3, 7, 9, 7, 7, 1]
    r = struct.pack('>I', len(ids)) + b''.join(item(1733, i) for i in ids)
    e, a, cnt, st = X.decode_list(1733, r, len(ids), 7)
    out.case('list_filter_1733', rid=1733, n=len(ids), want=7, reply=r, api=a, count=cnt, status=st)

    for n in (0, 1, 3):
        a = b''.join(struct.pack('<I', 32) + rnd(rng, 28) for _ in range(max(n, 1)))
        out.case('cond_%d' % n, n=n, api=a, wire=X.cond(a, n)[1])
        out.case('cond2_%d' % n, n=n, api=a, wire=X.cond2(a, n)[1])
    a = struct.pack('<I', 32) + rnd(rng, 28) + struct.pack('<I', 31) + rnd(rng, 28)
    out.case('cond_bad', n=2, api=a, error=X.cond(a, 2)[0])
    out.case('cond2_bad', n=2, api=a, error=X.cond2(a, 2)[0])
    a = struct.pack('<I', 32) + rnd(rng, 28)
    out.case('cond_level', n=1, level=2, api=a, wire=X.cond(a, 1, 2)[1])

    for i in range(2):
        w = bytearray(rnd(rng, X.USER_WIRE))
        F.fix_wire(X.USER, w, rng)
        struct.pack_into('>I', w, 0, X.USER_WIRE)
        out.case('user_get_%d' % i, wire=w, api=X.decode_user(w)[1])
        a = bytearray(rnd(rng, X.USER_API))
        F.fix_api(X.USER, a, rng)
        struct.pack_into('<I', a, 0, X.USER_API)
        out.case('user_set_%d' % i, api=a, wire=X.encode_user(a)[1])


def main():
    outdir = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 9301
    os.makedirs(outdir, exist_ok=True)
    rng = random.Random(seed)
    out = Out(os.path.join(outdir, 'matrix_decoder.vec'))
    decoder_cases(out, rng)
    tran_cases(out, rng)
    out.close()
    out = Out(os.path.join(outdir, 'matrix_display.vec'))
    display_cases(out, rng)
    scene_cases(out, rng)
    out.close()
    out = Out(os.path.join(outdir, 'matrix_ability.vec'))
    ability_cases(out, rng)
    out.close()
    out = Out(os.path.join(outdir, 'matrix_objects.vec'))
    object_cases(out, rng)
    composite_cases(out, rng)
    out.close()
    out = Out(os.path.join(outdir, 'matrix_older.vec'))
    older_cases(out, rng)
    out.close()
    out = Out(os.path.join(outdir, 'matrix_wall.vec'))
    wall_cases(out, rng)
    out.close()
    out = Out(os.path.join(outdir, 'matrix_subsystem.vec'))
    subsystem_cases(out, rng)
    out.close()
    out = Out(os.path.join(outdir, 'matrix_workstate.vec'))
    workstate_cases(out, rng)
    out.close()
    out = Out(os.path.join(outdir, 'matrix_vcs.vec'))
    vcs_cases(out, rng)
    vcs_screen_cases(out, rng)
    for i in range(3):
        r = rnd(rng, 559)
        out.case('vcsab1536_%d' % i, reply=r, api=V.ability1536(r))
        r = rnd(rng, 432)
        out.case('vcsab1552_%d' % i, reply=r, api=V.ability1552(r))
    vcsver_cases(out, rng)
    out.close()


if __name__ == '__main__':
    main()
