#!/usr/bin/env python3
"""Writes the configuration conversion vectors: random records of each kind in
both forms, made by the independent record descriptions in flkrecords.

usage: make_config_vectors.py OUTDIR [SEED]

Each file holds cases of the form
    case NAME
    KEY HEX
    ...
    end
"""

import ipaddress
import os
import random
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from flkrecords import picture, extended, lists  # noqa: E402
from flkcross import compression as cross_compression  # noqa: E402
from vca_vectors import vca_cases  # noqa: E402
from flkrecords.fields import (put_le16, put_le32, float_to_net_short, float_to_net_long,  # noqa: E402
                               float_to_net_long_round, f32)


class Out:
    def __init__(self, path):
        self.f = open(path, 'w')

    def case(self, name, **kv):
        self.f.write('case %s\n' % name)
        for k, v in kv.items():
            if isinstance(v, (bytes, bytearray)):
                self.f.write('%s %s\n' % (k, bytes(v).hex()))
            else:
                self.f.write('%s %s\n' % (k, v))
        self.f.write('end\n')

    def close(self):
        self.f.close()


def picture_cases(out, rng):
    for i in range(6):
        w = picture.pic_random_wire(rng)
        out.case('pic_get_%d' % i, wire=w, api=picture.pic_decode(w))
    for i in range(6):
        a = picture.pic_random_api(rng)
        w, after = picture.pic_encode(a)
        out.case('pic_set_%d' % i, api=a, wire=w, api_after=after)
    # Rectangles at the edges of the picture (704 x 576) in one record.
    a = picture.pic_random_api(rng)
    for off, (x, y, wd, ht) in ((7308, (700, 10, 10, 5)), (7644, (800, 570, 30, 10)), (7652, (0, 0, 704, 576))):
        for k, v in enumerate((x, y, wd, ht)):
            put_le16(a, off + 2 * k, v)
    w, after = picture.pic_encode(a)
    out.case('pic_set_bounds', api=a, wire=w, api_after=after)


def compression_cases(out, rng):
    for i in range(8):
        w = picture.comp_random_wire(rng)
        out.case('comp_get_%d' % i, wire=w, api=picture.comp_decode(w))
    for i in range(8):
        a = picture.comp_random_api(rng)
        w, after = picture.comp_encode(a)
        out.case('comp_set_%d' % i, api=a, wire=w, api_after=after)


def extended_cases(out, rng):
    shapes = [[0, 0, 0, 0, 0], [1, 2, 3, 4, 5], [rng.randrange(0, 40) for _ in range(5)],
              [4128, 0, 0, 512, 0], [4000, 4000, 4000, 0, 4000]]
    for i, counts in enumerate(shapes):
        w = extended.random_wire(rng, counts)
        out.case('ext_get_%d' % i, wire=w, api=extended.decode(w))
    for i, counts in enumerate(shapes):
        a = extended.random_api(rng, counts)
        out.case('ext_set_%d' % i, api=a, wire=extended.encode(a))
    # A caller's list with a hole: counted without the -1, sent up to it.
    a = extended.random_api(rng, [3, 6, 0, 2, 1])
    struct.pack_into('<i', a, 16988 + 8, -1)
    out.case('ext_sethole_0', api=a, wire=extended.encode(a))


def road_cases(out, rng):
    for size in (868, 892):
        for i in range(3):
            old = picture.old_pic_random(rng, size)
            out.case('old%d_to_new_%d' % (size, i), old=old, new=picture.old_pic_to_new(old))
            new = picture.pic_random_api(rng)
            out.case('new_to_old%d_%d' % (size, i), new=new, old=picture.new_pic_to_old(new, size))
    for first_size in (28, 36):
        for i in range(3):
            first = bytearray(rng.randbytes(first_size))
            put_le32(first, 0, first_size)
            event = bytearray(rng.randbytes(28))
            put_le32(event, 0, 28)
            out.case('comp_from_%d_%d' % (first_size, i), first=first, event=event,
                     new=picture.comp_from_older(first, event))
            zero = bytearray(28)
            out.case('comp_from_%d_noevent_%d' % (first_size, i), first=first, event=zero,
                     new=picture.comp_from_older(first, zero))
            new = picture.comp_random_api(rng)
            f, e = picture.comp_to_older(new, first_size)
            out.case('comp_to_%d_%d' % (first_size, i), new=new, first=f, event=e)
    for i in range(3):
        old = bytearray(rng.randbytes(28))
        put_le32(old, 0, 28)
        out.case('widen106_%d' % i, old=old, new=picture.widen_106_to_204(old))
        rec = bytearray(rng.randbytes(36))
        put_le32(rec, 0, 36)
        put_le32(rec, 12, rng.randrange(0, 14))
        put_le32(rec, 28, rng.randrange(0, 14))
        out.case('narrow204_%d' % i, new=rec, old=picture.narrow_204_to_106(rec))
    for i in range(4):
        rec = picture.pic_random_api(rng)
        # Flag bytes other than 0 and 1 show which lists take "is 1" and which "not 0".
        for off in (120, 448, 6920, 7240, 7320):
            for k in range(0, 96 if off != 7240 else 64, 7):
                rec[off + k] = rng.choice([0, 1, 2])
        out.case('expand_%d' % i, old=rec, new=extended.expand(rec))
        ext = extended.random_api(rng, [rng.randrange(0, 30), rng.randrange(0, 30), rng.randrange(0, 30),
                                        rng.randrange(0, 30), rng.randrange(0, 30)])
        ext[extended.EXTENDED_ONLY] = 0
        # Numbers beyond the older arrays are skipped by the reduction.
        struct.pack_into('<i', ext, 176, 200)
        out.case('reduce_%d' % i, new=ext, old=extended.reduce(ext))


