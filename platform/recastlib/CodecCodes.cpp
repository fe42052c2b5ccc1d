/*
 * Translates between the library's codes and FFmpeg's codec ids by searching constant tables, and
 * tells which target combinations can be asked for. The two lookups of a kind share one table, so
 * a new codec needs one row to work both ways. For targets, the codes are first turned into small
 * indexes, and kTargets is then searched with these. Nothing here keeps state, so the functions
 * can be called from several threads.
 */
#include "CodecCodes.h"

#include <iterator>

namespace rcl {
namespace {

struct VideoEntry { AVCodecID id; int32_t code; };
// First entry of a code is the one its code maps back to.
const VideoEntry kVideo[] = {
    {AV_CODEC_ID_H264, VID_H264},           {AV_CODEC_ID_MPEG2VIDEO, VID_MPEG2},
    {AV_CODEC_ID_MPEG4, VID_MPEG4},         {AV_CODEC_ID_MJPEG, VID_MJPEG},
    {AV_CODEC_ID_RAWVIDEO, VID_YV12},       {AV_CODEC_ID_H263, VID_H263},
    {AV_CODEC_ID_MSMPEG4V1, VID_MSMPEG4V1}, {AV_CODEC_ID_MSMPEG4V2, VID_MSMPEG4V2},
    {AV_CODEC_ID_MSMPEG4V3, VID_MSMPEG4V3}, {AV_CODEC_ID_WMV1, VID_WMV1},
    {AV_CODEC_ID_WMV2, VID_WMV2},           {AV_CODEC_ID_FLV1, VID_FLV1},
    {AV_CODEC_ID_FLASHSV, VID_FLASHSV},     {AV_CODEC_ID_VP8, VID_VP8},
    {AV_CODEC_ID_MXPEG, VID_MXPEG},
};

struct AudioEntry { AVCodecID id; int32_t code; };
// Several ids may share a code, and row order then matters: AUD_PCM maps back to
// AV_CODEC_ID_PCM_S16LE and AUD_G726 to AV_CODEC_ID_ADPCM_G726, as these rows come first.
const AudioEntry kAudio[] = {
    {AV_CODEC_ID_MP2, AUD_MP2},           {AV_CODEC_ID_AAC, AUD_AAC},
    {AV_CODEC_ID_PCM_MULAW, AUD_G711U},   {AV_CODEC_ID_PCM_ALAW, AUD_G711A},
    {AV_CODEC_ID_SIREN, AUD_G7221},       {AV_CODEC_ID_G723_1, AUD_G7231},
    {AV_CODEC_ID_ADPCM_G726, AUD_G726},   {AV_CODEC_ID_ADPCM_G726LE, AUD_G726},
    {AV_CODEC_ID_G729, AUD_G729},         {AV_CODEC_ID_PCM_S16LE, AUD_PCM},
    {AV_CODEC_ID_PCM_S16BE, AUD_PCM},     {AV_CODEC_ID_PCM_U8, AUD_PCM},
    {AV_CODEC_ID_PCM_S24LE, AUD_PCM},     {AV_CODEC_ID_PCM_S32LE, AUD_PCM},
    {AV_CODEC_ID_PCM_F32LE, AUD_PCM},     {AV_CODEC_ID_PCM_S16LE_PLANAR, AUD_PCM},
    {AV_CODEC_ID_PCM_DVD, AUD_PCM},       {AV_CODEC_ID_PCM_BLURAY, AUD_PCM},
    {AV_CODEC_ID_MP3, AUD_MP3},           {AV_CODEC_ID_AMR_NB, AUD_AMR_NB},
    {AV_CODEC_ID_AMR_WB, AUD_AMR_WB},     {AV_CODEC_ID_DTS, AUD_DTS},
    {AV_CODEC_ID_VORBIS, AUD_VORBIS},     {AV_CODEC_ID_DVAUDIO, AUD_DVAUDIO},
    {AV_CODEC_ID_WMAV1, AUD_WMAV1},       {AV_CODEC_ID_WMAV2, AUD_WMAV2},
    {AV_CODEC_ID_WMAVOICE, AUD_WMAVOICE}, {AV_CODEC_ID_WMAPRO, AUD_WMAPRO},
    {AV_CODEC_ID_WMALOSSLESS, AUD_WMALOSSLESS}, {AV_CODEC_ID_FLAC, AUD_FLAC},
};

// Index tables of the target side: container, video and audio codes by index.
const int32_t kContainerByIndex[10] = {SYS_ORV, SYS_PS, SYS_TS, SYS_RTP, SYS_MP4, SYS_3GP, SYS_MOV, SYS_AVI, SYS_ASF, SYS_MKV};
// A code's position is the digit kTargets uses for it, so a code moved or inserted here changes
// the meaning of the rows. VID_NONE is absent, which makes a target without video never offered.
const int32_t kVideoByIndex[9] = {VID_ORV264, VID_MPEG2, VID_MPEG4, VID_H264, VID_MJPEG,
                                  VID_MSMPEG4V1, VID_MSMPEG4V2, VID_MSMPEG4V3, VID_WMV2};
// AUD_NONE has an index of its own, 8, so a row must list that digit to allow a target without
// sound.
const int32_t kAudioByIndex[9] = {AUD_MP2, AUD_AAC, AUD_G711A, AUD_G711U, AUD_G7221,
                                  AUD_G7231, AUD_G726, AUD_WMAV2, AUD_NONE};

template <size_t N> int IndexOf(const int32_t (&table)[N], int32_t code)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == code)
            return (int)i;
    return -1;
}

