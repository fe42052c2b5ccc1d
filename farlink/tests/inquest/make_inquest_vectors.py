#!/usr/bin/env python3
"""Vectors of the inquest records, the two time records and the record of
upload command 0x116146, from a description of their layouts written here with
Python's struct module. Each case is a source record (random bytes, so that bytes a record does not carry show up if
they are carried), the direction, and the target the conversion must give, or
the error it must fail with.

Usage: make_inquest_vectors.py OUTDIR  (writes OUTDIR/inquest_vectors.txt)"""
import os
import random
import struct
import sys

# A field: (source offset, target offset, kind) with kind 'L' (32-bit word),
# 'H' (16-bit word) or an int n (n bytes copied as they are). Offsets are the
# same in both forms unless a record says otherwise.


def same(off, kind):
    return (off, off, kind)


def cdrw():
    f = [same(4, 'L')] + [same(8 + 4 * i, 'L') for i in range(64)]
    f += [same(264, 'L'), same(292, 'L'), same(296, 'L'), same(300, 'L'), same(304, 64)]
    return f


def file_entry(base=0):
    return [same(base, 36), same(base + 36, 'L')]


def file_list():
    f = [same(0, 'L')]
    for i in range(20):
        f += file_entry(4 + 40 * i)
    return f + [same(804, 'L'), same(808, 'L')]


def cdw_state():
    f = [same(0, 'L')]
    for e in range(4):
        b = 4 + 24 * e
        f += [same(b + 4 * w, 'L') for w in range(5)] + [same(b + 20, 1)]
    return f + [same(100, 'H'), same(102, 5)]


def pip():
    f = [same(0, 3)]
    for e in range(3):
        b = 4 + 8 * e
        f += [same(b, 1), same(b + 4, 'H'), same(b + 6, 'H')]
    return f


def pip40():
    f = [same(4, 4)]
    for e in range(16):
        b = 40 + 44 * e
        f += [same(b, 1)] + [same(b + 4 + 2 * w, 'H') for w in range(4)]
    return f


def pip30to40(to_api):
    f = []
    pairs = [(0, 4, 3)]
    for k in range(3):
        w, a = 4 + 8 * k, 40 + 44 * k
        pairs += [(w, a, 1), (w + 4, a + 4, 'H'), (w + 6, a + 6, 'H')]
    for w, a, kind in pairs:
        f.append((w, a, kind) if to_api else (a, w, kind))
    return f


def time24():
    return [same(4 * i, 'L') for i in range(6)]


def time8():
    return [same(0, 'H'), same(2, 6)]


def cfg116146():
    f = [same(4, 'L'), same(8, 64)]
    for b in (72, 80):
        f += [same(b, 'H'), same(b + 2, 6)]
    return f + [same(88, 'L'), same(92, 1), same(93, 1), same(94, 1)]


def secret():
    return [same(0, 16)]


def sysinfo(src):
    f = [same(0, 'L'), same(4, 'L'), same(8, 'L')]
    for b in (12, 44):
        f += [same(b, 'H'), same(b + 2, 'H')]
    f.append(same(76, 'L'))
    for b in (200, 248):
        f.append(same(b, 32))
        if src[b + 33] in (0, 1):
            f.append(same(b + 32, 1))
        f += [same(b + 33, 4)]
    return f


def convert(src, tsize, fields, to_api, fill=None):
    """The target: zeros (or `fill` when nothing is zeroed), then each field."""
    dst = bytearray(fill if fill is not None else bytes(tsize))
    sfmt, dfmt = ('>', '<') if to_api else ('<', '>')
    for s, d, kind in fields:
        if isinstance(kind, int):
            dst[d:d + kind] = src[s:s + kind]
        else:
            n = struct.calcsize('<' + kind)
            (v,) = struct.unpack(sfmt + kind, bytes(src[s:s + n]))
            dst[d:d + n] = struct.pack(dfmt + kind, v)
    return dst


# name: (wire size, api size, fields(to_api, src), extra(dst, to_api), zeroes target, size check)
def size_word_368(dst, to_api):
    dst[0:4] = struct.pack('<L' if to_api else '>L', 368)


