#include "MediaShape.h"

#include "Cliplib.h"

MediaShape ShapeOf(const AVCodecParameters* video, const AVCodecParameters* audio)
{
    MediaShape s;
    if (video) {
        s.videoCodec = video->codec_id;
        s.width = video->width;
        s.height = video->height;
        s.pixelFormat = video->format;
    }
    if (audio) {
        s.audioCodec = audio->codec_id;
        s.sampleRate = audio->sample_rate;
        s.channels = audio->ch_layout.nb_channels;
    }
    return s;
}

int32_t CompareShapes(const MediaShape& first, const MediaShape& next)
{
    if (first.videoCodec != next.videoCodec)
        return (int32_t)CLIPLIB_ERR_VIDEO_CODEC;
    if (first.width != next.width || first.height != next.height)
        return (int32_t)CLIPLIB_ERR_PICTURE_SIZE;
    // Another chroma sampling is another profile of the codec: one decoder
    // set-up cannot take both.
    if (first.pixelFormat >= 0 && next.pixelFormat >= 0 && first.pixelFormat != next.pixelFormat)
        return (int32_t)CLIPLIB_ERR_VIDEO_CODEC;
    // A file without sound joins any; sound of another form cannot share
    // the one sound track.
    if (first.audioCodec && next.audioCodec &&
        (first.audioCodec != next.audioCodec || first.sampleRate != next.sampleRate ||
         first.channels != next.channels))
        return (int32_t)CLIPLIB_ERR_AUDIO_CODEC;
    return CLIPLIB_OK;
}
