#!/usr/bin/env python3
"""Plays an RTSP URL with GStreamer's rtspsrc for a while and writes what it
depayloads.

usage: gst_record.py URL udp|tcp SECONDS VIDEO.264 [AUDIO.pcm]

The H.264 goes to VIDEO.264 as a byte stream; G.711 A-law is decoded to
signed 16-bit little-endian samples. Ends SECONDS after the first data, on
an error, or after 40 s.
"""
import sys
import time

import gi
gi.require_version("Gst", "1.0")
from gi.repository import GLib, Gst  # noqa: E402

Gst.init(None)
# pad-added comes on the streaming threads, two pads at once; PyGObject makes
# its wrapper classes on first use, and two threads making them together can
# get two different Caps classes ("Expected Gst.Caps, but got ...Gst.Caps").
# Made here first, on the main thread.
_warm = Gst.Caps.from_string("application/x-rtp,media=video")
_warm.get_structure(0).get_string("media")
Gst.ElementFactory.make("capsfilter", None).set_property("caps", _warm)
url, proto, seconds, vout = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
aout = sys.argv[5] if len(sys.argv) > 5 else None

pipe = Gst.Pipeline.new("record")
src = Gst.ElementFactory.make("rtspsrc", "src")
src.set_property("location", url)
src.set_property("latency", 0)
src.set_property("protocols", proto)
pipe.add(src)
first = [0.0]


def seen(*_):
    if not first[0]:
        first[0] = time.monotonic()


def branch(names, out):
    els = []
    for spec in names:
        name, _, caps = spec.partition("|")
        e = Gst.ElementFactory.make(name, None)
        if caps:
            e.set_property("caps", Gst.Caps.from_string(caps))
        els.append(e)
    ident = Gst.ElementFactory.make("identity", None)
    ident.connect("handoff", seen)
    sink = Gst.ElementFactory.make("filesink", None)
    sink.set_property("location", out)
    # Unbuffered: filesink's own buffer would hold a short stream until EOS,
    # and a stop racing that last write leaves the stream's file empty.
    sink.set_property("buffer-mode", 2)
    els += [ident, sink]
    for e in els:
        pipe.add(e)
    for x, y in zip(els, els[1:]):
        x.link(y)
    for e in els:
        e.sync_state_with_parent()
    return els[0]


def pad_added(_src, pad):
    caps = pad.get_current_caps() or pad.query_caps(None)
    media = caps.get_structure(0).get_string("media")
    if media == "video":
        head = branch(["rtph264depay", "capsfilter|video/x-h264,stream-format=byte-stream,alignment=au"], vout)
    elif media == "audio" and aout:
        head = branch(["rtppcmadepay", "alawdec", "audioconvert", "capsfilter|audio/x-raw,format=S16LE"], aout)
    else:
        return
    pad.link(head.get_static_pad("sink"))


src.connect("pad-added", pad_added)
loop = GLib.MainLoop()
start = time.monotonic()
status = [0]


def on_message(_bus, msg):
    if msg.type == Gst.MessageType.ERROR:
        err, _dbg = msg.parse_error()
        print("error:", err.message)
        status[0] = 1
        loop.quit()
    elif msg.type == Gst.MessageType.EOS:
        loop.quit()


def tick():
    now = time.monotonic()
    if (first[0] and now - first[0] > seconds) or now - start > 40:
        loop.quit()
        return False
    return True


bus = pipe.get_bus()
bus.add_signal_watch()
bus.connect("message", on_message)
GLib.timeout_add(50, tick)
pipe.set_state(Gst.State.PLAYING)
loop.run()
pipe.set_state(Gst.State.NULL)
if not first[0]:
    print("no data")
    status[0] = 1
sys.exit(status[0])
