# Writes the audio payload of a transport stream as a decoder that takes
# whole blocks of a fixed size sees it: each PES cut down to whole blocks.
# Arguments: the stream, the audio's stream type, the block size, the output.
import sys

src, stream_type, block, dst = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3]), sys.argv[4]
data = open(src, "rb").read()
packets = [data[at:at + 188] for at in range(0, len(data) - 187, 188)]


def payload(p):
    o = 4 + (1 + p[4] if p[3] & 0x20 else 0)
    return p[o:]


pid = None
for p in packets:
    if ((p[1] & 0x1F) << 8 | p[2]) == 0x1000 and p[1] & 0x40:
        s = payload(p)
        s = s[1 + s[0]:]
        end = 3 + ((s[1] & 0x0F) << 8 | s[2]) - 4
        e = 12 + ((s[10] & 0x0F) << 8 | s[11])
        while e < end:
            if s[e] == stream_type:
                pid = (s[e + 1] & 0x1F) << 8 | s[e + 2]
            e += 5 + ((s[e + 3] & 0x0F) << 8 | s[e + 4])
        break
assert pid is not None, "no such stream"
out = bytearray()
pes = None
for p in packets + [None]:
    if p is not None and ((p[1] & 0x1F) << 8 | p[2]) != pid:
        continue
    if p is None or p[1] & 0x40:
        if pes is not None:
            body = pes[9 + pes[8]:]
            out += body[:len(body) // block * block]
        if p is None:
            break
        pes = bytearray(payload(p))
    else:
        pes += payload(p)
open(dst, "wb").write(out)
