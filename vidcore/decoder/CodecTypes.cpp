#include "decoder/IDecoder.h"
#include "splitter/FrameRecords.h"

DECODER_KIND GetDecoderKind(uint32_t codec)
{
    switch (codec) {
    case CODEC_ORV264:
    case CODEC_MPEG2:
    case CODEC_MPEG4:
    case CODEC_MJPEG:
    case CODEC_H264:
        return DECODER_VIDEO;
    case CODEC_MPEG_AUDIO:
    case CODEC_AAC:
    case CODEC_AMRNB:
    case CODEC_G711U:
    case CODEC_G711A:
    case CODEC_G7221:
    case CODEC_G7231:
    case CODEC_G726:
    case CODEC_G726B:
    case CODEC_G726_16K:
    case CODEC_G729:
        return DECODER_AUDIO;
    case CODEC_PRIVATE_DATA:
        return DECODER_PRIVATE;
    default:
        return DECODER_NONE;
    }
}
