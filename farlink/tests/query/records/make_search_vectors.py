#!/usr/bin/env python3
"""Writes the vectors of the recording searches: conditions with the request
bodies a device must receive, and wire records with the caller records FindNext
must give, from this description alone.

Conditions are in the caller's form (host words, little-endian here); requests
and wire records are big-endian. Requests read the caller's date-times as local
standard time of the zone named by the case; results are broken down as UTC.

usage: make_search_vectors.py OUTDIR [SEED]"""

import calendar
import os
import random
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import log_vectors  # noqa: E402
import other_vectors  # noqa: E402
import event_vectors  # noqa: E402
import facesearch_vectors  # noqa: E402

# Zones as POSIX TZ strings with their standard offsets east of UTC, in seconds.
ZONES = (('UTC0', 0), ('CST-8', 8 * 3600), ('EST5EDT,M3.2.0,M11.1.0', -5 * 3600))

EVENT_CHARS = {1: b'1', 2: b'2', 3: b'5', 4: b'3', 5: b'4'}


class Out:
    def __init__(self, path):
        self.f = open(path, 'w')

    def case(self, name, **kv):
        self.f.write('case %s\n' % name)
        for k, v in kv.items():
            self.f.write('%s %s\n' % (k, bytes(v).hex() if isinstance(v, (bytes, bytearray)) else v))
        self.f.write('end\n')


def date_time(rng, summer=False):
    month = rng.choice((6, 7, 8)) if summer else rng.randint(1, 12)
    return [rng.randint(2001, 2035), month, rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59),
            rng.randint(0, 59)]


def seconds(dt, offset):
    """The caller's date-time as local standard time of a zone."""
    return calendar.timegm(tuple(dt)) - offset


def text(rng, n):
    return bytes(rng.choice(b'ABCDEFGHJKLMNPQRSTUVWXYZ0123456789') for _ in range(n))


def record_condition(rng, key_kind, summer):
    """The 148-byte condition as a dict and its bytes."""
    c = {
        'channel': rng.randint(1, 64), 'file_type': rng.choice((0, 1, 2, 7, 255)),
        'word8': rng.getrandbits(32), 'key_kind': key_kind,
        'card': text(rng, rng.randint(0, 20)).ljust(20, b'\0'),
        'start': date_time(rng, summer), 'stop': date_time(rng, summer),
        'four': bytes(rng.getrandbits(8) for _ in range(4)), 'word88': rng.getrandbits(32),
        'sixteen': bytes(rng.getrandbits(8) for _ in range(16)),
        'event': rng.choice((1, 2, 3, 4, 5, 6, 0, 200)), 'number': rng.randint(-2**31, 2**31 - 1),
    }
    b = bytearray(148)
    struct.pack_into('<IIII', b, 0, c['channel'], c['file_type'], c['word8'], key_kind)
    b[16:36] = c['card']
    struct.pack_into('<6I', b, 36, *c['start'])
    struct.pack_into('<6I', b, 60, *c['stop'])
    b[84:88] = c['four']
    struct.pack_into('<I', b, 88, c['word88'])
    b[92:108] = c['sixteen']
    b[108] = c['event']
    struct.pack_into('<i', b, 112, c['number'])
    return c, bytes(b)


def find_file_request(c, offset, file_type):
    b = bytearray(80)
    struct.pack_into('>III', b, 0, c['channel'], file_type, c['key_kind'])
    b[12:32] = c['card']
    struct.pack_into('>6I', b, 32, *c['start'])
    struct.pack_into('>6I', b, 56, *c['stop'])
    return bytes(b)