def field_cases(out, rng):
    # IPv6 texts as Python's ipaddress writes them (no IPv4-mapped forms: their
    # text differs between libraries).
    samples = ['::', '::1', '2001:db8::1', 'fe80::1:2:3:4', '2001:db8:0:0:1:0:0:1', 'ff02::fb']
    for _ in range(10):
        b = bytes([0x20, 0x01]) + rng.randbytes(14)
        samples.append(str(ipaddress.IPv6Address(b)))
    for i, s in enumerate(samples):
        a = ipaddress.IPv6Address(s)
        out.case('ipv6_%d' % i, wire=a.packed, text=str(a))
    # Thousandths of the three encoders.
    for i in range(40):
        x = f32(rng.choice([rng.uniform(0, 65.5), rng.randrange(0, 65535) / 1000.0, rng.uniform(0, 3)]))
        y = f32(rng.uniform(-100, 100))
        out.case('milli_%d' % i, value=struct.pack('<f', x), short=struct.pack('>H', float_to_net_short(x)),
                 long=struct.pack('>I', float_to_net_long(x)),
                 round=struct.pack('>I', float_to_net_long_round(y)), signed=struct.pack('<f', y))
    # Seconds under fixed zones.
    for tz in ('UTC0', 'Asia/Shanghai', 'Asia/Tokyo'):
        os.environ['TZ'] = tz
        time.tzset()
        for i in range(8):
            s = rng.randrange(1, 2 ** 31 - 1)
            t = time.localtime(s)
            u = time.gmtime(s)
            out.case('seconds_%s_%d' % (tz.replace('/', '_'), i), tz=tz, seconds=s,
                     local='%d %d %d %d %d %d' % t[:6], utc='%d %d %d %d %d %d' % u[:6],
                     encoded=int(time.mktime(t[:8] + (0,))))


def record_36_cases(out, rng):
    # The 36-byte record of 204/205 has one description only, in flkcross.
    rec = cross_compression.COMPRESSION_36
    for i in range(6):
        w = rec.random_wire(rng)
        out.case('c36_get_%d' % i, wire=w, api=rec.decode(w))
    for i in range(6):
        a = rec.random_api(rng)
        w, _ = rec.encode(a)
        out.case('c36_set_%d' % i, api=a, wire=w)


def list_cases(out, rng):
    for i in range(6):
        w, a = lists.disk_pair(rng)
        out.case('disk_%d' % i, wire=w, api=a)
    for i in range(6):
        w, a = lists.wisp_pair(rng)
        out.case('wisp_%d' % i, wire=w, api=a)
    for i, text in enumerate((b"camera-12345", b"abcdefghijklmnop", b"x", b"", b"twelve bytes",
                              bytes(rng.randrange(1, 256) for _ in range(16)))):
        w, a = lists.cond_pair(rng, text)
        out.case('cond_%d' % i, wire=w, api=a, text=text)


