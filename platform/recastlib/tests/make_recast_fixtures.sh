#!/bin/sh
# Sources for the conversion library's tests, made by ffmpeg and x264 in one
# batched run: the conversion source (H.264 with B pictures and AAC at 16 kHz,
# one channel, in a transport stream, 2 s of small pictures), a longer one for
# run control, and a probe corpus of every container FFmpeg writes with the
# codecs of the code tables.
set -eu
here=$(dirname "$0")
maker="$1"
out="$SUITE_FIXTURE_DIR/recastlib"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ] && [ "$stamp" -nt "$maker" ]; then
    exit 0
fi
mkdir -p "$out/probe"
. "$here/../../../vidcore/tests/support/ffbatch.sh"
av() { # seconds, size, sample rate
    echo "testsrc2=size=$2:rate=25:duration=$1[out0];sine=frequency=440:sample_rate=$3:duration=$1[out1]"
}
x264opts="-c:v libx264 -preset veryfast -g 25 -bf 2 -pix_fmt yuv420p"
ffbatch_input -f lavfi "$(av 2 160x120 16000)"
ffbatch_output $x264opts -c:a aac -b:a 32k -ac 1 -f mpegts "$out/src.ts"
ffbatch_output $x264opts -c:a aac -b:a 32k -ac 1 -f mp4 "$out/probe/h264_aac.mp4"
ffbatch_output $x264opts -c:a aac -b:a 32k -ac 1 -f 3gp "$out/probe/h264_aac.3gp"
ffbatch_output -c:v mpeg4 -b:v 300k -c:a aac -b:a 32k -ac 1 -f 3gp "$out/probe/mpeg4_aac.3gp"
ffbatch_output -c:v mjpeg -pix_fmt yuvj420p -c:a pcm_mulaw -ar 8000 -ac 1 -f mov "$out/probe/mjpeg_g711u.mov"
ffbatch_output -c:v mpeg2video -b:v 400k -c:a mp2 -b:a 64k -ac 1 -f vob "$out/probe/mpeg2_mp2.vob"
ffbatch_output $x264opts -c:a mp2 -b:a 64k -ac 1 -f mpegts "$out/probe/h264_mp2.ts"
ffbatch_output -c:v mpeg4 -b:v 300k -c:a pcm_alaw -ar 8000 -ac 1 -f avi "$out/probe/mpeg4_g711a.avi"
ffbatch_output -c:v msmpeg4v2 -b:v 300k -c:a mp2 -b:a 64k -ac 1 -f avi "$out/probe/msmpeg4v2_mp2.avi"
ffbatch_output -c:v msmpeg4 -b:v 300k -c:a wmav2 -b:a 32k -ac 1 -f asf "$out/probe/msmpeg4v3_wmav2.asf"
ffbatch_output -c:v wmv2 -b:v 300k -c:a wmav2 -b:a 32k -ac 1 -f asf "$out/probe/wmv2_wmav2.asf"
ffbatch_output -c:v mpeg4 -b:v 300k -c:a mp2 -b:a 64k -ac 1 -f matroska "$out/probe/mpeg4_mp2.mkv"
ffbatch_output -c:v mjpeg -pix_fmt yuvj420p -c:a flac -ac 1 -f matroska "$out/probe/mjpeg_flac.mkv"
ffbatch_output -c:v libvpx -b:v 300k -c:a libvorbis -ac 1 -f webm "$out/probe/vp8_vorbis.webm"
ffbatch_output -c:v flv -b:v 300k -c:a libmp3lame -ar 22050 -ac 1 -f flv "$out/probe/flv1_mp3.flv"
ffbatch_output -c:v flv -b:v 300k -c:a libmp3lame -ar 22050 -ac 1 -f swf "$out/probe/flv1_mp3.swf"
ffbatch_output -vf scale=160:112 -c:v rv10 -b:v 300k -c:a ac3 -ac 1 -ar 48000 -f rm "$out/probe/rv10_ac3.rm"
ffbatch_output -c:v mpeg4 -b:v 300k -c:a g726 -ar 8000 -b:a 16k -ac 1 -f matroska "$out/probe/mpeg4_g726.mkv"
ffbatch_output -c:v mpeg4 -b:v 300k -c:a g726 -ar 8000 -b:a 32k -ac 1 -f matroska "$out/probe/mpeg4_g726_32.mkv"
# The conversion source's pictures again, for the maker's group stream.
ffbatch_output -pix_fmt yuv420p -an -f yuv4mpegpipe "$out/src.y4m"
ffbatch_input -f lavfi "$(av 20 320x240 16000)"
ffbatch_output $x264opts -c:a aac -b:a 32k -ac 1 -f mpegts "$out/long.ts"
ffbatch_input -f lavfi "testsrc=size=64x48:rate=25:duration=2"
ffbatch_output -pix_fmt yuv420p -f yuv4mpegpipe "$out/small.y4m"
# The same pictures in MPEG-4 Part 2 (no B pictures), for the maker's recordings.
ffbatch_output -c:v mpeg4 -b:v 200k -g 25 -bf 0 -f m4v "$out/small.m4v"
ffbatch_input -f lavfi "testsrc=size=160x120:rate=25:duration=6"
ffbatch_output -vf noise=alls=30:allf=t -pix_fmt yuv420p -f yuv4mpegpipe "$out/push.y4m"
ffbatch_input -f lavfi "sine=frequency=440:sample_rate=32000:duration=3"
ffbatch_output -ac 1 -c:a mp2 -b:a 64k -f mp2 "$out/small.mp2"
# The maker's speech codecs: G.726 at 16 kbit/s (code words most significant
# bit first) and G.723.1 by FFmpeg, and 16 kHz PCM for the G.722.1 encoder.
ffbatch_input -f lavfi "sine=frequency=440:sample_rate=8000:duration=2.2"
ffbatch_output -c:a g726 -b:a 16k -f g726 "$out/small.g726"
ffbatch_output -c:a g723_1 -b:a 6300 -f g723_1 "$out/small.g7231"
ffbatch_output -c:a pcm_mulaw -f mulaw "$out/small.ul"
ffbatch_input -f lavfi "sine=frequency=440:sample_rate=16000:duration=2.2"
ffbatch_output -c:a pcm_s16le -f s16le "$out/small_16k.pcm"
ffbatch_output -c:a aac -b:a 32k -ac 1 -f adts "$out/small.adts"
ffbatch_run
# The maker's recordings (group stream, program stream) of x264 streams.
x264 --quiet --profile baseline --no-cabac --bframes 0 --keyint 25 --threads 1 -o "$out/small.264" "$out/small.y4m" 2>/dev/null
# The same pictures with two B pictures before each P (closed groups, no
# pyramid), as the maker's encoders write them.
x264 --quiet --bframes 2 --b-pyramid none --b-adapt 0 --keyint 25 --min-keyint 25 --no-scenecut --threads 1 \
    -o "$out/small_b.264" "$out/small.y4m" 2>/dev/null
