#!/usr/bin/env python3
"""Lists the groups of a recording in the maker's stream format.

The file is a 40-byte media header followed by groups. A group is a 48-byte
header of little-endian 32-bit words (start word 1 at 0, 0x1000 + frame
number at 4, clock in 1/64 s at 8, 0x1000 video / 0x1001 audio at 12,
0x1000 + block count at 16, ...), then its blocks, each a 20-byte block
header whose length of the data behind it sits at offset 16.

Prints one line per group: "video|audio <frame number> <clock> <blocks>".
Exits with 1 when the stream breaks off inside a group.
"""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    at = 40
    while at < len(data):
        if at + 48 > len(data):
            return 1
        words = struct.unpack_from("<12I", data, at)
        if words[0] != 1:
            return 1
        number = words[1] - 0x1000
        clock = words[2]
        kind = "video" if words[3] == 0x1000 else "audio"
        blocks = words[4] - 0x1000
        at += 48
        for _ in range(blocks):
            if at + 20 > len(data):
                return 1
            (length,) = struct.unpack_from("<I", data, at + 16)
            at += 20 + length
            if at > len(data):
                return 1
        print(kind, number, clock, blocks)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