def label_cases(out, rng):
    from flkrecords import labels

    def rand(n):
        return bytearray(rng.getrandbits(8) for _ in range(n))
    for i in range(4):
        w = rand(144)
        # seconds: none, the epoch's first second, a leap day, anything
        struct.pack_into('>I', w, 64, (0, 1, 951782400 + 3600 * 5, rng.randrange(1, 1 << 31))[i])
        out.case('label_get_%d' % i, wire=w, api=labels.label_decode(w))
        out.case('picrec_get_%d' % i, wire=w, api=labels.label_decode(w, utc=True))
    for i in range(3):
        a = rand(164)
        a[64:88] = labels.random_time_record(rng)
        out.case('label_set_%d' % i, api=a, wire=labels.label_encode(a))
    a = rand(1608)
    out.case('labeldel', api=a, wire=labels.del_cond_encode(a))
    w = rand(28)
    struct.pack_into('>I', w, 0, 28)
    out.case('deadpixel_get', wire=w, api=labels.dead_pixel_decode(w))
    a = rand(28)
    out.case('deadpixel_set', api=a, wire=labels.dead_pixel_encode(a))
    # The lock records, from a generator of their own so that the files after keep their bytes.
    own = random.Random(3548)
    for name in sorted(labels.LOCKS):
        size = labels.LOCKS[name][0]
        for i in range(2):
            w = bytearray(own.getrandbits(8) for _ in range(size))
            out.case('%s_get_%d' % (name, i), wire=w, api=labels.lock_decode(name, w))
            a = bytearray(own.getrandbits(8) for _ in range(size))
            w2 = labels.lock_encode(name, a)
            out.case('%s_set_%d' % (name, i), api=a, wire=w2, back=labels.lock_decode(name, w2))


def frame_cases(out, rng):
    from flkrecords import frameformat as ff
    from flkrecords.lists import V6, rand_v4

    def rand(n):
        return bytearray(rng.getrandbits(8) for _ in range(n))

    def text(s, n):
        return s.encode().ljust(n, b'\0')
    for i in range(3):
        w = rand(180)
        struct.pack_into('>I', w, 0, 180)
        if i == 0:
            w[8:12] = bytes([4, 3, 2, 1])     # reads as 1.2.3.4
        out.case('frame_get_%d' % i, wire=w, api=ff.frame_decode(w))
        a = rand(192)
        struct.pack_into('<I', a, 0, 192)
        a[4:20] = text(('1.2.3.4', '300.1.1.1', rand_v4(rng))[i], 16)
        out.case('frame_set_%d' % i, api=a, wire=ff.frame_encode(a))
        w = rand(228)
        struct.pack_into('>I', w, 0, 228)
        out.case('framev30_get_%d' % i, wire=w, api=ff.frame_v30_decode(w))
        a = rand(348)
        struct.pack_into('<I', a, 0, 348)
        a[4:20] = text(rand_v4(rng), 16)
        a[20:148] = text(V6[i], 128)
        out.case('framev30_set_%d' % i, api=a, wire=ff.frame_v30_encode(a))
        a = rand(192)
        struct.pack_into('<I', a, 0, 192)
        out.case('framelift_%d' % i, api192=a, api348=ff.lift(a))
        b = rand(348)
        struct.pack_into('<I', b, 0, 348)
        out.case('framelower_%d' % i, api348=b, api192=ff.lower(b))
    for i in range(3):
        w = rand(1908)
        w[5] = (1, 2, 7)[i]
        out.case('atm_get_%d' % i, wire=w, api=ff.atm_decode(w))
        a = rand(2084)
        a[5] = (2, 1, 0)[i]
        a[40:56] = text(rand_v4(rng), 16)
        a[56:184] = text(V6[i], 128)
        for k in range(64):
            a[1632 + k] = rng.randrange(2)
        out.case('atm_set_%d' % i, api=a, wire=ff.atm_encode(a))
    for i in range(3):
        a = rand(192)
        struct.pack_into('<I', a, 52, (0, 5, rng.getrandbits(32))[i])
        # texts of several lengths inside the runs the lengths are taken from
        a[36 + 3 * i] = 0
        a[72 + 7 * i] = 0
        out.case('atmlift_%d' % i, api192=a, api2084=ff.atm_lift(a))
        b = rand(2084)
        struct.pack_into('<I', b, 188, (1025, 7, rng.getrandbits(32))[i])
        b[236 + i] = 0
        b[860 + i] = 0
        old = rand(192)
        out.case('atmlower_%d' % i, api2084=b, old=old, api192=ff.atm_lower(b, old))
    w = rand(36920)
    out.case('atmproto_get', wire=w, api=ff.protocol_decode(w))
    a = rand(36920)
    out.case('atmproto_set', api=a, wire=ff.protocol_encode(a))


