#!/usr/bin/python3
"""Reads the maker's recordings with struct, apart from the probe's own code, and prints
what a probe must report as key=value lines."""
import struct
import sys

VIDEO_TYPES = {0x01: 2, 0x02: 2, 0x10: 3, 0x1B: 0x100, 0x24: 5, 0xB2: 5, 0x80: 6, 0xB0: 1, 0xB1: 4}
AUDIO_TYPES = {0x03: 0x2000, 0x04: 0x2000, 0x0F: 0x2001, 0x90: 0x7111, 0x91: 0x7110, 0x92: 0x7221,
               0x93: 0x7231, 0x96: 0x7260, 0x98: 0x7262, 0x99: 0x7290, 0x9C: 0x7001, 0x9D: 0x7000}
OLD_SIZES = {0x1001: (352, 288, 240), 0x1002: (176, 144, 128), 0x1003: (704, 576, 480), 0x1004: (704, 288, 240),
             0x1005: (96, 80, 64), 0x1006: (320, None, 240), 0x1007: (160, None, 128), 0x1008: (528, 384, 320)}


def first_video_guess(b):
    if b[:3] == b'\0\0\1' and b[3] in (0x00, 0xB8):
        return 2
    if b[:4] == b'\0\0\0\1':
        return 0x100
    if b[:3] == b'\0\0\1' and b[3] in (0xB0, 0xB6):
        return 3
    if b[:4] == b'\xff\xd8\xff\xfe':
        return 4
    return 1


def groups(data):
    out = {}
    pos = 0
    while pos + 48 <= len(data):
        start, _, _, kind, count, size, ftype, rate = struct.unpack_from('<8I', data, pos)
        if start != 1 or kind not in (0x1000, 0x1001):
            pos += 1
            continue
        p = pos + 48
        for _ in range(count - 0x1000):
            btype, = struct.unpack_from('<H', data, p)
            length, = struct.unpack_from('<I', data, p + 16)
            body = data[p + 20:p + 20 + length]
            if kind == 0x1000 and 'video' not in out and 0x1003 <= btype <= 0x1005:
                out.update(video=first_video_guess(body), width=size & 0xFFFF, height=size >> 16,
                           framerate=rate - 0x1000)
            if kind == 0x1001 and 'audio' not in out and btype in (0x1001, 0x1002) and length in (80, 640):
                out.update(audio=0x7221 if length == 80 else 0x7110, samplerate=16000 if length == 80 else 8000,
                           channels=1, bits=16, bitrate=16000)
            p += 20 + length
        pos = p
        if 'video' in out and 'audio' in out:
            break
    return out


def descriptors(loop, seen, out):
    i = 0
    while i + 2 <= len(loop):
        tag, n = loop[i], loop[i + 1]
        d = loop[i:i + 2 + n]
        if tag in (0x40, 0x41) and d[2:4] == b'ZQ':
            seen[0] = True
        elif tag == 0x42 and seen[0]:
            w, h = struct.unpack_from('>HH', d, 6)
            interval = (struct.unpack_from('>H', d, 13)[0] << 7) | (d[15] >> 1)
            out.update(width=w, height=h, framerate=90000 // interval if interval else 25)
        elif tag == 0x43 and seen[0]:
            out.update(channels=(d[4] & 1) + 1, samplerate=(struct.unpack_from('>H', d, 5)[0] << 6) | (d[7] >> 2),
                       bitrate=(struct.unpack_from('>H', d, 8)[0] << 6) | (d[10] >> 2), bits=16)
        i += 2 + n


def program_stream(data):
    at = data.find(b'\0\0\1\xba')
    m = data.find(b'\0\0\1\xbc', at)
    length, = struct.unpack_from('>H', data, m + 4)
    info_len, = struct.unpack_from('>H', data, m + 8)
    out = {'system': 2}
    seen = [False]
    descriptors(data[m + 10:m + 10 + info_len], seen, out)
    p = m + 12 + info_len
    while p < m + 6 + length - 4:
        stype, _, es_len = struct.unpack_from('>BBH', data, p)
        if stype in VIDEO_TYPES:
            out['video'] = VIDEO_TYPES[stype]
        elif stype in AUDIO_TYPES:
            out['audio'] = AUDIO_TYPES[stype]
        if seen[0]:
            descriptors(data[p + 4:p + 4 + es_len], seen, out)
        p += 4 + es_len
    out['origin'] = 1 if seen[0] else 0
    return out


def main(path):
    data = open(path, 'rb').read()
    tag = data[:4]
    out = {}
    if data.find(b'\0\0\1\xba') >= 0 and data.find(b'\0\0\1\xbc') >= 0 and tag == b'ZQWB' and \
            struct.unpack_from('<H', data, 8)[0] == 2:
        out = program_stream(data)
    elif tag == b'ZQWB':
        _, system, video, audio, ch, bits, rate, bitrate = struct.unpack_from('<4s4xHHHBBII', data)
        out = dict(system=1, audio=audio, channels=ch, bits=bits, samplerate=rate, bitrate=bitrate)
        g = groups(data[40:])
        out['video'] = g.get('video', 0)
        out['framerate'] = g.get('framerate', 0)
        out.update({k: g[k] for k in ('width', 'height') if k in g})
    elif tag in (b'4ZQB', b'4WQB', b'2WVB', b'4WVB'):
        standard, chcode, bits, rate, sizeword, audiocode = struct.unpack_from('<HHHIII', data, 18)
        if sizeword in OLD_SIZES:
            w, pal, ntsc = OLD_SIZES[sizeword]
            h = pal if standard == 0x1001 else ntsc
        else:
            w, h = sizeword & 0xFFFF, struct.unpack_from('<H', data, 30)[0]
        audio = {0x1011: 0x7221, 0x1012: 0x7221, 0x1013: 0x7221, 0x7221: 0x7221, 0x1014: 0x2000,
                 0x7110: 0x7110, 0x7111: 0x7111}.get(audiocode, 0)
        out = dict(system=1, video={b'4ZQB': 1, b'2WVB': 2, b'4WVB': 3}.get(tag, 0), width=w, height=h,
                   audio=audio, channels=data[20], bits=data[22], samplerate=rate)
        g = groups(data[40:])
        if 'video' in g or 'audio' in g:
            out['video'] = g.get('video', 0)
            out['framerate'] = g.get('framerate', 0)
    elif data.find(b'\0\0\1\xba') >= 0:
        out = program_stream(data)
    else:
        out = dict(system=1, **groups(data))
    for k, v in sorted(out.items()):
        print('%s=%d' % (k, v))


main(sys.argv[1])
