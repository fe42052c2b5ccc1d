#!/usr/bin/env python3
"""FFmpeg's program stream as a reader of stream maps takes it: a program
stream map (H.264, or the video stream type given, on stream id 0xE0, and MPEG audio on 0xC0 where the file
has it) behind the first pack header, and the video PES packets, which
FFmpeg's DVD muxer puts on 0xE2, on 0xE0.

usage: add_ps_map.py in.vob out.mpg [video stream type, default 0x1B]"""
import struct
import sys

src, dst = sys.argv[1], sys.argv[2]
video_type = int(sys.argv[3], 0) if len(sys.argv) > 3 else 0x1B
d = bytearray(open(src, "rb").read())
if d[:4] != b"\x00\x00\x01\xba" or (d[4] >> 6) != 1:
    sys.exit("not an MPEG-2 program stream")

audio = False
i = 0
while i + 6 <= len(d):
    if d[i:i + 3] != b"\x00\x00\x01":
        i += 1
        continue
    sid = d[i + 3]
    if sid == 0xBA:
        i += 14 + (d[i + 13] & 7)
        continue
    length = struct.unpack(">H", d[i + 4:i + 6])[0]
    if sid == 0xE2:
        d[i + 3] = 0xE0
    elif sid == 0xC0:
        audio = True
    elif sid == 0xBB:
        # The system header's stream entries (3 bytes each from byte 12).
        for k in range(i + 12, i + 6 + length, 3):
            if d[k] == 0xE2:
                d[k] = 0xE0
    i += 6 + length

# current_next 1, version 0; marker; no program descriptors; one entry; CRC
# not checked by the reader.
entries = bytes([video_type, 0xE0]) + struct.pack(">H", 0)
if audio:
    entries += bytes([0x03, 0xC0]) + struct.pack(">H", 0)
body = bytes([0x80, 0x01]) + struct.pack(">HH", 0, len(entries)) + entries
psm = b"\x00\x00\x01\xbc" + struct.pack(">H", len(body) + 4) + body + b"\x00\x00\x00\x00"
at = 14 + (d[13] & 7)
open(dst, "wb").write(bytes(d[:at]) + psm + bytes(d[at:]))