def versioned_head_220(dst, to_api):
    # 16-bit length, version byte 0, high length byte 0
    dst[0:4] = struct.pack('>HBB', 220, 0, 0)


def byte7(dst, to_api):
    if to_api:
        dst[7] = 3


RECORDS = {
    'ConvertInquestCDRWScheme': (368, 368, lambda t, s: cdrw(), size_word_368, True),
    'ConvertInquestFileEntry': (40, 40, lambda t, s: file_entry(), None, True),
    'ConvertInquestFileList': (812, 812, lambda t, s: file_list(), None, True),
    'ConvertInquestCDWState': (124, 124, lambda t, s: cdw_state(), None, True),
    'ConvertInquestPIPStatus': (28, 28, lambda t, s: pip(), None, True),
    'ConvertInquestPIPStatusV40': (744, 744, lambda t, s: pip40(), None, True),
    'ConvertInquestPIPStatusV30ToV40': (28, 744, lambda t, s: pip30to40(t), byte7, True),
    'ConvertInquestSecretKey': (80, 80, lambda t, s: secret(), None, True),
    'ConvertInquestSystemInfo': (320, 320, lambda t, s: sysinfo(s), None, True),
    'ConvertCfg0x116146': (220, 220, lambda t, s: cfg116146(), versioned_head_220, True),
    'ConvertTime': (24, 24, lambda t, s: time24(), None, False),
    'ConvertTimeEx': (8, 8, lambda t, s: time8(), None, False),
}


def size_rule(name, src, to_api):
    """None when the source may be converted, else the error number."""
    if name == 'ConvertInquestPIPStatusV40':
        v = struct.unpack('>H' if to_api else '<H', bytes(src[0:2]))[0]
        return None if v == 744 else (6 if to_api else 17)
    if name == 'ConvertInquestPIPStatusV30ToV40' and not to_api:
        v = struct.unpack('<H', bytes(src[0:2]))[0]
        return None if v == 744 else 17
    if name == 'ConvertCfg0x116146':
        # Application to wire only, with the size word 220.
        if to_api:
            return 17
        return None if struct.unpack('<L', bytes(src[0:4]))[0] == 220 else 17
    return None


def set_size(name, src, to_api, wrong):
    """Writes the source's size word, right or one too large."""
    if name == 'ConvertCfg0x116146' and not to_api:
        src[0:4] = struct.pack('<L', 221 if wrong else 220)
    if name == 'ConvertInquestPIPStatusV40' or (name == 'ConvertInquestPIPStatusV30ToV40' and not to_api):
        src[0:2] = struct.pack('>H' if to_api else '<H', 745 if wrong else 744)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(0x1A0E)
    lines = []
    for name, (wsize, asize, fields, extra, zeroes) in RECORDS.items():
        for to_api in (True, False):
            ssize, tsize = (wsize, asize) if to_api else (asize, wsize)
            for k in range(4):
                src = bytearray(rnd.getrandbits(8) for _ in range(ssize))
                if name == 'ConvertInquestSystemInfo' and k % 2 == 0:
                    # Both sides of the rule for the byte at 32 of each entry.
                    src[200 + 33] = k // 2
                    src[248 + 33] = 7
                wrong = k == 3
                set_size(name, src, to_api, wrong)
                fill = None if zeroes else bytes(rnd.getrandbits(8) for _ in range(tsize))
                lines.append('case %s/%s/%d' % (name, 'to-api' if to_api else 'to-wire', k))
                lines.append('conv ' + name)
                lines.append('dir %d' % (1 if to_api else 0))
                lines.append('src ' + src.hex())
                if fill is not None:
                    lines.append('fill ' + fill.hex())
                error = size_rule(name, src, to_api)
                if error is not None:
                    lines.append('error %d' % error)
                else:
                    dst = convert(src, tsize, fields(to_api, src), to_api, fill)
                    if extra:
                        extra(dst, to_api)
                    lines.append('want ' + dst.hex())
                lines.append('end')
    with open(os.path.join(out, 'inquest_vectors.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
