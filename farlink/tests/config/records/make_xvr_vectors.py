#!/usr/bin/env python3
"""Writes the vectors of the recorder unit's records from the flkxvr
description.

usage: make_xvr_vectors.py OUTDIR [SEED]"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from flkalarmhost import direct  # noqa: E402
from flkxvr import conditions  # noqa: E402


def write(f, name, **kv):
    f.write('case %s\n' % name)
    for k, v in kv.items():
        f.write('%s %s\n' % (k, bytes(v).hex() if isinstance(v, (bytes, bytearray)) else v))
    f.write('end\n')


def condition_cases(f, rng):
    for cmd, name, size, wire, enc in conditions.CONDITIONS:
        for i in range(3):
            api = bytearray(rng.randrange(256) for _ in range(size))
            if cmd == 6161:
                api[0:144] = direct.ip_to_api(bytes(rng.randrange(256) for _ in range(4)) + direct.random_v6(rng))
            e, w = enc(bytes(api))
            write(f, 'cond%d_%d' % (cmd, i), cmd=cmd, conv=name, wiresize=wire, api=api, wire=w)
        if cmd not in (6408,):
            api = bytes(rng.randrange(256) for _ in range(size - 1 if cmd != 6161 else 145))
            e, w = enc(api)
            write(f, 'cond%d_short' % cmd, cmd=cmd, conv=name, wiresize=wire, api=api,
                  **(dict(error=e) if e else dict(wire=w)))
    # 12 caller bytes: the count 3 and the three words.
    api = bytes(range(1, 13))
    e, w = conditions.cond6408(api)
    assert w.hex() == '00000003' '04030201' '08070605' '0c0b0a09'
    write(f, 'cond6408_twelve', cmd=6408, conv='ConvertXVRCond6408', wiresize=16, api=api, wire=w)


def main():
    outdir = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 20261218
    os.makedirs(outdir, exist_ok=True)
    rng = random.Random(seed)
    with open(os.path.join(outdir, 'xvr_conditions.vec'), 'w') as f:
        condition_cases(f, rng)


if __name__ == '__main__':
    main()