def vca_block_cases(out, rng):
    from flkrecords import vcablocks as vb
    from flkrecords.lists import rand_v4

    def rand(n):
        return bytearray(rng.getrandbits(8) for _ in range(n))
    for i in range(3):
        a = vb.random_long_item(rng)
        out.case('vlong_set_%d' % i, api=a, wire=vb.long_item_encode(a))
        w = rand(44)
        a = bytearray(56)
        vb.ip_block(w, 0, a, 0, True)
        out.case('ipblock_get_%d' % i, wire=w, api=a)
        a = rand(56)
        a[40:56] = (('300.1.2.3', '1.2.3.4', rand_v4(rng))[i]).encode().ljust(16, b'\0')
        w = bytearray(44)
        vb.ip_block(w, 0, a, 0, False)
        out.case('ipblock_set_%d' % i, api=a, wire=w)
        w = rand(12)
        a = bytearray(12)
        vb.short_block(w, 0, a, 0, True)
        out.case('vshort_get_%d' % i, wire=w, api=a)
        for tag, n, fn in (('vsub2', 32, vb.sub_block2), ('vname', 48, vb.name_block)):
            w = rand(n)
            a = bytearray(n)
            fn(w, 0, a, 0, True)
            out.case('%s_get_%d' % (tag, i), wire=w, api=a)


def its_batch_cases(out, rng):
    from flkrecords import itsbatch as ib
    from flkrecords.lists import V6, rand_v4

    def rand(n):
        return bytearray(rng.getrandbits(8) for _ in range(n))

    def cloud_wire(low=388, ver=0, high=0):
        w = rand(388)
        struct.pack_into('>HBB', w, 0, low, ver, high)
        return w
    for i in range(3):
        w = rand(1560)
        struct.pack_into('>I', w, 0, 1560)
        out.case('overlap_get_%d' % i, wire=w, api=ib.overlap_decode(w))
        a = rand(1560)
        struct.pack_into('<I', a, 0, 1560)
        out.case('overlap_set_%d' % i, api=a, wire=ib.overlap_encode(a))
        a = rand(508)
        struct.pack_into('<I', a, 0, 508)
        a[8:24] = rand_v4(rng).encode().ljust(16, b'\0')
        a[24:152] = V6[i].encode().ljust(128, b'\0')
        out.case('cloud_set_%d' % i, api=a, wire=ib.cloud_encode(a))
    # heads: version 0 exact; newer versions at least 388 by their total
    for tag, head in (('v0', (388, 0, 0)), ('v1', (420, 1, 0)), ('v1high', (10, 1, 1)), ('v2exact', (388, 2, 0))):
        w = cloud_wire(*head)
        out.case('cloud_get_%s' % tag, wire=w, api=ib.cloud_decode(w))
    for tag, head in (('v0short', (380, 0, 0)), ('v0long', (389, 0, 0)), ('v1short', (387, 1, 0))):
        out.case('cloud_bad_%s' % tag, wire=cloud_wire(*head))
    # two records, the second 380 long: the first converted, then 6
    w = cloud_wire() + cloud_wire(380)
    api, failed = ib.batch_decode(ib.cloud_decode, 388, w, 2)
    assert failed and len(api) == 508
    out.case('cloudbatch_second_short', wire=w, api=api, count=2)
    w = b''.join(bytes(struct.pack('>I', 1560)) + rand(1556) for _ in range(3))
    api, failed = ib.batch_decode(ib.overlap_decode, 1560, w, 3)
    out.case('overlapbatch_three', wire=w, api=api, count=3)


def its_cfg_cases(out, rng):
    from flkrecords import itscfg
    from flkrecords.lists import rand_v4

    def rand(n):
        return bytearray(rng.getrandbits(8) for _ in range(n))
    for cid in sorted(itscfg.RECORDS):
        wn, an, _, writes = itscfg.RECORDS[cid]
        for i in range(3):
            w = rand(wn)
            struct.pack_into('>I', w, 0, wn)
            out.case('its%d_get_%d' % (cid, i), wire=w, api=itscfg.decode(cid, w))
            if writes:
                a = rand(an)
                struct.pack_into('<I', a, 0, an)
                if cid == 20579:
                    for y in (4, 188):
                        a[y:y + 16] = (('300.1.2.3', '10.20.30.40', rand_v4(rng))[i]).encode().ljust(16, b'\0')
                w2 = itscfg.encode(cid, a)
                out.case('its%d_set_%d' % (cid, i), api=a, wire=w2, back=itscfg.decode(cid, w2))


