/*
 * Maps a target codec code to its encoder settings by a linear search of one constant table, and
 * spells a row out as ffmpeg arguments. Both work from the same rows, so a changed row reaches the
 * lookup and the command line together.
 */
#include "EncoderTable.h"

#include "CodecCodes.h"

namespace rcl {
namespace {

const EncoderSetting kEncoders[] = {
    {VID_MPEG2, "mpeg2video", AV_PIX_FMT_YUV420P, 12, nullptr, 0},
    {VID_MPEG4, "mpeg4", AV_PIX_FMT_YUV420P, 12, nullptr, 0},
    {VID_H264, "libx264", AV_PIX_FMT_YUV420P, 50, "veryfast", 0},
    {VID_MJPEG, "mjpeg", AV_PIX_FMT_YUVJ420P, 0, nullptr, 0},
    {VID_MSMPEG4V2, "msmpeg4v2", AV_PIX_FMT_YUV420P, 12, nullptr, 0},
    {VID_MSMPEG4V3, "msmpeg4", AV_PIX_FMT_YUV420P, 12, nullptr, 0},
    {VID_WMV2, "wmv2", AV_PIX_FMT_YUV420P, 12, nullptr, 0},
    {AUD_MP2, "mp2", AV_PIX_FMT_NONE, 0, nullptr, 64000},
    {AUD_AAC, "aac", AV_PIX_FMT_NONE, 0, nullptr, 64000},
    {AUD_G711A, "pcm_alaw", AV_PIX_FMT_NONE, 0, nullptr, 0},
    {AUD_G711U, "pcm_mulaw", AV_PIX_FMT_NONE, 0, nullptr, 0},
    {AUD_G726, "g726", AV_PIX_FMT_NONE, 0, nullptr, 16000},
    {AUD_WMAV2, "wmav2", AV_PIX_FMT_NONE, 0, nullptr, 64000},
};

} // namespace

// The result points into the static table, so it stays valid and is not the caller's to free.
const EncoderSetting* FindEncoder(int32_t code)
{
    for (const auto& e : kEncoders)
        if (e.code == code)
            return &e;
    return nullptr;
}

// The H.264 row gives "-c:v libx264 -pix_fmt yuv420p -g 50 -preset veryfast". A zero interval or
// null preset leaves its option out, and the default bit rate is not passed on.
std::vector<std::string> FfmpegArguments(const EncoderSetting& e, bool video)
{
    std::vector<std::string> a{video ? "-c:v" : "-c:a", e.encoder};
    if (video) {
        a.insert(a.end(), {"-pix_fmt", e.pixFmt == AV_PIX_FMT_YUVJ420P ? "yuvj420p" : "yuv420p"});
        if (e.keyInterval)
            a.insert(a.end(), {"-g", std::to_string(e.keyInterval)});
        if (e.preset)
            a.insert(a.end(), {"-preset", e.preset});
    }
    return a;
}

} // namespace rcl
