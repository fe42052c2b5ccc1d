#!/usr/bin/env python3
"""Plays an RTSP URL with GStreamer's rtspsrc and writes what it depayloads.

usage: gst_play.py URL udp|tcp VIDEO.264 [AUDIO.pcm pcmu|pcma]

The H.264 goes to VIDEO.264 as a byte stream; G.711 is decoded to signed
16-bit little-endian samples. Ends on end of stream, on an error, when no
data came for 2 s after the first, or after 40 s.
"""
import sys
import time

import gi
gi.require_version("Gst", "1.0")
from gi.repository import GLib, Gst  # noqa: E402

Gst.init(None)
url, proto, vout = sys.argv[1], sys.argv[2], sys.argv[3]
aout = sys.argv[4] if len(sys.argv) > 4 else None
alaw = len(sys.argv) > 5 and sys.argv[5] == "pcma"

desc = ("rtspsrc name=src latency=0 protocols=%s location=%s "
        "src. ! application/x-rtp,media=video ! rtph264depay ! "
        "video/x-h264,stream-format=byte-stream ! identity name=vid ! filesink location=%s " % (proto, url, vout))
if aout:
    desc += ("src. ! application/x-rtp,media=audio ! %s ! %s ! audioconvert ! audio/x-raw,format=S16LE ! "
             "identity name=aud ! filesink location=%s" % (
                 "rtppcmadepay" if alaw else "rtppcmudepay", "alawdec" if alaw else "mulawdec", aout))
pipe = Gst.parse_launch(desc)
last = [0.0]


def seen(*_):
    last[0] = time.monotonic()


pipe.get_by_name("vid").connect("handoff", seen)
if aout:
    pipe.get_by_name("aud").connect("handoff", seen)
loop = GLib.MainLoop()
start = time.monotonic()
status = [0]


def on_message(_bus, msg):
    if msg.type == Gst.MessageType.ERROR:
        err, _dbg = msg.parse_error()
        if last[0] == 0.0:
            print("error:", err.message)
            status[0] = 1
        loop.quit()
    elif msg.type == Gst.MessageType.EOS:
        loop.quit()


def tick():
    now = time.monotonic()
    if (last[0] and now - last[0] > 2.0) or now - start > 40:
        loop.quit()
        return False
    return True


bus = pipe.get_bus()
bus.add_signal_watch()
bus.connect("message", on_message)
GLib.timeout_add(100, tick)
pipe.set_state(Gst.State.PLAYING)
loop.run()
pipe.set_state(Gst.State.NULL)
sys.exit(status[0])