def linkage_cases(out, rng):
    from flkrecords import linkage as lk

    def rand(n):
        return bytearray(rng.getrandbits(8) for _ in range(n))

    def flags01(a, spans):
        for o, n in spans:
            for i in range(n):
                a[o + i] &= 1
    for cmd in sorted(lk.VERSIONED):
        size = lk.VERSIONED[cmd][0]
        for i in range(3):
            w = rand(size)
            # length at or above the size, any version byte, sometimes a high byte
            w[0:2] = rng.randrange(size, 0x10000).to_bytes(2, 'big') if i else size.to_bytes(2, 'big')
            w[3] = 0 if i < 2 else rng.randrange(1, 256)
            before = rand(size)
            out.case('ver%d_get_%d' % (cmd, i), wire=w, before=before, api=lk.versioned_decode(cmd, w, before))
            a = rand(size)
            a[0:4] = size.to_bytes(4, 'little')
            wb = rand(size)
            w2 = lk.versioned_encode(cmd, a, wb)
            out.case('ver%d_set_%d' % (cmd, i), api=a, before=wb, wire=w2, back=lk.versioned_decode(cmd, w2, a))
        # one byte short of the size in the total: refused
        w = rand(size)
        w[0:2] = (size - 1).to_bytes(2, 'big')
        w[3] = 0
        out.case('ver%d_bad_short' % cmd, wire=w)
    # 16-bit length 136 with high byte 1: the total 65671 passes, the API size is 136
    w = rand(136)
    w[0:4] = bytes([0, 136, 0, 1])
    out.case('ver3270_edge_high', wire=w, before=bytes(136), api=lk.versioned_decode(3270, w, bytes(136)))
    # length below the size but a high byte: the total is what is compared
    w = rand(132)
    w[0:4] = bytes([0, 10, 3, 1])
    out.case('ver3396_edge_lowhigh', wire=w, before=bytes(132), api=lk.versioned_decode(3396, w, bytes(132)))
    for i in range(4):
        w = rand(lk.LINK_SIZE)
        w[0:4] = lk.LINK_SIZE.to_bytes(4, 'big')
        kinds = [2, 1, 3, 0, 4, 2, 255, 3] if i == 0 else [rng.choice((0, 1, 2, 3, 5)) for _ in range(8)]
        for e, k in enumerate(kinds):
            w[4 + lk.ENTRY * e] = k
        out.case('link_get_%d' % i, wire=w, api=lk.link_decode(w))
        a = rand(lk.LINK_SIZE)
        a[0:4] = lk.LINK_SIZE.to_bytes(4, 'little')
        for e, k in enumerate(kinds):
            a[4 + lk.ENTRY * e] = k
        flags01(a, lk.link_flag_spans(a))
        w2 = lk.link_encode(a)
        out.case('link_set_%d' % i, api=a, wire=w2, back=lk.link_decode(w2))
    for kind in (1, 2, 3):
        w = rand(lk.AUX_SIZE)
        w[0:4] = lk.AUX_SIZE.to_bytes(4, 'big')
        w[8] = kind
        out.case('aux_get_%d' % kind, wire=w, api=lk.aux_decode(w))
        a = rand(lk.AUX_SIZE)
        a[0:4] = lk.AUX_SIZE.to_bytes(4, 'little')
        a[8] = kind
        flags01(a, lk.aux_flag_spans(kind))
        w2 = lk.aux_encode(a)
        out.case('aux_set_%d' % kind, api=a, wire=w2, back=lk.aux_decode(w2))
    for cid in sorted(lk.HOST):
        size = lk.HOST[cid][0]
        for i in range(2):
            w = rand(size)
            w[0:4] = size.to_bytes(4, 'big')
            out.case('host%d_get_%d' % (cid, i), wire=w, api=lk.host_decode(cid, w))
            a = rand(size)   # its size word is not read
            w2 = lk.host_encode(cid, a)
            out.case('host%d_set_%d' % (cid, i), api=a, wire=w2, back=lk.host_decode(cid, w2))


def main():
    outdir = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 20261216
    os.makedirs(outdir, exist_ok=True)
    rng = random.Random(seed)
    for name, fn in (('picture', picture_cases), ('compression', compression_cases),
                     ('extended', extended_cases), ('roads', road_cases), ('fields', field_cases),
                     ('compression36', record_36_cases), ('lists', list_cases),
                     ('vca', vca_cases), ('labels', label_cases),
                     ('frames', frame_cases), ('vcablocks', vca_block_cases),
                     ('itsbatch', its_batch_cases),
                     ('itscfg', its_cfg_cases), ('linkage', linkage_cases)):
        out = Out(os.path.join(outdir, name + '.vec'))
        fn(out, rng)
        out.close()


if __name__ == '__main__':
    main()
