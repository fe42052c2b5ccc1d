#!/usr/bin/python3
"""Loopback RTSP server for the display area's stream test: GStreamer's RTSP
server with a small H.264 stream (CAVLC, no deblocking) at /stream. Prints
"PORT <n>" once it listens and exits after --lifetime seconds."""
import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lifetime", type=float, default=60.0)
    args = ap.parse_args()
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(
        "( videotestsrc pattern=ball is-live=true ! "
        "video/x-raw,width=160,height=96,framerate=25/1,format=I420 ! "
        "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=10 bframes=0 "
        "option-string=cabac=0:no-deblock=1 ! video/x-h264,profile=constrained-baseline ! "
        "rtph264pay name=pay0 pt=96 config-interval=-1 )")
    factory.set_shared(True)
    server.get_mount_points().add_factory("/stream", factory)
    if server.attach(None) == 0:
        return 1
    print("PORT %d" % server.get_bound_port(), flush=True)
    loop = GLib.MainLoop()
    GLib.timeout_add(int(args.lifetime * 1000), loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
