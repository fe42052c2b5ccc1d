#!/usr/bin/env python3
"""Plays an RTSP URL with GStreamer's rtspsrc and writes what it depayloads.

usage: gst_play.py URL udp|tcp VIDEO.264 [AUDIO.pcm pcmu|pcma]

The H.264 goes to VIDEO.264 as a byte stream; G.711 is decoded to signed
16-bit little-endian samples. Ends on end of stream, on an error, when no
data came for 2 s after the first, or after 40 s (GST_PLAY_SECONDS, when set).
"""
import os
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
url, proto, vout = sys.argv[1], sys.argv[2], sys.argv[3]
aout = sys.argv[4] if len(sys.argv) > 4 else None
alaw = len(sys.argv) > 5 and sys.argv[5] == "pcma"

# The branches are linked by hand as rtspsrc's pads appear: over UDP they
# come from the streaming threads in any order.
pipe = Gst.Pipeline.new("play")
src = Gst.ElementFactory.make("rtspsrc", "src")
src.set_property("location", url)
src.set_property("latency", 0)
src.set_property("protocols", proto)
pipe.add(src)
last = [0.0]


def seen(*_):
    last[0] = time.monotonic()


def branch(names, out):
    els = []
    for spec in names:
        name, _, caps = spec.partition("|")
        if name == "capsfilter":
            e = Gst.ElementFactory.make("capsfilter", None)
            e.set_property("caps", Gst.Caps.from_string(caps))
        else:
            e = Gst.ElementFactory.make(name, None)
        els.append(e)
    ident = Gst.ElementFactory.make("identity", None)
    ident.connect("handoff", seen)
    sink = Gst.ElementFactory.make("filesink", None)
    sink.set_property("location", out)
    # Each buffer goes to the file as it comes. filesink's own 64 KB buffer
    # holds the whole short stream and is written out only by EOS, which the
    # streaming thread delivers while the main thread stops the pipeline after
    # the server's close; the write that loses that race drops the whole
    # stream's file (seen as no video or no audio at all).
    sink.set_property("buffer-mode", 2)  # unbuffered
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
        head = branch(["rtph264depay", "capsfilter|video/x-h264,stream-format=byte-stream"], vout)
    elif media == "audio" and aout:
        head = branch(["rtppcmadepay" if alaw else "rtppcmudepay", "alawdec" if alaw else "mulawdec",
                       "audioconvert", "capsfilter|audio/x-raw,format=S16LE"], aout)
    else:
        return
    pad.link(head.get_static_pad("sink"))


src.connect("pad-added", pad_added)
loop = GLib.MainLoop()
start = time.monotonic()
limit = float(os.environ.get("GST_PLAY_SECONDS", "40"))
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
    if (last[0] and now - last[0] > 2.0) or now - start > limit:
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
