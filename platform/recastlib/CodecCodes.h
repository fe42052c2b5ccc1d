#pragma once
// The container and codec codes of the media description and their mapping to
// FFmpeg's identifiers, in one table each; and which targets are offered.
extern "C" {
#include <libavcodec/codec_id.h>
}
#include <cstdint>

namespace rcl {

enum : int32_t {
    SYS_ORV = 1, SYS_PS = 2, SYS_TS = 3, SYS_RTP = 4, SYS_MP4 = 5, SYS_ASF = 6, SYS_AVI = 7,
    SYS_MOV = 32, SYS_3GP = 33, SYS_MKV = 34, SYS_WEBM = 35, SYS_FLV = 36, SYS_SWF = 37, SYS_RM = 38,
};
enum : int32_t {
    VID_NONE = 0, VID_ORV264 = 1, VID_MPEG2 = 2, VID_MPEG4 = 3, VID_MJPEG = 4, VID_H264 = 0x100,
    VID_YV12 = 0x801, VID_H263 = 0x802, VID_MSMPEG4V1 = 0x811, VID_MSMPEG4V2 = 0x812,
    VID_MSMPEG4V3 = 0x813, VID_WMV1 = 0x821, VID_WMV2 = 0x822, VID_FLV1 = 0x823, VID_FLASHSV = 0x824,
    VID_VP8 = 0x825, VID_MXPEG = 0x826,
    VID_OTHER = 0x8FF, // a codec outside the table
};
enum : int32_t {
    AUD_NONE = 0, AUD_MP2 = 0x2000, AUD_AAC = 0x2001, AUD_G711U = 0x7110, AUD_G711A = 0x7111,
    AUD_G7221 = 0x7221, AUD_G7231 = 0x7231, AUD_G726_OTHER = 0x7260, AUD_G726 = 0x7262, AUD_G729 = 0x7290,
    AUD_PCM = 0x8001, AUD_MP3 = 0x8002, AUD_AMR_NB = 0x8003, AUD_AMR_WB = 0x8004, AUD_DTS = 0x8005,
    AUD_VORBIS = 0x8007, AUD_DVAUDIO = 0x8008, AUD_WMAV1 = 0x8010, AUD_WMAV2 = 0x8011,
    AUD_WMAVOICE = 0x8012, AUD_WMAPRO = 0x8013, AUD_WMALOSSLESS = 0x8014, AUD_FLAC = 0x8015,
    AUD_OTHER = 0x80FF, // a codec outside the table
};

// Video code of an FFmpeg codec (VID_OTHER when it has none); and back
// (AV_CODEC_ID_NONE for a code FFmpeg has no codec for).
int32_t VideoCodeOf(AVCodecID id);
AVCodecID VideoCodecOf(int32_t code);
// Audio: G.726 at 16 kbit/s is AUD_G726, at other rates AUD_G726_OTHER.
int32_t AudioCodeOf(AVCodecID id, int64_t bitRate);
AVCodecID AudioCodecOf(int32_t code);

// Whether the target combination is offered (the 208 entries), and whether
// it is one of the refused ones among them (no muxer takes it).
bool IsOfferedTarget(int32_t container, int32_t video, int32_t audio);
bool IsRefusedTarget(int32_t container, int32_t video, int32_t audio);

// The libavformat muxer of a container; null for the ones we write ourselves.
const char* MuxerOf(int32_t container);

} // namespace rcl
