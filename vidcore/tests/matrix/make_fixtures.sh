#!/bin/sh
# The clips of the codec-by-container table: one second of small pictures in
# every video codec (no B pictures), a second of sound in every codec ffmpeg
# writes, the containers ffmpeg writes of them, RTP that ffmpeg sends on
# loopback with its session descriptions, and FFmpeg's decodes of every
# elementary stream as the references.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
rtp="$here/../rtp"
out="$SUITE_FIXTURE_DIR/matrix"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
cd "$out"
ff="ffmpeg -nostdin -hide_banner -loglevel error -y"
src="-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 25 -threads 1"

# Video elementary streams, a key picture every 12.
$ff $src -pix_fmt yuv420p -f yuv4mpegpipe src.y4m
x264 --quiet --bframes 0 --keyint 12 --min-keyint 12 --no-scenecut --threads 1 -o h264.264 src.y4m 2>/dev/null
$ff $src -c:v mpeg2video -bf 0 -g 12 -f mpeg2video mpeg2.m2v
$ff $src -c:v mpeg2video -bf 2 -g 12 -f mpeg2video mpeg2b.m2v
$ff $src -c:v mpeg4 -bf 0 -g 12 -f m4v mpeg4.m4v
$ff $src -pix_fmt yuvj420p -c:v mjpeg -huffman default -q:v 3 -f mjpeg mjpeg.mjpeg
$ff -i h264.264 -f rawvideo -pix_fmt yuv420p h264.yuv
# The coding subset the tests turn into the maker's ORV264 frames.
x264 --quiet --threads 1 --no-cabac --ref 1 --partitions i4x4 --no-8x8dct --no-weightb --weightp 0 \
    --direct temporal --b-pyramid none --bframes 2 --qp 26 --no-mbtree --aq-mode 0 --no-psy --deblock 0:0 \
    --keyint 12 --min-keyint 12 --no-scenecut \
    -o orv264.264 src.y4m 2>/dev/null
$ff -threads 1 -i orv264.264 -f rawvideo -pix_fmt yuv420p orv264.yuv
# The same subset in one group of a fixed P-B-B pattern, as a recorder that
# announces two B pictures in its program stream writes it.
x264 --quiet --threads 1 --no-cabac --ref 1 --partitions i4x4 --no-8x8dct --no-weightb --weightp 0 \
    --direct temporal --b-pyramid none --bframes 2 --b-adapt 0 --qp 26 --no-mbtree --aq-mode 0 --no-psy \
    --deblock 0:0 --keyint 25 --min-keyint 25 --no-scenecut \
    -o orv264pbb.264 src.y4m 2>/dev/null
$ff -threads 1 -i orv264pbb.264 -f rawvideo -pix_fmt yuv420p orv264pbb.yuv
for f in mpeg2.m2v mpeg2b.m2v mpeg4.m4v; do
    $ff -threads 1 -idct xvid -flags +bitexact -i $f -f rawvideo -pix_fmt yuv420p $f.yuv
done
$ff -i mjpeg.mjpeg -f rawvideo -pix_fmt yuvj420p mjpeg.yuv

# Sound: AAC and MPEG audio, and G.711 both laws, each with FFmpeg's decode.
# RTP wants AAC with its configuration apart: from an MP4 file, as ADTS for the rest.
$ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:a aac -b:a 64k aac.m4a
$ff -i aac.m4a -c copy -f adts aac.adts
$ff -f lavfi -i sine=frequency=700:sample_rate=48000:duration=1 -ac 2 -c:a mp2 -b:a 128k -f mp2 mpa.mp2
# The maker's program stream packs 288-byte MPEG audio frames: 32 kHz, one channel, 64 kbit/s.
$ff -f lavfi -i sine=frequency=500:sample_rate=32000:duration=1 -ac 1 -c:a mp2 -b:a 64k -f mp2 mpa32.mp2
$ff -f lavfi -i "aevalsrc=0.5*sin(2*PI*(200+300*t)*t):s=8000:d=1" -ac 1 -f mulaw g711u.raw
$ff -f lavfi -i "aevalsrc=0.5*sin(2*PI*(250+200*t)*t):s=8000:d=1" -ac 1 -f alaw g711a.raw
$ff -i aac.adts -f s16le aac.pcm
# An RTP stream plays its sound from the first AAC frame after the first key
# picture, and which frames come before it depends on the capture's timing:
# FFmpeg's decodes from the second, third and fourth frame too.
for k in 1 2 3; do
    python3 - "$k" <<'PY'
import sys
k = int(sys.argv[1])
data = open("aac.adts", "rb").read()
at = 0
for _ in range(k):
    at += ((data[at + 3] & 3) << 11) | (data[at + 4] << 3) | (data[at + 5] >> 5)
