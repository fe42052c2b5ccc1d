"""The smart, IP-SAN and PC recorder searches: conditions with their request
bodies, and wire records with their caller records, from this description."""

import calendar
import ipaddress
import struct
import time


def rand_bytes(rng, n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def broken_down(secs):
    if secs == 0:
        return [0] * 6
    g = time.gmtime(secs)
    return [g.tm_year, g.tm_mon, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec]


def text(rng, n):
    return bytes(rng.choice(b'abcdefghijklmnopqrstuvwxyz0123456789') for _ in range(n))


def address(rng):
    """A 144-byte address text (IPv4 16, IPv6 128) and its 20 wire bytes."""
    v4 = bytes(rng.getrandbits(8) for _ in range(4))
    t4 = ('%d.%d.%d.%d' % tuple(v4)).encode()
    if rng.random() < 0.5:
        v6 = bytes([0x20, 0x01, 0x0d, 0xb8]) + bytes(8) + rand_bytes(rng, 4)
        t6 = str(ipaddress.IPv6Address(v6)).encode()
    else:
        v6, t6 = bytes(16), b''
    return t4.ljust(16, b'\0') + t6.ljust(128, b'\0'), v4 + v6


def request_cases(out, rng):
    # Smart search, grid type: 64 rows of 96 cells (0 or 1) packed a bit a cell.
    for i in range(4):
        search_type = 0 if i < 3 else 7
        cond = bytearray(6208)
        cond[0] = rng.getrandbits(8)
        cond[1] = search_type
        words = [rng.getrandbits(32) for _ in range(12)]
        struct.pack_into('<12I', cond, 4, *words)
        cells = [rng.random() < (0.5 if i else 0.02) for _ in range(64 * 96)]
        for k, on in enumerate(cells):
            cond[52 + k] = 1 if on else 0
        cond[6196] = rng.getrandbits(8)
        req = bytearray(832)
        req[0], req[1] = cond[0], search_type
        struct.pack_into('>12I', req, 4, *words)
        if search_type == 0:
            for r in range(64):
                for c in range(96):
                    if cells[96 * r + c]:
                        req[52 + 12 * r + c // 8] |= 1 << (c % 8)
            req[820] = cond[6196]
        out.case('req_1110C1_%d' % i, tz='UTC0', command='0x1110C1', cond=bytes(cond), request=bytes(req))
    for i in range(4):
        text144, wire20 = address(rng)
        port = rng.getrandbits(16)
        cond = text144 + struct.pack('<H', port) + rand_bytes(rng, 10)
        out.case('req_1110F0_%d' % i, tz='UTC0', command='0x1110F0', cond=cond,
                 request=wire20 + bytes(4) + struct.pack('>H', port) + bytes(10))
    for i in range(4):
        text144, wire20 = address(rng)
        port = rng.getrandbits(16)
        t64 = text(rng, rng.choice((0, 5, 63, 64)))
        t48 = text(rng, rng.choice((0, 7, 48)))
        words = [rng.getrandbits(32) for _ in range(4)]
        b40 = rand_bytes(rng, 40)
        start = [rng.randint(2001, 2035), rng.randint(1, 12), rng.randint(1, 28), 1, 2, 3]
        stop = [rng.randint(2001, 2035), rng.randint(1, 12), rng.randint(1, 28), 4, 5, 6]
        cond = bytearray(368)
        cond[0:4] = rand_bytes(rng, 4)
        cond[4:148] = text144
        struct.pack_into('<H', cond, 148, port)
        cond[152:152 + len(t64)] = t64
        cond[216:216 + len(t48)] = t48
        struct.pack_into('<4I', cond, 264, *words)
        cond[280:320] = b40
        struct.pack_into('<6I', cond, 320, *start)
        struct.pack_into('<6I', cond, 344, *stop)
        req = bytearray(244)
        req[0:20] = wire20
        struct.pack_into('>H', req, 24, port)
        req[28:28 + len(t64)] = t64
        req[92:92 + len(t48)] = t48
        struct.pack_into('>4I', req, 140, *words)
        req[156:196] = b40
        struct.pack_into('>6I', req, 196, *start)
        struct.pack_into('>6I', req, 220, *stop)
        out.case('req_116003_%d' % i, tz='UTC0', command='0x116003', cond=bytes(cond), request=bytes(req))


def record_cases(out, rng):
    for i in range(8):
        wire = rand_bytes(rng, 112)
        out.case('rec_1110C1_%d' % i, command='0x1110C1', wire=wire,
                 api=struct.pack('<12I', *struct.unpack('>12I', wire[:48])) + bytes(16))
        wire = rand_bytes(rng, 148)
        out.case('rec_1110F0_%d' % i, command='0x1110F0', wire=wire, api=wire[:128] + bytes(20))
        name = text(rng, rng.choice((0, 10, 47, 48))).ljust(48, b'\0')
        start = rng.choice((0, rng.randint(1, 2**32 - 1)))
        stop = rng.randint(1, 2**32 - 1)
        size = rng.getrandbits(32)
        t40 = text(rng, rng.choice((0, 9, 40))).ljust(40, b'\0')
        b = rng.getrandbits(8)
        wire = name + struct.pack('>III', start, stop, size) + t40 + bytes([b, 1, 2, 3])
        api = bytearray(196)
        n = name.split(b'\0', 1)[0]
        api[0:len(n)] = n
        struct.pack_into('<6I', api, 100, *broken_down(start))
        struct.pack_into('<6I', api, 124, *broken_down(stop))
        struct.pack_into('<I', api, 148, size)
        t = t40.split(b'\0', 1)[0]
        api[152:152 + len(t)] = t
        api[192] = b
        out.case('rec_116003_%d' % i, command='0x116003', wire=wire, api=bytes(api))


def smart_rule_cases(out, rng):
    """The smart search's line (type 1) and region (type 2) rules: eight rules of
    60 or 92 condition bytes each become 52 wire bytes (the VCA union members
    of the line rule and the region rule), five words after them."""
    import os
    import sys
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'config', 'records'))
    from flkrecords import fields, vca

    def milli():
        return fields.milli_to_float(rng.randrange(1001))

    for i, search_type in enumerate((1, 2, 1, 2)):
        cond = bytearray(rand_bytes(rng, 6208))
        cond[1] = search_type
        api_rule, member, words_at = (60, 'line_rule', 532) if search_type == 1 else (92, 'region', 788)
        for k in range(8):
            at = 52 + api_rule * k
            if search_type == 1:
                struct.pack_into('<4f', cond, at, *[milli() for _ in range(4)])
            else:
                struct.pack_into('<I', cond, at, rng.randrange(11))
                struct.pack_into('<20f', cond, at + 4, *[milli() for _ in range(20)])
        req = bytearray(832)
        req[0], req[1] = cond[0], search_type
        struct.pack_into('>12I', req, 4, *struct.unpack_from('<12I', cond, 4))
        for k in range(8):
            vca.union_enc(member, cond, 52 + api_rule * k, req, 52 + 52 * k)
        struct.pack_into('>5I', req, 468, *struct.unpack_from('<5I', cond, words_at))
        out.case('req_1110C1_rule_%d' % i, tz='UTC0', command='0x1110C1', cond=bytes(cond), request=bytes(req))
