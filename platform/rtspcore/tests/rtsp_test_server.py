#!/usr/bin/python3
"""Loopback RTSP server for the client tests, built on GStreamer's RTSP server.

Serves /stream (x264 video with PCMU audio, a fresh pipeline per client) and
/shared (the same, one pipeline for all clients), and the same as /stream on
each --mount path (a device's own paths). Prints "PORT <n>" once it
listens. Optional Basic or Digest authentication, a dump of the encoded
elementary streams of the first client, and an exit after a given time.
"""
import argparse
import os
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def pipeline(args, dump):
    # A fixed SSRC for both payloaders, for clients that look for a known one.
    ssrc = "ssrc={} ".format(int(args.ssrc, 0)) if args.ssrc else ""
    video = ("videotestsrc pattern=ball num-buffers={n} ! "
             "video/x-raw,width=160,height=96,framerate=25/1,format=I420 ! "
             "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=10 bframes=0 ! "
             "video/x-h264,profile=constrained-baseline ! ").format(n=args.frames)
    if dump:
        video += "tee name=vt ! queue ! rtph264pay name=pay0 pt=96 config-interval=-1 " + ssrc + \
                 "vt. ! queue ! h264parse ! video/x-h264,stream-format=byte-stream ! " \
                 "filesink location={}/video.h264 ".format(dump)
    else:
        video += "rtph264pay name=pay0 pt=96 config-interval=-1 " + ssrc
    audio = ("audiotestsrc wave=sine samplesperbuffer=160 num-buffers={n} ! "
             "audio/x-raw,rate=8000,channels=1 ! mulawenc ! ").format(n=args.frames * 2)
    if dump:
        audio += "tee name=at ! queue ! rtppcmupay name=pay1 pt=0 " + ssrc + \
                 "at. ! queue ! filesink location={}/audio.ulaw ".format(dump)
    else:
        audio += "rtppcmupay name=pay1 pt=0 " + ssrc
    if args.audio_only:
        return "( " + audio.replace("name=pay1", "name=pay0") + ")"
    return "( " + video + audio + ")"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--frames", type=int, default=100)
    ap.add_argument("--auth", choices=["none", "basic", "digest"], default="none")
    ap.add_argument("--user", default="user")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--dump", default="")
    ap.add_argument("--lifetime", type=float, default=60.0)
    ap.add_argument("--multicast", action="store_true")
    ap.add_argument("--audio-only", action="store_true")
    ap.add_argument("--address", default="127.0.0.1")
    # A fixed SSRC for both payloaders (clients that look for a known one).
    ap.add_argument("--ssrc", default="")
    ap.add_argument("--mount", action="append", default=[])
    args = ap.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address(args.address)
    server.set_service("0")
    mounts = server.get_mount_points()

    dumped = {"done": False}

    class Factory(GstRtspServer.RTSPMediaFactory):
        def do_create_element(self, url):
            dump = ""
            if args.dump and not dumped["done"]:
                dumped["done"] = True
                dump = args.dump
            return Gst.parse_launch(pipeline(args, dump))

    for path, shared in [("/stream", False), ("/shared", True)] + [(m, False) for m in args.mount]:
        f = Factory()
        f.set_shared(shared)
        if args.auth != "none":
            f.add_role_from_structure(Gst.Structure.from_string(
                "user, media.factory.access=(boolean)true, media.factory.construct=(boolean)true")[0])
        if args.multicast:
            pool = GstRtspServer.RTSPAddressPool()
            pool.add_range("224.3.0.1", "224.3.0.20", 5000, 5100, 1)
            f.set_address_pool(pool)
        mounts.add_factory(path, f)

    if args.auth != "none":
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "user")
        if args.auth == "basic":
            auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        else:
            auth.add_digest(args.user, args.password, token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        server.set_auth(auth)

    loop = GLib.MainLoop()
    if server.attach(None) == 0:
        print("attach failed", file=sys.stderr)
        return 1
    print("PORT {}".format(server.get_bound_port()), flush=True)
    GLib.timeout_add(int(args.lifetime * 1000), loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
