# Copies a transport stream written by FFmpeg, giving its audio stream (type
# 0x06, private data, as FFmpeg writes G.711 and G.726) the stream type given,
# in every program map table (PID 0x1000), with the table's CRC made again.
import sys
src, dst, new_type = sys.argv[1], sys.argv[2], int(sys.argv[3], 0)
data = bytearray(open(src, "rb").read())
def crc32(b):
    c = 0xFFFFFFFF
    for x in b:
        c ^= x << 24
        for _ in range(8):
            c = ((c << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if c & 0x80000000 else (c << 1) & 0xFFFFFFFF
    return c
patched = 0
for at in range(0, len(data) - 187, 188):
    p = data[at:at + 188]
    if p[0] != 0x47 or not (p[1] & 0x40) or ((p[1] & 0x1F) << 8 | p[2]) != 0x1000:
        continue
    o = 4 + (1 + p[4] if p[3] & 0x20 else 0)
    o += 1 + p[o]  # pointer field
    if p[o] != 0x02:
        continue
    end = o + 3 + ((p[o + 1] & 0x0F) << 8 | p[o + 2]) - 4
    e = o + 12 + ((p[o + 10] & 0x0F) << 8 | p[o + 11])
    while e < end:
        if p[e] not in (0x1B, 0x02, 0x10):
            p[e] = new_type
        e += 5 + ((p[e + 3] & 0x0F) << 8 | p[e + 4])
    c = crc32(p[o:end])
    p[end:end + 4] = c.to_bytes(4, "big")
    data[at:at + 188] = p
    patched += 1
assert patched, "no PMT"
open(dst, "wb").write(data)
