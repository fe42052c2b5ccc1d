#!/usr/bin/env python3
"""Writes the video packets ffprobe reads from an RTSP URL as 4-byte
little-endian lengths followed by the packet bytes (the form of the Vidcore
fixtures' ffprobe_packets.py).

usage: ffprobe_rtsp.py URL udp|tcp OUT
"""
import json
import struct
import subprocess
import sys

url, proto, out = sys.argv[1], sys.argv[2], sys.argv[3]
info = json.loads(subprocess.check_output(
    ["ffprobe", "-v", "error", "-rtsp_transport", proto, "-select_streams", "v:0", "-show_packets", "-show_data",
     "-of", "json", url]))
with open(out, "wb") as f:
    for p in info.get("packets", []):
        data = bytearray()
        for line in p["data"].splitlines():
            line = line.strip()
            if not line:
                continue
            hexpart = line.split(":", 1)[1].strip()[:39]
            data += bytes.fromhex(hexpart.replace(" ", ""))
        assert len(data) == int(p["size"]), (len(data), p["size"])
        f.write(struct.pack("<I", len(data)) + data)