def find_file_v30_request(c, file_type):
    b = bytearray(148)
    struct.pack_into('>IIII', b, 0, c['channel'], file_type, c['word8'], c['key_kind'])
    key = bytearray(c['card'])
    if c['key_kind'] == 2:
        key[0:1] = EVENT_CHARS.get(c['event'], b'6')
    elif c['key_kind'] == 3:
        t = b'%d\0' % c['number']
        key[0:len(t)] = t
    b[16:36] = key
    struct.pack_into('>6I', b, 36, *c['start'])
    struct.pack_into('>6I', b, 60, *c['stop'])
    b[84:88] = c['four']
    struct.pack_into('>I', b, 88, c['word88'])
    b[92:108] = c['sixteen']
    if c['key_kind'] == 4:
        b[108] = c['event']
        struct.pack_into('>I', b, 112, c['number'] & 0xFFFFFFFF)
    return bytes(b)


def push_condition(c):
    b = bytearray(88)
    struct.pack_into('<IIII', b, 0, c['channel'], c['file_type'], c['word8'], c['key_kind'])
    b[16:36] = c['card']
    struct.pack_into('<6I', b, 36, *c['start'])
    struct.pack_into('<6I', b, 60, *c['stop'])
    return bytes(b)


def find_file_v30_push_request(c, session):
    b = bytearray(88)
    struct.pack_into('>IIII', b, 0, c['channel'], c['file_type'], c['word8'], c['key_kind'])
    b[16:36] = c['card']
    struct.pack_into('>6I', b, 36, *c['start'])
    struct.pack_into('>6I', b, 60, *c['stop'])
    struct.pack_into('>H', b, 84, session)
    return bytes(b)


def request_cases(out, rng):
    for zone, offset in ZONES:
        summer = 'EDT' in zone
        for i in range(12):
            key_kind = i % 5
            c, cond = record_condition(rng, key_kind, summer)
            # The date-times go out as six words; the zone must not change them.
            ft = 9 if (c['file_type'] == 7 and key_kind == 0) else c['file_type']
            out.case('req_30100_%s_%d' % (zone[:3], i), tz=zone, command='0x30100', cond=cond,
                     request=find_file_request(c, offset, ft))
            out.case('req_111040_%s_%d' % (zone[:3], i), tz=zone, command='0x111040', cond=cond,
                     request=find_file_v30_request(c, ft))
            out.case('req_30D06_%s_%d' % (zone[:3], i), tz=zone, command='0x30D06', cond=cond,
                     request=find_file_request(c, offset, c['file_type']))
            session = rng.randint(0, 511)
            out.case('push_111040_%d_%s' % (i, zone[:3]), tz=zone, session=session, cond=push_condition(c),
                     request=find_file_v30_push_request(c, session))
    # File type 7 with key kind 0 goes out as 9; with another key kind it stays 7.
    for key_kind, sent in ((0, 9), (1, 7)):
        c, cond = record_condition(rng, key_kind, False)
        c['file_type'] = 7
        cond = cond[:4] + struct.pack('<I', 7) + cond[8:]
        out.case('req_30100_type7_key%d' % key_kind, tz='UTC0', command='0x30100', cond=cond,
                 request=find_file_request(c, 0, sent))
        out.case('req_111040_type7_key%d' % key_kind, tz='UTC0', command='0x111040', cond=cond,
                 request=find_file_v30_request(c, sent))
    inq = bytes(rng.getrandbits(8) for _ in range(24))
    out.case('req_30D21_0', tz='UTC0', command='0x30D21', cond=inq, request=inq)


def push_find_file_cases(out, rng):
    """0x30100 and 0x30D06 of a push-mode device: the 80 bytes come from the push
    area (the first 84 bytes of the condition), file type 7 unchanged."""
    for i in range(6):
        c, _ = record_condition(rng, i % 5, False)
        if i < 2:
            c['file_type'] = 7
        cond = push_condition(c)
        for command in ('0x30100', '0x30D06'):
            out.case('pushff_%s_%d' % (command[2:], i), command=command, cond=cond,
                     request=find_file_request(c, 0, c['file_type']))


def broken_down(secs):
    if secs == 0:
        return [0] * 6
    g = time.gmtime(secs)
    return [g.tm_year, g.tm_mon, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec]


