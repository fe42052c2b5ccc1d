#!/usr/bin/env python3
"""Writes the SDP that GStreamer's RTSP server answers a DESCRIBE with.

usage: describe_gst_server.py OUT.sdp

The server publishes H.264 with G.711 A-law on a loopback port; one DESCRIBE
over a plain socket, its body written as it came.
"""
import socket
import sys
import threading

import gi
gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

Gst.init(None)
server = GstRtspServer.RTSPServer()
server.set_address("127.0.0.1")
server.set_service("0")
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch(
    "( videotestsrc ! video/x-raw,width=160,height=120,framerate=25/1 ! x264enc ! rtph264pay name=pay0 pt=96 "
    "audiotestsrc ! audio/x-raw,rate=8000,channels=1 ! alawenc ! rtppcmapay name=pay1 pt=8 )")
server.get_mount_points().add_factory("/cam", factory)
server.attach(None)
port = server.get_bound_port()
loop = GLib.MainLoop()
threading.Thread(target=loop.run, daemon=True).start()

s = socket.create_connection(("127.0.0.1", port), timeout=20)
s.sendall(("DESCRIBE rtsp://127.0.0.1:%d/cam RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n" % port).encode())
data = b""
while b"\r\n\r\n" not in data:
    data += s.recv(4096)
head, _, body = data.partition(b"\r\n\r\n")
length = 0
for line in head.split(b"\r\n"):
    if line.lower().startswith(b"content-length:"):
        length = int(line.split(b":", 1)[1])
while len(body) < length:
    body += s.recv(4096)
s.close()
loop.quit()
if not head.startswith(b"RTSP/1.0 200") or not body.startswith(b"v=0"):
    raise SystemExit("no SDP from the server: %r" % head[:80])
with open(sys.argv[1], "wb") as f:
    f.write(body[:length])
