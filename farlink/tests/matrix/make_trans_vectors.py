#!/usr/bin/env python3
"""Start request bodies of the passive transcode, from the layout written here
with Python's struct module: the stream info (72), the compression record's
place (116 bytes, left zero here: its own converter has its own vectors), the
transcode block and the extra data.

Usage: make_trans_vectors.py OUTDIR  (writes OUTDIR/trans_vectors.txt)"""
import os
import random
import struct
import sys


def body(stream_id, channel, selector, link_mode, value6, data_mode, extra):
    info = struct.pack('>I32sI32x', 72, stream_id, channel)
    compression = bytes(116)
    block = struct.pack('>IBBB37xHH', 44, selector, link_mode, value6, data_mode, len(extra))
    return info + compression + block + extra


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(0x5A7E)
    lines = []
    cases = [
        (b'stream-0001', 1, 0, 0, 0, 1, b''),
        (b'X' * 32, 0x01020304, 1, 1, 0xAB, 2, bytes(rnd.getrandbits(8) for _ in range(100))),
        (b'cam/7', 7, 0, 0, 3, 2, bytes(rnd.getrandbits(8) for _ in range(2048))),
    ]
    for i, (sid, channel, selector, mode, v6, dmode, extra) in enumerate(cases):
        lines += ['case %d' % i, 'id ' + sid.hex(), 'channel %d' % channel, 'selector %d' % selector,
                  'linkmode %d' % mode, 'value6 %d' % v6, 'datamode %d' % dmode, 'extra ' + extra.hex(),
                  'body ' + body(sid, channel, selector, mode, v6, dmode, extra).hex(), 'end']
    with open(os.path.join(out, 'trans_vectors.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
