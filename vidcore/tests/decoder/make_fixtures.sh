#!/usr/bin/env bash
# Coded audio and pictures for the decoder adapter tests, made by ffmpeg, with
# FFmpeg's own decodes beside them.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/decoder"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
ff() { ffmpeg -v error -y "$@"; }

ff -f lavfi -i "aevalsrc=0.5*sin(2*PI*(200+300*t)*t)+0.05*(random(0)-0.5):s=8000:d=0.5" -ac 1 -c:a pcm_s16le "$out/speech.wav"
ff -i "$out/speech.wav" -f alaw "$out/speech.alaw"
ff -i "$out/speech.wav" -f mulaw "$out/speech.ulaw"
ff -f alaw -ar 8000 -i "$out/speech.alaw" -f s16le "$out/speech.alaw.pcm"
ff -f mulaw -ar 8000 -i "$out/speech.ulaw" -f s16le "$out/speech.ulaw.pcm"
ff -i "$out/speech.wav" -c:a g726 -b:a 32k -f g726 "$out/speech32.g726"
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.3" -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=0.3" \
   -filter_complex "[0][1]amerge=inputs=2" -c:a mp2 -b:a 192k "$out/stereo.mp2"

# Motion JPEG: three 4:2:0 pictures and FFmpeg's YUV of them.
ff -f lavfi -i "testsrc=size=176x144:rate=25:duration=0.12" -pix_fmt yuvj420p -c:v mjpeg -q:v 3 -f image2 "$out/pic%d.jpg"
for i in 1 2 3; do ff -i "$out/pic$i.jpg" -pix_fmt yuvj420p -f rawvideo "$out/pic$i.yuv"; done

# Sequence parameter sets: a bottom crop (with four and with one reference
# frame), a right crop, and the heights that are also padded sizes.
ff -f lavfi -i "testsrc=size=192x100:rate=25:duration=0.04" -pix_fmt yuv420p -c:v libx264 -refs 3 -bsf:v h264_mp4toannexb -f h264 "$out/crop_bottom.h264"
ff -f lavfi -i "testsrc=size=192x100:rate=25:duration=0.04" -pix_fmt yuv420p -c:v libx264 -x264-params ref=1:bframes=0 -f h264 "$out/crop_bottom_ref1.h264"
ff -f lavfi -i "testsrc=size=180x96:rate=25:duration=0.04" -pix_fmt yuv420p -c:v libx264 -refs 2 -f h264 "$out/crop_right.h264"
# No crop at a height of 128, and the padded 1088 rows of 1080 cropped.
ff -f lavfi -i "testsrc=size=192x128:rate=25:duration=0.04" -pix_fmt yuv420p -c:v libx264 -f h264 "$out/uncropped_128.h264"
ff -f lavfi -i "testsrc=size=1920x1080:rate=25:duration=0.04" -pix_fmt yuv420p -c:v libx264 -preset ultrafast \
   -f h264 "$out/crop_1080.h264"

# MPEG-4 Part 2 and MPEG-2 video at two sizes, no B-frames, and FFmpeg's decodes.
for size in 96x64 128x80; do
  ff -f lavfi -i "testsrc2=s=$size:r=25" -frames:v 4 -threads 1 -c:v mpeg4 -bf 0 -g 100 -f m4v "$out/m4v_$size.m4v"
  ff -f lavfi -i "testsrc2=s=$size:r=25" -frames:v 4 -threads 1 -c:v mpeg2video -bf 0 -g 100 -f mpeg2video "$out/m2v_$size.m2v"
  for f in "m4v_$size.m4v" "m2v_$size.m2v"; do
    ff -threads 1 -idct xvid -flags +bitexact -i "$out/$f" -f rawvideo -pix_fmt yuv420p "$out/$f.yuv"
  done
done
ff -f lavfi -i "testsrc2=s=96x64:r=25" -frames:v 2 -threads 1 -c:v mpeg4 -bf 0 -flags +ildct+ilme -f m4v "$out/m4v_fields.m4v"
ff -threads 1 -idct xvid -flags +bitexact -i "$out/m4v_fields.m4v" -f rawvideo -pix_fmt yuv420p "$out/m4v_fields.m4v.yuv"
touch "$stamp"