# A pushed stream of a few MB (noise keeps it from compressing), for cutting into files.
x264 --quiet --profile baseline --no-cabac --bframes 0 --keyint 25 --threads 1 --qp 12 -o "$out/push.264" "$out/push.y4m" 2>/dev/null
# The same pictures in the coding subset that converts to ORV264 frames.
x264 --quiet --threads 1 --no-cabac --ref 1 --partitions i4x4 --no-8x8dct --no-weightb --weightp 0 \
    --direct temporal --b-pyramid none --bframes 2 --qp 26 --no-mbtree --aq-mode 0 --no-psy \
    --deblock 0:0 --keyint 25 --min-keyint 25 --no-scenecut -o "$out/small_orv.264" "$out/small.y4m" 2>/dev/null
# The group stream's pictures: the conversion source's, without B pictures.
x264 --quiet --profile baseline --no-cabac --bframes 0 --keyint 25 --threads 1 -o "$out/src_group.264" "$out/src.y4m" 2>/dev/null
rm -f "$out/small.y4m" "$out/push.y4m" "$out/src.y4m"
# Copies between length-prefixed and start-code containers: x264's defaults
# (B pyramid) with a key picture a second and MPEG-4, 16:9, in MP4 and MOV;
# an AVI with B pictures and G.711 (its packets keep no shown times); an MP4
# copied from the transport stream, its access unit delimiters kept in band.
mkdir -p "$out/copy"
ffcopy() { ffmpeg -nostdin -v error -y "$@"; }
av16x9="testsrc2=size=320x180:rate=25:duration=3"
ffcopy -f lavfi -i "$av16x9" -f lavfi -i "sine=frequency=440:sample_rate=16000:duration=3" \
    -c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -b:a 32k -ac 1 "$out/copy/h264_aac.mp4"
ffcopy -i "$out/copy/h264_aac.mp4" -c copy "$out/copy/h264_aac.mov"
ffcopy -f lavfi -i "$av16x9" -f lavfi -i "sine=frequency=440:sample_rate=16000:duration=3" \
    -c:v mpeg4 -b:v 400k -g 25 -bf 2 -c:a aac -b:a 32k -ac 1 "$out/copy/mpeg4_aac.mp4"
ffcopy -i "$out/copy/mpeg4_aac.mp4" -c copy "$out/copy/mpeg4_aac.mov"
ffcopy -f lavfi -i "$av16x9" -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=3" \
    -c:v libx264 -g 25 -pix_fmt yuv420p -c:a pcm_alaw -ac 1 "$out/copy/h264_g711a.avi"
ffcopy -f lavfi -i "$av16x9" -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=3" \
    -c:v libx264 -g 25 -pix_fmt yuv420p -c:a pcm_mulaw -ac 1 "$out/copy/h264_g711u.mov"
ffcopy -i "$out/src.ts" -c copy "$out/copy/h264_aud.mp4"
# ffmpeg's RTP output of H.264 (from the transport stream, whose parameter
# sets travel in band) and AAC (from the MP4, which has its configuration), as
# it arrives on loopback (each packet behind its length); the recording's
# header is added by the maker program.
python3 "$here/../../../vidcore/tests/rtp/rtp_capture.py" "$out/ffmpeg_va.rtp" "$out/ffmpeg_va.sdp" -- \
    -re -i "$out/src.ts" -re -i "$out/probe/h264_aac.mp4" -map 0:v -c copy -f rtp "rtp://127.0.0.1:{port0}" \
    -map 1:a -c copy -f rtp "rtp://127.0.0.1:{port1}" >/dev/null
ASAN_OPTIONS=detect_leaks=0 "$maker" "$out"
touch "$stamp"
