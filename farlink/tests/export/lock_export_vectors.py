#!/usr/bin/env python3
"""Writes the vectors of the lock exports: each call's record as the caller
fills it, the body the device must receive, the device's answer and the record
the caller must get back.

usage: lock_export_vectors.py OUTFILE"""

import os
import random
import struct
import sys


def hexs(b):
    return bytes(b).hex()


def date_time(rng):
    return [rng.randint(2000, 2037), rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
            rng.randint(0, 59), rng.randint(0, 59)]


def by_time_cond(rng):
    """The channel condition (76 bytes): API in host order, wire in network order."""
    words = date_time(rng) + date_time(rng) + [rng.getrandbits(32) for _ in range(3)]
    half = rng.getrandbits(16)
    tail = bytes(rng.getrandbits(8) for _ in range(5))
    junk = bytes(rng.getrandbits(8) | 1 for _ in range(5))  # 71-75: not carried
    api = struct.pack('<I15IH', 76, *words, half) + tail + junk
    wire = struct.pack('>I15IH', 76, *words, half) + tail + bytes(5)
    return api, wire


def stream_by_time_cond(rng):
    """The stream condition (144 bytes)."""
    times = date_time(rng) + date_time(rng)
    w52, w88, w124, w128 = (rng.getrandbits(32) for _ in range(4))
    stream_id = bytes(rng.getrandbits(8) for _ in range(32))
    junk1 = bytes(rng.getrandbits(8) | 1 for _ in range(32))  # 92-123: not carried
    half = rng.getrandbits(16)
    tail = bytes(rng.getrandbits(8) for _ in range(5))
    junk2 = bytes(rng.getrandbits(8) | 1 for _ in range(5))  # 139-143: not carried

    def form(order, size_order, j1, j2):
        return (struct.pack(size_order + 'I', 144) + struct.pack(order + '12I', *times) +
                struct.pack(order + 'I', w52) + stream_id + struct.pack(order + 'I', w88) + j1 +
                struct.pack(order + '2IH', w124, w128, half) + tail + j2)
    return form('<', '<', junk1, junk2), form('>', '>', bytes(32), bytes(5))


def time_range(rng):
    """The device's locked range (72 bytes) and what the caller gets."""
    times = date_time(rng) + date_time(rng)
    junk = bytes(rng.getrandbits(8) | 1 for _ in range(20))
    wire = struct.pack('>13I', 72, *times) + junk
    api = struct.pack('<13I', 72, *times) + bytes(20)
    return wire, api


def main():
    rng = random.Random(110)
    out = []

    def case(label, **values):
        out.append('case ' + label)
        for k, v in values.items():
            out.append('%s %s' % (k, v if isinstance(v, str) else hexs(v)))
        out.append('end')

    for command, name in ((0x30112, 'lock'), (0x30113, 'unlock')):
        text = 'ch%02d_%04d.mp4' % (rng.randint(1, 32), rng.randint(0, 9999))
        case('byname_' + name, command='0x%X' % command, name=text.encode(), body=text.encode())
    for flag, command in ((5, 0x30112), (0, 0x30113)):
        record = bytes(rng.getrandbits(8) for _ in range(32)) + struct.pack('<I', rng.getrandbits(32))
        body = record[:32] + struct.pack('>I', struct.unpack('<I', record[32:36])[0]) + bytes(548 - 36)
        case('v40_%d' % flag, command='0x%X' % command, flag=str(flag), record=record, body=body)
    for name, command, make in (('bytime_lock', 0x30114, by_time_cond), ('bytime_unlock', 0x30115, by_time_cond),
                                ('stream_lock', 0x30118, stream_by_time_cond),
                                ('stream_unlock', 0x30119, stream_by_time_cond)):
        api, wire = make(rng)
        reply, result = time_range(rng)
        case(name, command='0x%X' % command, cond=api, body=wire, reply=reply, result=result)
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
