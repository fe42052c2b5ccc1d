#!/usr/bin/env python3
"""Writes the vectors of the backup conditions: the caller's condition of each
of the five types (host words, little-endian here) and the body a device must
receive (big-endian), from this description alone.

Caller times are six 32-bit words (year, month, day, hour, minute, second).
Bodies that carry a time as seconds take it as local standard time of the zone
named by the case (no daylight saving).

usage: make_backup_vectors.py OUTDIR [SEED]"""

import calendar
import os
import random
import struct
import sys

# POSIX TZ strings with their standard offsets east of UTC, in seconds.
ZONES = (('CST-8', 8 * 3600), ('EST5EDT,M3.2.0,M11.1.0', -5 * 3600))


def date_time(rng, summer):
    month = rng.choice((6, 7, 8)) if summer else rng.randint(1, 12)
    return [rng.randint(2001, 2035), month, rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59),
            rng.randint(0, 59)]


def seconds(dt, offset):
    return calendar.timegm(tuple(dt) + (0, 0, 0)) - offset


def noise(rng, n):
    return bytes(rng.randrange(256) for _ in range(n))


def text(rng, n):
    return bytes(rng.choice(b'ABCDEFGHJKLMNPQRSTUVWXYZ0123456789') for _ in range(n))


def host_time(dt):
    return struct.pack('<6I', *dt)


def by_name(rng, offset, summer):
    """Type 1: 3832-byte condition, 1672-byte body."""
    word = rng.getrandbits(32)
    cond = struct.pack('<I', word)
    body = struct.pack('>I', word)
    for _ in range(20):
        name = text(rng, rng.randint(0, 100))
        start, stop = date_time(rng, summer), date_time(rng, summer)
        size = rng.getrandbits(32)
        label = noise(rng, 32)
        flag = rng.randrange(256)
        entry = name.ljust(100, b'\0') + host_time(start) + host_time(stop) + struct.pack('<I', size) + label
        entry += bytes([flag]) + noise(rng, 3)
        assert len(entry) == 188
        cond += entry
        wire = name.ljust(100, b'\0')[:32]
        wire += struct.pack('>III', seconds(start, offset) & 0xFFFFFFFF, seconds(stop, offset) & 0xFFFFFFFF, size)
        wire += label + bytes([flag]) + bytes(3)
        assert len(wire) == 80
        body += wire
    label = noise(rng, 32)
    a, b = rng.randrange(256), rng.randrange(256)
    cond += label + bytes([a, b])
    cond += noise(rng, 3832 - len(cond))
    body += label + bytes([a, b])
    body = body.ljust(1672, b'\0')
    return cond, body


def by_time(rng, offset, summer):
    """Type 2: 120-byte condition, 124-byte body; the times go out as six words."""
    channel = rng.getrandbits(32)
    start = date_time(rng, summer)
    stop = list(start)
    stop[0] += 1
    label = noise(rng, 32)
    a, b, c = rng.randrange(256), rng.randrange(256), rng.randrange(256)
    cond = struct.pack('<I', channel) + host_time(start) + host_time(stop) + label + bytes([a, b, c])
    cond += noise(rng, 120 - len(cond))
    body = struct.pack('>I6I6I', channel, *(start + stop)) + label + bytes([a, 0, b, c])
    body = body.ljust(124, b'\0')
    return cond, body


def picture(rng, offset, summer):
    """Type 3: 8276-byte condition, 7276-byte body."""
    word, count = rng.getrandbits(32), rng.randint(0, 50)
    cond = struct.pack('<II', word, count)
    body = struct.pack('>II', 7276, count)
    for _ in range(50):
        name = noise(rng, 64)
        when = date_time(rng, summer)
        w = rng.getrandbits(32)
        data = noise(rng, 40)
        a, b = rng.randrange(256), rng.randrange(256)
        entry = name + host_time(when) + struct.pack('<I', w) + data + bytes([a, b]) + noise(rng, 30)
        assert len(entry) == 164
        cond += entry
        wire = name + struct.pack('>II', seconds(when, offset) & 0xFFFFFFFF, w) + data + bytes([a, b]) + bytes(30)
        assert len(wire) == 144
        body += wire
    label = noise(rng, 32)
    spare, value = rng.randrange(256), rng.randrange(256)
    cond += label + bytes([spare, value])
    cond += noise(rng, 8276 - len(cond))
    body += label + bytes([0, value])
    body = body.ljust(7276, b'\0')
    return cond, body


def type4(rng, offset, summer):
    """Type 4: 364 bytes both ways: a word, two 80-byte entries, zeros."""
    word = rng.getrandbits(32)
    cond = struct.pack('<I', word)
    body = struct.pack('>I', word)
    for _ in range(2):
        words = [rng.getrandbits(32) for _ in range(12)]
        a, b = rng.randrange(256), rng.randrange(256)
        half, last = rng.getrandbits(16), rng.getrandbits(32)
        cond += struct.pack('<12I', *words) + bytes([a, b]) + struct.pack('<HI', half, last) + noise(rng, 24)
        body += struct.pack('>12I', *words) + bytes([a, b]) + struct.pack('>HI', half, last) + bytes(24)
    cond += noise(rng, 364 - len(cond))
    body = body.ljust(364, b'\0')
    return cond, body


def type5(rng, offset, summer):
    """Type 5: 196 bytes both ways: the length 196, 32 and 128 bytes, three bytes."""
    cond = noise(rng, 196)
    body = struct.pack('>I', 196) + cond[4:164] + cond[164:167]
    body = body.ljust(196, b'\0')
    return cond, body


MAKERS = {1: by_name, 2: by_time, 3: picture, 4: type4, 5: type5}


def main():
    out_dir = sys.argv[1]
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 105)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, 'backup.vec'), 'w') as f:
        for zone, offset in ZONES:
            for kind, make in MAKERS.items():
                for i in range(6):
                    summer = i % 2 == 1
                    cond, body = make(rng, offset, summer)
                    f.write('case backup_%d_%s_%d\n' % (kind, zone[:3], i))
                    f.write('tz %s\ntype %d\ncond %s\nbody %s\nend\n' % (zone, kind, cond.hex(), body.hex()))


if __name__ == '__main__':
    main()
