#!/bin/sh
# Test pictures for the motion-JPEG decoder, made with cjpeg and ffmpeg, and
# FFmpeg's decode of each (native planes, raw) with its pixel format.
set -eu
out="$SUITE_FIXTURE_DIR/mjpeg"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
rm -rf "$out"
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# Source pictures: an odd size that needs padding and one that needs none.
ff -f lavfi -i testsrc2=s=112x48 -vf format=rgb24,crop=101:37:5:3 -frames:v 1 src_odd.ppm
ff -f lavfi -i testsrc2=s=64x48 -frames:v 1 src_even.ppm

for size in odd even; do
    src=src_$size.ppm
    cjpeg -grayscale "$src" > gray_$size.jpg
    cjpeg -sample 1x1,1x1,1x1 "$src" > s444_$size.jpg
    cjpeg -sample 1x2,1x1,1x1 "$src" > s440_$size.jpg
    cjpeg -sample 2x1,1x1,1x1 "$src" > s422_$size.jpg
    cjpeg -sample 2x2,1x1,1x1 "$src" > s420_$size.jpg
    cjpeg -sample 2x2,1x2,2x1 "$src" > mixa_$size.jpg
    cjpeg -sample 2x2,2x1,1x2 "$src" > mixb_$size.jpg
    # Factors written doubled: all 2x1 is 4:4:4, 2x2 with 2x1 chroma 4:4:0.
    cjpeg -sample 2x1,2x1,2x1 "$src" > dbl444_$size.jpg
    cjpeg -sample 2x2,2x1,2x1 "$src" > dbl440_$size.jpg
    # Restart intervals in MCU rows and in MCUs.
    cjpeg -restart 1 "$src" > rst420_$size.jpg
    cjpeg -sample 2x1,1x1,1x1 -restart 3B "$src" > rst422_$size.jpg
    cjpeg -sample 1x1,1x1,1x1 -restart 1B "$src" > rst444_$size.jpg
    cjpeg -sample 2x2,1x2,2x1 -restart 5B "$src" > rstmixa_$size.jpg
    # Sequential, one scan per component (4:2:0 and 4:4:4).
    printf '0: 0-63, 0, 0;\n1: 0-63, 0, 0;\n2: 0-63, 0, 0;\n' > sequential.txt
    cjpeg -scans sequential.txt "$src" > seqscans420_$size.jpg
    cjpeg -scans sequential.txt -sample 1x1,1x1,1x1 "$src" > seqscans444_$size.jpg
    # Progressive: the standard script and scripts of our own.
    cjpeg -progressive "$src" > prog420_$size.jpg
    cjpeg -progressive -sample 1x1,1x1,1x1 "$src" > prog444_$size.jpg
    cjpeg -progressive -sample 2x1,1x1,1x1 -restart 2B "$src" > prog422_$size.jpg
    cjpeg -progressive -sample 1x2,1x1,1x1 "$src" > prog440_$size.jpg
    cjpeg -progressive -grayscale "$src" > proggray_$size.jpg
    cjpeg -progressive -sample 2x2,2x1,1x2 "$src" > progmixb_$size.jpg
    cat > spectral.txt <<'SCANS'
0: 0-0, 0, 0;
1: 0-0, 0, 0;
2: 0-0, 0, 0;
0: 1-9, 0, 0;
0: 10-63, 0, 0;
1: 1-63, 0, 0;
2: 1-63, 0, 0;
SCANS
    cjpeg -scans spectral.txt "$src" > progspec_$size.jpg
    cat > approx.txt <<'SCANS'
0,1,2: 0-0, 0, 1;
0: 1-2, 0, 3;
0: 3-63, 0, 2;
0: 1-2, 3, 2;
1: 1-63, 0, 1;
2: 1-63, 0, 1;
0,1,2: 0-0, 1, 0;
0: 1-63, 2, 1;
1: 1-63, 1, 0;
2: 1-63, 1, 0;
0: 1-63, 1, 0;
SCANS
    cjpeg -scans approx.txt -restart 1 "$src" > progapprox_$size.jpg
    # Motion JPEG from FFmpeg's encoder, with the typical tables.
    for fmt in 420 422 444; do
        ff -i "$src" -c:v mjpeg -huffman default -q:v 4 -pix_fmt yuvj${fmt}p ffm${fmt}_$size.jpg
    done
done

# The widest and the highest pictures the decoder takes.
ff -f lavfi -i testsrc2=s=6400x16 -frames:v 1 src_wide.ppm
cjpeg -quality 60 src_wide.ppm > wide_6400.jpg
ff -f lavfi -i testsrc2=s=16x6400 -frames:v 1 src_tall.ppm
cjpeg -quality 60 -progressive src_tall.ppm > tall_6400.jpg
rm -f src_wide.ppm src_tall.ppm

# Pictures the decoder refuses.
cjpeg -arithmetic src_even.ppm > refuse_arith.jpg
cjpeg -sample 4x1,1x1,1x1 src_even.ppm > refuse_411.jpg
cjpeg -rgb src_even.ppm > refuse_rgb.jpg
ff -i src_even.ppm -c:v ljpeg -pix_fmt bgr24 refuse_lossless.jpg

# A short motion-JPEG stream: several pictures of a moving source.
ff -f lavfi -i testsrc2=s=64x48:r=25 -frames:v 4 -c:v mjpeg -huffman default -q:v 5 -pix_fmt yuvj420p -f image2 stream_%d.jpg

# FFmpeg's decode of everything it decodes, in the decoder's own layout. One ffprobe
# and one ffmpeg for all pictures: a process start costs more than the decode.
mkdir seq
n=0
inputs=
outputs=
for f in *.jpg; do
    base=${f%.jpg}
    case $base in refuse_*) continue ;; esac
    n=$((n + 1))
    ln -s "../$f" "seq/$(printf '%04d' $n).jpg"
    echo "$base" >> seq/names
    inputs="$inputs -i $f"
    outputs="$outputs -map $((n - 1)):v -f rawvideo $base.ffraw"
done
ffprobe -v error -f image2 -i seq/%04d.jpg -show_entries frame=pix_fmt,width,height -of csv=p=0 > seq/info
[ "$(wc -l < seq/info)" -eq "$n" ]
paste -d' ' seq/names seq/info | while read -r base info; do
    echo "$info" > "$base.ffinfo"
done
# shellcheck disable=SC2086
ff $inputs $outputs
rm -rf seq
touch "$stamp"
