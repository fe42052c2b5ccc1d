#!/usr/bin/env python3
"""Writes the packets ffprobe reads from a file (stream 0) as 4-byte
little-endian lengths followed by the packet bytes.

usage: ffprobe_packets.py INPUT OUT
"""
import json
import struct
import subprocess
import sys

src, out = sys.argv[1], sys.argv[2]
info = json.loads(subprocess.check_output(
    ["ffprobe", "-v", "error", "-select_streams", "0", "-show_packets", "-show_data", "-of", "json", src]))
with open(out, "wb") as f:
    for p in info["packets"]:
        data = bytearray()
        for line in p["data"].splitlines():
            line = line.strip()
            if not line:
                continue
            hexpart = line.split(":", 1)[1].strip()[:39]
            data += bytes.fromhex(hexpart.replace(" ", ""))
        assert len(data) == int(p["size"]), (len(data), p["size"])
        f.write(struct.pack("<I", len(data)) + data)