def wire_name(rng):
    n = rng.choice((0, 1, 2, 3, 10, 31, 32))
    return text(rng, n).ljust(32, b'\0')


def cstr(b, n):
    b = b[:n]
    return b.split(b'\0', 1)[0]


def file_head(name, start, stop, size):
    api = bytearray(320)
    nm = cstr(name, 32)
    api[0:len(nm)] = nm
    struct.pack_into('<6I', api, 100, *broken_down(start))
    struct.pack_into('<6I', api, 124, *broken_down(stop))
    struct.pack_into('<I', api, 148, size)
    return api


def record_cases(out, rng):
    for i in range(16):
        name = wire_name(rng)
        start = 0 if i == 3 else rng.randint(1, 2**32 - 1)
        stop = 0 if i == 5 else rng.randint(1, 2**32 - 1)
        size = rng.getrandbits(32)
        wire = name + struct.pack('>III', start, stop, size)
        api = file_head(name, start, stop, size)
        out.case('rec_30100_%d' % i, command='0x30100', wire=wire, api=bytes(api))

        card = text(rng, rng.choice((0, 5, 31, 32))).ljust(32, b'\0')
        number = rng.getrandbits(32)
        b76, b77, b78 = rng.getrandbits(8), rng.choice((0, 1, 2)), rng.getrandbits(8)
        key = struct.pack('>I', number) + card[4:] if b77 == 1 else card
        wire = name + struct.pack('>III', start, stop, size) + key + bytes((b76, b77, b78, rng.getrandbits(8)))
        v30 = file_head(name, start, stop, size)
        k = cstr(key, 32)
        v30[152:152 + len(k)] = k
        v30[184] = b76
        v40 = file_head(name, start, stop, size)
        v40[184] = b76
        v40[186] = b78
        if b77 == 1:
            struct.pack_into('<I', v40, 188, number)
        else:
            v40[152:152 + len(k)] = k
        out.case('rec_111040_%d' % i, command='0x111040', wire=wire, api=bytes(v30), api40=bytes(v40))

        wire = bytes(rng.getrandbits(8) for _ in range(40))
        api = wire[:36] + struct.pack('<I', struct.unpack('>I', wire[36:40])[0])
        out.case('rec_30D06_%d' % i, command='0x30D06', wire=wire, api=api)


def filter_cases(out):
    """Name endings and the two flags: skipped (1) or kept (0)."""
    rows = []
    for digits in range(100):
        name = b'ch01_%02d' % digits
        rows.append((name, 1, 0, 1 if digits in (0, 5, 6) else 0))
        rows.append((name, 0, 1, 1 if (digits < 15 or digits > 20) else 0))
        rows.append((name, 0, 0, 0))
    rows.append((b'ab', 1, 0, 0))    # two characters: N = 240
    rows.append((b'ab', 0, 1, 1))
    rows.append((b'', 0, 1, 1))
    for i, (name, f1, f2, skip) in enumerate(rows):
        out.case('filter_%d' % i, recname=name.ljust(32, b'\0'), first=f1, second=f2, skip=skip)


def main():
    outdir = sys.argv[1]
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 102)
    os.makedirs(outdir, exist_ok=True)
    out = Out(os.path.join(outdir, 'search.vec'))
    request_cases(out, rng)
    record_cases(out, rng)
    filter_cases(out)
    log_vectors.request_cases(out, rng)
    other_vectors.request_cases(out, rng)
    other_vectors.record_cases(out, rng)
    event_vectors.request_cases(out, rng)
    event_vectors.record_cases(out, rng)
    log_vectors.record_cases(out, rng)
    facesearch_vectors.request_cases(out, rng)
    facesearch_vectors.record_cases(out, rng)
    other_vectors.smart_rule_cases(out, rng)
    push_find_file_cases(out, rng)
    event_vectors.major2_record_cases(out, rng)
    out.f.close()


if __name__ == '__main__':
    main()