// One row of the target table: a container index, video indexes, audio indexes.
struct TargetRow { int container; const char* video; const char* audio; };
// Indexes written as digits: video 0..8, audio 0..8.
const TargetRow kTargets[] = {
    {0, "23", "023468"},
    {1, "1234", "0123468"},
    {2, "1", "018"},
    {2, "2", "01238"},
    {2, "34", "0123468"},
    {3, "234", "0123468"},
    {4, "234", "1238"}, {5, "234", "1238"}, {6, "234", "1238"},
    {7, "2345678", "02378"},
    {8, "345678", "78"},
    {9, "1345678", "012378"},
};

// Each character is one index, which works only while the tables have at most ten entries.
bool Has(const char* digits, int index)
{
    for (const char* p = digits; *p; ++p)
        if (*p - '0' == index)
            return true;
    return false;
}

} // namespace

int32_t VideoCodeOf(AVCodecID id)
{
    for (const auto& e : kVideo)
        if (e.id == id)
            return e.code;
    // Callers can tell a stream without a known codec from one whose codec merely has no code.
    return id == AV_CODEC_ID_NONE ? VID_NONE : VID_OTHER;
}

// Codes without a row, such as VID_ORV264 and VID_OTHER, give AV_CODEC_ID_NONE.
AVCodecID VideoCodecOf(int32_t code)
{
    for (const auto& e : kVideo)
        if (e.code == code)
            return e.id;
    return AV_CODEC_ID_NONE;
}

int32_t AudioCodeOf(AVCodecID id, int64_t bitRate)
{
    for (const auto& e : kAudio)
        if (e.id == id) {
            // Only 16 kbit/s keeps the table's code: a 32000 bit/s stream becomes AUD_G726_OTHER,
            // and so does one whose rate is unknown and given as 0.
            if (e.code == AUD_G726 && bitRate != 16000)
                return AUD_G726_OTHER;
            return e.code;
        }
    return id == AV_CODEC_ID_NONE ? AUD_NONE : AUD_OTHER;
}

AVCodecID AudioCodecOf(int32_t code)
{
    for (const auto& e : kAudio)
        if (e.code == code)
            return e.id;
    return AV_CODEC_ID_NONE;
}

// A container may have several rows, since the audio allowed can depend on the video, so the
// search goes on after a row that fails. ASF with H.264 and AAC becomes 8, 3, 1: the row for 8
// lists video 3 but only audio 7 and 8, so the answer is false. With AUD_WMAV2, index 7, it is
// true.
bool IsOfferedTarget(int32_t container, int32_t video, int32_t audio)
{
    const int c = IndexOf(kContainerByIndex, container);
    const int v = IndexOf(kVideoByIndex, video);
    const int a = IndexOf(kAudioByIndex, audio);
    if (c < 0 || v < 0 || a < 0)
        return false;
    for (const auto& row : kTargets)
        if (row.container == c && Has(row.video, v) && Has(row.audio, a))
            return true;
    return false;
}

// Looks at the refused pairs alone, so a false here does not mean that the target is offered;
// IsOfferedTarget has to be asked as well.
bool IsRefusedTarget(int32_t container, int32_t video, int32_t audio)
{
    const bool g711 = audio == AUD_G711A || audio == AUD_G711U;
    if ((container == SYS_MP4 || container == SYS_3GP) && g711)
        return true;
    return container == SYS_3GP && video == VID_MJPEG;
}

const char* MuxerOf(int32_t container)
{
    switch (container) {
    case SYS_MP4: return "mp4";
    case SYS_3GP: return "3gp";
    case SYS_MOV: return "mov";
    case SYS_AVI: return "avi";
    case SYS_ASF: return "asf";
    case SYS_MKV: return "matroska";
    // Null also stands for codes that are no target at all, such as SYS_WEBM, so a caller has to
    // know its own writers' containers beforehand.
    default: return nullptr;
    }
}

} // namespace rcl
