// What of a recording must agree for its media to join another's in one
// file by a copy: the codecs, the picture size and sampling, and the
// sound's form.
#pragma once
extern "C" {
#include <libavcodec/codec_par.h>
}
#include <cstdint>

struct MediaShape {
    int videoCodec = 0, width = 0, height = 0;
    int pixelFormat = -1; // the pictures' sampling, -1 unknown
    int audioCodec = 0, sampleRate = 0, channels = 0; // 0: no sound
};

MediaShape ShapeOf(const AVCodecParameters* video, const AVCodecParameters* audio);

// CLIPLIB_OK, or the result that names the difference.
int32_t CompareShapes(const MediaShape& first, const MediaShape& next);