open("aac_from%d.adts" % k, "wb").write(data[at:])
PY
    $ff -i aac_from$k.adts -f s16le aac_from$k.pcm
    rm -f aac_from$k.adts
done
# MPEG audio at 48 kHz and 128 kbit/s, frames of 384 bytes, goes three frames
# to a packet: its decodes from the 4th and the 7th frame too.
for k in 1 2 3 6; do
    tail -c +$((384 * k + 1)) mpa.mp2 > mpa_from$k.mp2
    $ff -i mpa_from$k.mp2 -f s16le mpa_from$k.pcm
    rm -f mpa_from$k.mp2
done
$ff -i mpa.mp2 -f s16le mpa.pcm
$ff -i mpa32.mp2 -f s16le mpa32.pcm
$ff -f mulaw -ar 8000 -i g711u.raw -f s16le g711u.pcm
# G.723.1 and G.726 of that tone.
$ff -f s16le -ar 8000 -ac 1 -i g711u.pcm -c:a g723_1 -b:a 6300 -f g723_1 g7231.tco
$ff -f s16le -ar 8000 -ac 1 -i g711u.pcm -c:a g726 -b:a 32k -f g726 g726.raw
$ff -f g723_1 -i g7231.tco -f s16le g7231.pcm
$ff -f alaw -ar 8000 -i g711a.raw -f s16le g711a.pcm

# Containers as ffmpeg writes them. Its program streams carry no stream map.
# Its transport streams with sound carry one audio frame a PES, or, as the
# muxer does by default, several.
$ff -r 25 -i h264.264 -i aac.adts -c copy -pes_payload_size 0 -f mpegts ts_h264_aac.ts
$ff -r 25 -i h264.264 -i aac.adts -c copy -f mpegts ts_h264_aac_pes.ts
$ff -r 25 -i h264.264 -i mpa.mp2 -c copy -pes_payload_size 0 -f mpegts ts_h264_mpa.ts
$ff -r 25 -i h264.264 -i mpa.mp2 -c copy -f mpegts ts_h264_mpa_pes.ts
$ff -fflags +genpts -r 25 -i mpeg4.m4v -c copy -f mpegts ts_mpeg4.ts
# G.711 and G.726 FFmpeg writes as private data (type 0x06): the stream types
# the maker gives them (0x90 A-law, 0x91 mu-law, 0x96 G.726) are set after.
for s in "g711a alaw 0x90" "g711u mulaw 0x91" "g726 g726 0x96"; do
    set -- $s
    extra=""
    [ "$2" = g726 ] && extra="-code_size 4"
    $ff -r 25 -i h264.264 -f $2 -ar 8000 $extra -i $1.raw -c copy -pes_payload_size 0 -f mpegts ts_h264_$1_06.ts
    python3 "$here/set_pmt_stream_type.py" ts_h264_$1_06.ts ts_h264_$1.ts $3
    rm -f ts_h264_$1_06.ts
