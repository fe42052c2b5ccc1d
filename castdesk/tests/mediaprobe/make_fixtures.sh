#!/bin/sh
# Small recordings of every container the probe knows, each beside ffprobe's reading of it.
set -e
out="${SUITE_FIXTURE_DIR:?}/mediaprobe"
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }

# GStreamer's part, in one process: a program stream with a map from its muxer, AMR-NB
# frames (ffmpeg has no AMR encoder here; it stores them in a 3GP below) and the caps of
# its H.264 payloader written as an SDP text.
/usr/bin/python3 - <<'PY'
import gi
gi.require_version('Gst', '1.0')
from gi.repository import Gst
Gst.init(None)

def run(launch):
    p = Gst.parse_launch(launch)
    p.set_state(Gst.State.PLAYING)
    msg = p.get_bus().timed_pop_filtered(30 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
    if msg is None or msg.type != Gst.MessageType.EOS:
        raise SystemExit('gstreamer pipeline failed: ' + launch)
    return p

run('videotestsrc num-buffers=10 ! video/x-raw,width=160,height=120,framerate=10/1 ! x264enc ! h264parse ! '
    'mpegpsmux name=m ! filesink location=gst_h264_mp3.mpg '
    'audiotestsrc num-buffers=20 ! audio/x-raw,rate=44100,channels=1 ! lamemp3enc ! mpegaudioparse ! m.').set_state(Gst.State.NULL)
run('audiotestsrc num-buffers=8 samplesperbuffer=1000 ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! '
    'amrnbenc ! filesink location=amr.raw').set_state(Gst.State.NULL)
with open('amr.raw', 'rb') as raw, open('amr.amr', 'wb') as f:
    f.write(b'#!AMR\n' + raw.read())
p = run('videotestsrc num-buffers=3 ! video/x-raw,width=320,height=180 ! x264enc ! '
        'rtph264pay config-interval=-1 name=pay ! fakesink')
s = p.get_by_name('pay').get_static_pad('src').get_current_caps().get_structure(0)
p.set_state(Gst.State.NULL)
pt = s.get_value('payload')
with open('gst_h264.sdp', 'w') as f:
    f.write('v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=gst\r\nt=0 0\r\n')
    f.write('m=video 5000 RTP/AVP %d\r\n' % pt)
    f.write('a=rtpmap:%d %s/%d\r\n' % (pt, s.get_value('encoding-name'), s.get_value('clock-rate')))
    f.write('a=fmtp:%d packetization-mode=1;sprop-parameter-sets=%s\r\n' % (pt, s.get_value('sprop-parameter-sets')))
PY

# One ffmpeg makes all the recordings: a process start costs more than these small encodes.
# Inputs: 0 video, 1 sound at 8 kHz, 2 sound at 44.1 kHz, 3 two seconds at 44.1 kHz,
# 4 half a second at 44.1 kHz, 5 the picture size of the SDP texts, 6 the AMR frames,
# 7 sound at 32 kHz for the maker's program streams.
ff -f lavfi -i testsrc=size=160x120:rate=10:duration=1 \
   -f lavfi -i sine=frequency=440:sample_rate=8000:duration=1 \
   -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 \
   -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 \
   -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5 \
   -f lavfi -i testsrc=size=320x180:rate=10:duration=0.3 \
   -f amr -i amr.amr \
   -f lavfi -i sine=frequency=440:sample_rate=32000:duration=1 \
   -map 0:v -map 1:a -c:v libx264 -preset ultrafast -c:a aac -ac 1 h264_aac.mp4 \
   -map 0:v -map 1:a -c:v mpeg4 -c:a pcm_alaw mpeg4_alaw.mov \
   -map 0:v -map 1:a -c:v mjpeg -c:a pcm_mulaw mjpeg_ulaw.mov \
   -map 0:v -map 1:a -c:v mpeg4 -c:a aac 3gp_mpeg4_aac.3gp \
   -map 0:v -map 6:a -c:v libx264 -preset ultrafast -c:a copy 3gp_h264_amr.3gp \
   -map 0:v -map 1:a -c:v libx264 -preset ultrafast -c:a pcm_s16le h264_pcm.avi \
   -map 0:v -map 1:a -c:v mjpeg -c:a pcm_alaw mjpg_alaw.avi \
   -map 0:v -map 1:a -c:v mpeg4 -vtag XVID -c:a pcm_mulaw xvid_ulaw.avi \
   -map 0:v -map 2:a -c:v mpeg4 -c:a libmp3lame xvid_mp3.avi \
   -map 0:v -map 2:a -c:v libx264 -preset ultrafast -c:a mp2 h264_mp2.ts \
   -map 0:v -map 2:a -c:v mpeg2video -c:a aac mpeg2_aac.ts \
   -map 0:v -map 2:a -c:v mpeg4 -c:a mp2 mpeg4_mp2.ts \
   -map 0:v -map 1:a -c:v wmv1 -c:a pcm_s16le wmv1_pcm.asf \
   -map 0:v -map 2:a -c:v mpeg4 -vtag MP4S -c:a libmp3lame mp4s_mp3.asf \
   -map 0:v -map 2:a -c:v libx264 -preset ultrafast -vtag H264 -c:a libmp3lame h264_mp3.asf \
   -map 3:a -c:a libmp3lame -id3v2_version 3 -metadata title=probe tagged.mp3 \
   -map 3:a -c:a libmp3lame -id3v2_version 0 -write_xing 0 untagged.mp3 \
   -map 4:a -c:a libmp3lame -id3v2_version 3 short.mp3 \
   -map 0:v -frames:v 1 -update 1 baseline.jpg \
   -map 0:v -c:v libx264 -preset ultrafast -f h264 raw.h264 \
   -map 0:v -c:v mpeg4 -f m4v raw.m4v \
   -map 0:v -map 2:a -c:v mpeg2video -c:a mp2 -f vob plain.vob \
   -map 5:v -c:v libx264 -preset ultrafast -f h264 sdp_size.h264 \
   -map 7:a -ac 1 -c:a mp2 -b:a 64k -f mp2 mp2_32k.mp2
rm -f amr.raw amr.amr
cjpeg -progressive -outfile progressive.jpg baseline.jpg 2>/dev/null || \
  { djpeg baseline.jpg > base.ppm && cjpeg -progressive -outfile progressive.jpg base.ppm && rm -f base.ppm; }

# SDP texts of ffmpeg's RTP muxer (packets go to a loopback port nobody reads): one
# process each, since the description covers every RTP output of the process.
S="-f lavfi -i testsrc=size=320x180:rate=10:duration=0.3"
ff $S -f lavfi -i sine=sample_rate=8000:duration=0.3 -map 0:v -c:v libx264 -preset ultrafast \
   -flags +global_header -f rtp rtp://127.0.0.1:25004 -map 1:a -c:a pcm_alaw -f rtp rtp://127.0.0.1:25006 \
   -sdp_file ffmpeg_h264_pcma.sdp
ff $S -c:v mpeg4 -flags +global_header -f rtp rtp://127.0.0.1:25008 -sdp_file ffmpeg_mpeg4.sdp

# ffprobe's own reading of every recording. The tests take the same fields through
# FFmpeg's libraries in their own process and check once that the two agree.
for f in *.mp4 *.mov *.3gp *.avi *.ts *.asf *.mp3 *.jpg *.h264 *.m4v *.vob *.mpg; do
  ffprobe -v error -show_streams -show_format -of flat=s=_ "$f" > "$f.probe"
done
