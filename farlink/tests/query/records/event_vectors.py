"""The event search (0x90413): conditions with their request bodies under a
zone, and wire records with their caller records, from this description."""

import calendar
import struct
import time

ZONES = (('UTC0', 0), ('CST-8', 8 * 3600), ('EST5EDT,M3.2.0,M11.1.0', -5 * 3600))


def rand_bytes(rng, n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def broken_down(secs):
    if secs == 0:
        return [0] * 6
    g = time.gmtime(secs)
    return [g.tm_year, g.tm_mon, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec]


def pack_bits(flags):
    out = bytearray((len(flags) + 7) // 8)
    for i, on in enumerate(flags):
        if on:
            out[i // 8] |= 1 << (i % 8)
    return bytes(out)


def list_bits(numbers, n):
    out = bytearray(n // 8)
    for v in numbers:
        if 1 <= v <= n:
            out[(v - 1) // 8] |= 1 << ((v - 1) % 8)
    return bytes(out)


def request_cases(out, rng):
    k = 0
    for zone, offset in ZONES:
        summer = 'EDT' in zone
        for major in (0, 1, 2, 3, 4, 100, 7):
            for list_flag in (0, 1):
                for bits16 in ((0, 1) if list_flag else (0,)):
                    start = [rng.randint(2001, 2035), rng.choice((6, 7)) if summer else rng.randint(1, 12),
                             rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)]
                    stop = list(start)
                    stop[3] = 23
                    cond = bytearray(484)
                    minor = rng.getrandbits(16)
                    struct.pack_into('<HH6I6I', cond, 0, major, minor, *(start + stop))
                    cond[52] = rng.getrandbits(8)
                    cond[53] = list_flag
                    req = bytearray(336)
                    struct.pack_into('>HHII', req, 0, major, minor, calendar.timegm(tuple(start)) - offset,
                                     calendar.timegm(tuple(stop)) - offset)
                    struct.pack_into('>h', req, 12, -offset // 60)
                    req[14] = cond[52]
                    req[15] = list_flag
                    if major in (0, 1, 2):
                        n = 128 if major == 1 else 64
                        if list_flag:
                            # Numbers 0 and above the channel count are ignored in the bit set.
                            numbers = [rng.choice((0, rng.randint(1, n), n, n + 1, 300)) for _ in range(n)]
                            struct.pack_into('<%dH' % n, cond, 184, *numbers)
                        else:
                            flags = [rng.random() < 0.4 for _ in range(n)]
                            cond[184:184 + n] = bytes(1 if f else 0 for f in flags)
                        if major == 2:
                            cond[248] = rng.getrandbits(8) if not list_flag else cond[248]
                            cond[312] = rng.getrandbits(8)
                        if list_flag and bits16:
                            struct.pack_into('>%dH' % n, req, 80, *numbers)
                            if major == 2:
                                req[208] = cond[312]
                        elif list_flag:
                            req[15] = 0
                            req[80:80 + n // 8] = list_bits(numbers, n)
                            if major == 2:
                                req[88] = cond[312]
                        else:
                            req[80:80 + n // 8] = pack_bits(flags)
                            if major == 2:
                                req[88] = cond[248]
                    elif major == 3:
                        cond[184] = rng.getrandbits(8)
                        req[80] = cond[184]
                    elif major == 4:
                        if list_flag:
                            words = [rng.getrandbits(32) for _ in range(63)]
                            struct.pack_into('<63I', cond, 184, *words)
                            cond[436] = rng.getrandbits(8)
                            struct.pack_into('>63I', req, 80, *words)
                            req[332] = cond[436]
                        else:
                            flags = [rng.random() < 0.3 for _ in range(256)]
                            cond[184:440] = bytes(1 if f else 0 for f in flags)
                            req[80:112] = pack_bits(flags)
                    elif major == 100:
                        cond[184:261] = rand_bytes(rng, 77)
                        w184, w220, w256 = (struct.unpack_from('<I', cond, o)[0] for o in (184, 220, 256))
                        struct.pack_into('>I', req, 80, w184)
                        req[84:116] = cond[188:220]
                        struct.pack_into('>I', req, 116, w220)
                        struct.pack_into('>I', req, 152, w256)
                        req[156] = cond[260]
                    out.case('evreq_%d' % k, tz=zone, bits16=bits16, cond=bytes(cond), request=bytes(req))
                    k += 1


def record_cases(out, rng):
    # Major type 2 carries the analysis event parameter, whose converter has tests of its own.
    for i, major in enumerate((0, 1, 3, 100, 9, 0, 3, 100)):
        minor = rng.getrandbits(16)
        start = rng.choice((0, rng.randint(1, 2**32 - 1)))
        stop = rng.randint(1, 2**32 - 1)
        chans = rand_bytes(rng, 8)
        wire = bytearray(struct.pack('>HHII', major, minor, start, stop) + chans + rand_bytes(rng, 256 - 20))
        api = bytearray(456)
        struct.pack_into('<HH6I6I', api, 0, major, minor, *(broken_down(start) + broken_down(stop)))
        for c in range(64):
            api[52 + c] = (chans[c // 8] >> (c % 8)) & 1
        w = lambda o: struct.unpack_from('>I', wire, o)[0]
        if major in (0, 1):
            struct.pack_into('<I', api, 152, w(56))
        elif major == 3:
            api[152], api[153] = wire[56], wire[57]
            struct.pack_into('<IHH', api, 160, w(64), *struct.unpack_from('>HH', wire, 68))
        elif major == 100:
            struct.pack_into('<II', api, 152, w(56), w(60))
            api[160], api[161] = wire[64], wire[65]
            api[164:196] = wire[68:100]
            struct.pack_into('<I', api, 196, w(100))
        out.case('rec_90413_%d' % i, command='0x90413', wire=bytes(wire), api=bytes(api))


def major2_record_cases(out, rng):
    """Major type 2 records: the analysis event parameter at 96 becomes the VCA
    union member that the minor type's bit names, at 192 of the caller record."""
    import os
    import sys
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'config', 'records'))
    from flkrecords import vca

    minors = [1 << k for k in range(16)] + [0, 0x0003, 0x8001]
    for i, minor in enumerate(minors):
        start = rng.choice((0, rng.randint(1, 2**32 - 1)))
        stop = rng.randint(1, 2**32 - 1)
        chans = rand_bytes(rng, 8)
        wire = bytearray(struct.pack('>HHII', 2, minor, start, stop) + chans + rand_bytes(rng, 256 - 20))
        api = bytearray(456)
        struct.pack_into('<HH6I6I', api, 0, 2, minor, *(broken_down(start) + broken_down(stop)))
        for c in range(64):
            api[52 + c] = (chans[c // 8] >> (c % 8)) & 1
        struct.pack_into('<I', api, 152, struct.unpack_from('>I', wire, 56)[0])
        api[156] = wire[60]
        api[160:192] = wire[64:96]
        member = vca.member_by_bit(minor)
        if member is not None:
            vca.union_dec(member, wire, 96, api, 192)
        out.case('rec_90413_m2_%d' % i, command='0x90413', wire=bytes(wire), api=bytes(api))
