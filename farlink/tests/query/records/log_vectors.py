"""The log searches: conditions with their request bodies, and wire records
with the caller records of every caller size, from this description alone."""

import calendar
import ipaddress
import struct
import time


def broken_down(secs):
    if secs == 0:
        return [0] * 6
    g = time.gmtime(secs)
    return [g.tm_year, g.tm_mon, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec]


def rand_bytes(rng, n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def date_time(rng):
    return [rng.randint(2001, 2035), rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
            rng.randint(0, 59), rng.randint(0, 59)]


def log_condition(rng):
    words = [rng.choice((0xFFFF, 1, 2, 3)), rng.choice((0xFFFF, 0x50, 0x7A))] + date_time(rng) + date_time(rng)
    return struct.pack('<14I', *words) + rand_bytes(rng, 56), words


def request_cases(out, rng):
    for i in range(6):
        cond, words = log_condition(rng)
        for cmd in ('0x30E00', '0x111000', '0x111001'):
            w = list(words)
            if cmd == '0x111001':
                w[0], w[1] = 4, 162
            out.case('logreq_%s_%d' % (cmd[2:], i), command=cmd, cond=cond, request=struct.pack('>14I', *w))
            session = rng.randint(0, 511)
            out.case('logpush_%s_%d' % (cmd[2:], i), command=cmd, cond=cond, session=session,
                     request=struct.pack('>14IH6x', *(w + [session])))
        out.case('logreq_111002_%d' % i, command='0x111002', cond=cond,
                 request=struct.pack('>14I', *words) + cond[56:112])
        host = struct.pack('<HH12I', rng.getrandbits(16), rng.getrandbits(16), *(date_time(rng) + date_time(rng)))
        host += rand_bytes(rng, 8)
        h = struct.unpack('<HH12I', host[:52])
        out.case('logreq_111003_%d' % i, command='0x111003', cond=host, request=struct.pack('>HH12I8x', *h))
        session = rng.randint(0, 511)
        out.case('logpush_111003_%d' % i, command='0x111003', cond=host, session=session,
                 request=struct.pack('>HH12I8xH6x', *(list(h) + [session])))
        db = rand_bytes(rng, 16)
        out.case('logreq_11501F_%d' % i, command='0x11501F', cond=db,
                 request=struct.pack('>I', struct.unpack('<I', db[:4])[0]) + bytes(12))


def ip_wire(rng):
    v4 = rand_bytes(rng, 4)
    v6 = bytes(16) if rng.random() < 0.3 else bytes([0x20, 0x01]) + rand_bytes(rng, 4) + bytes(4) + rand_bytes(rng, 6)
    return v4 + v6


def ip_text(wire):
    t4 = ('%d.%d.%d.%d' % tuple(wire[:4])).encode().ljust(16, b'\0')
    v6 = wire[4:20]
    t6 = str(ipaddress.IPv6Address(v6)).encode() if v6 != bytes(16) else b'::'
    return t4 + t6.ljust(128, b'\0')


def v30_wire(rng, info_len, info_size):
    t = rng.choice((0, rng.randint(1, 2**32 - 1)))
    major, minor = rng.getrandbits(32), rng.getrandbits(32)
    text32 = rand_bytes(rng, 32)
    ip = ip_wire(rng)
    words = [rng.getrandbits(32) for _ in range(5)]
    words[0] = rng.randint(1, 2**32 - 1)   # a time at 68 for the people-counting form
    info = rand_bytes(rng, info_size)
    wire = struct.pack('>III', t, major, minor) + text32 + ip + bytes(4) + struct.pack('>5II', *(words + [info_len]))
    wire += info
    assert len(wire) in (4492, 11932)
    return wire, (t, major, minor, text32, ip, words, info_len, info)


def v30_api(f, info_copy):
    t, major, minor, text32, ip, words, info_len, info = f
    api = bytearray(12072)
    struct.pack_into('<6III', api, 0, *(broken_down(t) + [major, minor]))
    api[32:64] = text32
    api[64:208] = ip_text(ip)
    struct.pack_into('<5II', api, 208, *(words + [info_len]))
    api[232:232 + info_copy] = info[:info_copy]
    return bytes(api)


def record_cases(out, rng):
    for i in range(6):
        # 0x30E00: 68-byte records; 100- and 12072-byte forms.
        t = rng.choice((0, rng.randint(1, 2**32 - 1)))
        major, minor = rng.getrandbits(32), rng.getrandbits(32)
        text32, v4 = rand_bytes(rng, 32), rand_bytes(rng, 4)
        words = [rng.getrandbits(32) for _ in range(5)]
        wire = struct.pack('>III', t, major, minor) + text32 + v4 + struct.pack('>5I', *words)
        small = bytearray(100)
        struct.pack_into('<6III', small, 0, *(broken_down(t) + [major, minor]))
        small[32:64] = text32
        small[64:80] = ('%d.%d.%d.%d' % tuple(v4)).encode().ljust(16, b'\0')
        struct.pack_into('<5I', small, 80, *words)
        big = bytearray(12072)
        big[:80] = small[:80]
        struct.pack_into('<5I', big, 208, *words)
        out.case('logrec_30E00_%d' % i, command='0x30E00', wire=wire, api100=small, api12072=big)

        # 0x111000: information copied when its length is 1..4400; the 312-byte form.
        info_len = rng.choice((0, 1, 10, 4400, 4401, 0xFFFFFFFF))
        wire, f = v30_wire(rng, info_len, 4400)
        api = v30_api(f, info_len if 1 <= info_len <= 4400 else 0)
        people = bytearray(312)
        struct.pack_into('<6I', people, 0, *broken_down(f[0]))
        struct.pack_into('<6I', people, 24, *broken_down(f[5][0]))
        struct.pack_into('<II', people, 48, f[5][2], f[5][1])
        out.case('logrec_111000_%d' % i, command='0x111000', wire=wire, api12072=api, api312=people)

        # 0x111001: up to 11840 information bytes when the length is not 0.
        info_len = rng.choice((0, 7, 11840, 20000))
        wire, f = v30_wire(rng, info_len, 11840)
        out.case('logrec_111001_%d' % i, command='0x111001', wire=wire,
                 api12072=v30_api(f, min(info_len, 11840) if info_len else 0))

        # 0x111002: length + 55 bytes below 4346, else 4400 (no adjustment: version 0).
        info_len = rng.choice((0, 10, 4345, 4346, 5000))
        wire, f = v30_wire(rng, info_len, 4400)
        out.case('logrec_111002_%d' % i, command='0x111002', wire=wire,
                 api12072=v30_api(f, info_len + 55 if info_len < 4346 else 4400))

        # 0x111003: 4500-byte records.
        dt = date_time(rng)
        text32, ip = rand_bytes(rng, 32), ip_wire(rng)
        shorts = [rng.getrandbits(16) for _ in range(3)]
        info_len = rng.choice((0, 5, 4400))
        info = bytes(rng.randint(1, 255) for _ in range(rng.choice((0, 3, 100, 4400)))).ljust(4400, b'\0')
        wire = struct.pack('>6I', *dt) + text32 + ip + struct.pack('>4x3H10xI', *(shorts + [info_len])) + info
        assert len(wire) == 4500
        api = bytearray(12060)
        struct.pack_into('<6I', api, 0, *dt)
        api[24:56] = text32
        api[56:200] = ip_text(ip)
        struct.pack_into('<3H', api, 200, *shorts)
        struct.pack_into('<I', api, 216, info_len)
        if info_len:
            t = info.split(b'\0', 1)[0][:4400]
            api[220:220 + len(t)] = t
        out.case('logrec_111003_%d' % i, command='0x111003', wire=wire, api12060=api)

        # 0x11501F: the size word must be 128.
        size_word = 128 if i != 2 else 127
        words = [rng.getrandbits(32), rng.getrandbits(32)]
        body = rand_bytes(rng, 96)
        wire = struct.pack('>3I', size_word, *words) + body + rand_bytes(rng, 20)
        api = struct.pack('<3I', 128, *words) + body + bytes(20) if size_word == 128 else bytes(128)
        out.case('logrec_11501F_%d' % i, command='0x11501F', wire=wire, api128=api,
                 error=0 if size_word == 128 else 6)
