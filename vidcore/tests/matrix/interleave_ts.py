# Re-orders the whole 188-byte packets of a transport stream as recorders
# interleave them: every packet of an audio PES but its first moves behind
# video packets, so an audio PES is spread over the video PES around it and
# a video PES is cut by the audio packets. Each PID keeps the order of its
# own packets (continuity counters stay right); tables stay where they are.
# Arguments: the stream in, the stream out, the audio PID, packets of delay.
import sys

src, dst, audio, delay = sys.argv[1], sys.argv[2], int(sys.argv[3], 0), float(sys.argv[4])
data = open(src, "rb").read()
packets = [data[at:at + 188] for at in range(0, len(data) - 187, 188)]
assert all(p[0] == 0x47 for p in packets)
keys = []
last = {}
within = 0
moved = 0
for i, p in enumerate(packets):
    pid = (p[1] & 0x1F) << 8 | p[2]
    key = float(i)
    if pid == audio:
        within = 0 if p[1] & 0x40 else within + 1
        key += delay * within
        moved += within > 0
    key = max(key, last.get(pid, -1.0) + 1e-3)
    last[pid] = key
    keys.append(key)
order = sorted(range(len(packets)), key=lambda i: (keys[i], i))
assert moved > 0, "no audio PES of several packets"
open(dst, "wb").write(b"".join(packets[i] for i in order))
