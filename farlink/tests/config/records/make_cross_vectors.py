#!/usr/bin/env python3
"""Writes the record vectors of make_config_vectors.py (the same files, cases and
keys) from the second description, flkcross, so that the same C++ tests run
against images that description makes and converts.

usage: make_cross_vectors.py OUTDIR [SEED]
"""

import os
import random
import sys
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import make_config_vectors as base  # noqa: E402
from flkcross import compression as xc, extended as xe, picture as xp  # noqa: E402


def _old_random(rng, size):
    rec = bytearray(rng.randbytes(size))
    rec[0:4] = size.to_bytes(4, "little")
    return rec


def _from_older(first, event):
    return xc.older_to_compression(bytes(first), bytes(event))


picture = types.SimpleNamespace(
    pic_random_wire=lambda rng: bytearray(xp.PICTURE.random_wire(rng)),
    pic_decode=xp.PICTURE.decode,
    pic_random_api=lambda rng: bytearray(xp.PICTURE.random_api(rng)),
    pic_encode=lambda a: xp.PICTURE.encode(bytes(a)),
    comp_random_wire=xc.COMPRESSION_REC.random_wire,
    comp_decode=xc.COMPRESSION_REC.decode,
    comp_random_api=xc.COMPRESSION_REC.random_api,
    comp_encode=xc.COMPRESSION_REC.encode,
    old_pic_random=_old_random,
    old_pic_to_new=lambda old: xp.older_to_picture(bytes(old)),
    new_pic_to_old=lambda new, size: xp.picture_to_older(bytes(new), size),
    comp_from_older=_from_older,
    comp_to_older=lambda rec, size: xc.compression_to_older(bytes(rec), size),
    widen_106_to_204=lambda old: xc.widen_106_to_204(bytes(old)),
    narrow_204_to_106=lambda rec: xc.narrow_204_to_106(bytes(rec)),
)

extended = types.SimpleNamespace(
    random_wire=xe.random_wire,
    decode=xe.decode,
    random_api=lambda rng, counts: bytearray(xe.random_api(rng, counts)),
    encode=xe.encode,
    expand=lambda rec: xe.expand(bytes(rec)),
    reduce=lambda ext: xe.reduce(bytes(ext)),
    EXTENDED_ONLY=xe.EXT_ONLY,
)


def main():
    outdir = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 87087
    os.makedirs(outdir, exist_ok=True)
    rng = random.Random(seed)
    base.picture, base.extended = picture, extended
    for name, fn in (("picture", base.picture_cases), ("compression", base.compression_cases),
                     ("extended", base.extended_cases), ("roads", base.road_cases),
                     ("compression36", base.record_36_cases)):
        out = base.Out(os.path.join(outdir, name + ".vec"))
        fn(out, rng)
        out.close()


if __name__ == "__main__":
    main()