done
# The A-law stream again under G.722.1's stream type (0x92): the test puts
# G.722.1 from the encoder beside the decoder in place of its sound.
python3 "$here/set_pmt_stream_type.py" ts_h264_g711a.ts ts_h264_92.ts 0x92
# Likewise under G.723.1's (0x93) and G.729's (0x99), for the coded sound of those.
python3 "$here/set_pmt_stream_type.py" ts_h264_g711a.ts ts_h264_93.ts 0x93
python3 "$here/set_pmt_stream_type.py" ts_h264_g711a.ts ts_h264_99.ts 0x99
# And under PCM's (0x9C), which no audio decoder takes: its bytes are never decoded.
python3 "$here/set_pmt_stream_type.py" ts_h264_g711a.ts ts_h264_9c.ts 0x9C
# The G.726 decoder takes whole blocks of 160 bytes (320 samples at 32 kbit/s)
# and leaves the rest of a frame; FFmpeg's PES packets hold 1,024 bytes.
python3 "$here/ts_audio_blocks.py" ts_h264_g726.ts 0x96 160 g726_ts_blocks.raw
# Motion JPEG FFmpeg writes as private data too: the maker's stream type 0xB1 is set after.
$ff -r 25 -i mjpeg.mjpeg -c copy -f mpegts ts_mjpeg_06.ts
python3 "$here/set_pmt_stream_type.py" ts_mjpeg_06.ts ts_mjpeg.ts 0xB1
rm -f ts_mjpeg_06.ts
# As recorders write them: the packets of each audio PES spread over the
# video PES around it, the video PES cut by them. FFmpeg reads them as the
# streams they came from.
python3 "$here/interleave_ts.py" ts_h264_aac_pes.ts ts_h264_aac_interleaved.ts 0x101 3.5
python3 "$here/interleave_ts.py" ts_h264_g711a.ts ts_h264_g711a_interleaved.ts 0x101 3.5
$ff -i ts_h264_aac_interleaved.ts -map 0:v -f rawvideo -pix_fmt yuv420p interleaved.yuv -map 0:a -f s16le interleaved.pcm
cmp -s interleaved.yuv h264.yuv
cmp -s interleaved.pcm aac.pcm
rm -f interleaved.yuv interleaved.pcm
$ff -fflags +genpts -r 25 -i mpeg2.m2v -i mpa.mp2 -c copy -pes_payload_size 0 -f mpegts ts_mpeg2_mpa.ts
$ff -fflags +genpts -r 25 -i mpeg2.m2v -i mpa.mp2 -c copy -f mpeg ps_mpeg2_mpa.mpg
$ff -fflags +genpts -r 25 -i mpeg2b.m2v -i mpa.mp2 -c copy -pes_payload_size 0 -f mpegts ts_mpeg2b_mpa.ts
$ff -fflags +genpts -r 25 -i mpeg2.m2v -i mpa.mp2 -c copy -f vob ps_mpeg2_mpa.vob
$ff -fflags +genpts -r 25 -i mpeg2b.m2v -i mpa.mp2 -c copy -f vob ps_mpeg2b_mpa.vob
$ff -r 25 -i h264.264 -c copy -f vob ps_h264.vob
# MPEG-2 program streams (the DVD muxer's) with the stream map a recorder
# writes, added after.
python3 "$here/../bpic/add_ps_map.py" ps_mpeg2_mpa.vob ps_mpeg2_mpa_map.mpg 0x02
python3 "$here/../bpic/add_ps_map.py" ps_mpeg2b_mpa.vob ps_mpeg2b_mpa_map.mpg 0x02
rm -f ps_mpeg2_mpa.vob ps_mpeg2b_mpa.vob
# x264 writes 00 00 01 before every unit of an access unit after its first.
python3 "$here/../bpic/add_ps_map.py" ps_h264.vob ps_h264_map.mpg
# The same as a recorder keeps it for longer: 15 s without B pictures
# (x264 after --bframes 0), one key picture every 10 s.
$ff -f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 375 -threads 1 -pix_fmt yuv420p -f yuv4mpegpipe long.y4m
x264 --quiet --bframes 0 --keyint 250 --threads 1 -o h264_long.264 long.y4m 2>/dev/null
rm -f long.y4m
$ff -threads 1 -i h264_long.264 -f rawvideo -pix_fmt yuv420p h264_long.yuv
$ff -r 25 -i h264_long.264 -c copy -f vob ps_h264_long.vob
python3 "$here/../bpic/add_ps_map.py" ps_h264_long.vob ps_h264_long_map.mpg
rm -f ps_h264_long.vob
$ff -fflags +genpts -r 25 -i mpeg4.m4v -c copy -f vob ps_mpeg4.vob

# RTP on loopback, each capture in real time (-re), all at once.
python3 "$rtp/rtp_capture.py" rtp_h264_aac.rtp rtp_h264_aac.sdp -- -re -r 25 -i h264.264 -re -i aac.m4a \
    -map 0:v -c copy -f rtp "rtp://127.0.0.1:{port0}" \
    -map 1:a -c copy -max_delay 0 -f rtp "rtp://127.0.0.1:{port1}" &
p1=$!
python3 "$rtp/rtp_capture.py" rtp_mjpeg.rtp rtp_mjpeg.sdp -- -re -r 25 -i mjpeg.mjpeg -c copy -f rtp "rtp://127.0.0.1:{port0}" &
p2=$!
python3 "$rtp/rtp_capture.py" rtp_mpeg4.rtp rtp_mpeg4.sdp -- -re -r 25 -i mpeg4.m4v -c copy -f rtp "rtp://127.0.0.1:{port0}" &
p3=$!
python3 "$rtp/rtp_capture.py" rtp_mpeg2.rtp rtp_mpeg2.sdp -- -re -r 25 -i mpeg2.m2v -c copy -f rtp "rtp://127.0.0.1:{port0}" &
p4=$!
python3 "$rtp/rtp_capture.py" rtp_h264_mpa.rtp rtp_h264_mpa.sdp -- -re -r 25 -i h264.264 -re -i mpa.mp2 \
    -map 0:v -c copy -f rtp "rtp://127.0.0.1:{port0}" \
    -map 1:a -c copy -max_delay 0 -f rtp "rtp://127.0.0.1:{port1}" &
p5=$!
wait $p1
wait $p2
wait $p3
wait $p4
wait $p5
rm -f src.y4m
touch "$stamp"
