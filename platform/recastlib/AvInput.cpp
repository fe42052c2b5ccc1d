/*
 * Opens a local media file with libavformat, gives it a container code and picks one video and one
 * audio stream. Open checks the path, lets TellContainer judge the demuxer's name, then probes the
 * streams. The context stays open until the destructor, and the getters read from it, so Open has
 * to succeed before they mean anything.
 */
#include "AvInput.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "CodecCodes.h"
#include "RecastlibApi.h"
#include "Trace.h"

namespace rcl {
namespace {

// The EBML header's DocType ("matroska" or "webm") from the file's first bytes.
std::string ReadDocType(const std::string& path)
{
    uint8_t b[256];
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return {};
    const size_t n = fread(b, 1, sizeof b, f);
    fclose(f);
    // The search starts behind the four-byte EBML ID. The bound is a sum, so a file shorter than
    // eight bytes ends the loop at once and nothing wraps below zero.
    for (size_t i = 4; i + 3 < n; ++i) {
        if (b[i] != 0x42 || b[i + 1] != 0x82)
            continue;
        // A one-byte size (high bit set) is what every writer uses here.
        const uint8_t size = b[i + 2];
        if (!(size & 0x80))
            return {};
        // The low seven bits are the length: 0x84 gives 4, as for webm, and 0x88 gives 8, as for
        // matroska.
        const size_t len = size & 0x7F;
        if (i + 3 + len > n)
            return {};
        return std::string((const char*)b + i + 3, len);
    }
    return {};
}

} // namespace

AvInput::~AvInput()
{
    if (m_pCtx)
        avformat_close_input(&m_pCtx);
}

int32_t AvInput::TellContainer(const std::string& path)
{
    const char* name = m_pCtx->iformat->name;
    if (!strcmp(name, "mpeg"))
        return SYS_PS;
    if (!strcmp(name, "mpegts"))
        return SYS_TS;
    if (!strcmp(name, "avi"))
        return SYS_AVI;
    if (!strcmp(name, "asf"))
        return SYS_ASF;
    if (!strcmp(name, "flv"))
        return SYS_FLV;
    if (!strcmp(name, "swf"))
        return SYS_SWF;
    if (!strcmp(name, "rm"))
        return SYS_RM;
    // One demuxer serves both kinds, so the DocType has to tell them apart; a file whose DocType
    // is not found counts as Matroska.
    if (!strcmp(name, "matroska,webm"))
        return ReadDocType(path) == "webm" ? SYS_WEBM : SYS_MKV;
    // This demuxer's name is a comma list for the whole MP4 family, so the brand decides: 3gp5
    // gives SYS_3GP, isom gives SYS_MP4.
    if (!strncmp(name, "mov,", 4)) {
        const AVDictionaryEntry* brand = av_dict_get(m_pCtx->metadata, "major_brand", nullptr, 0);
        const char* b = brand ? brand->value : "";
        if (!strncmp(b, "qt", 2))
            return SYS_MOV;
        if (!strncmp(b, "3g", 2))
            return SYS_3GP;
        return SYS_MP4;
    }
    return 0;
}

int32_t AvInput::Open(const char* path)
{
    struct stat sb;
    // libavformat would also take URLs; stat lets only an existing regular file through.
    if (!path || stat(path, &sb) != 0 || !S_ISREG(sb.st_mode))
        return RCL_ERR_FORMAT;
    m_nFileSize = sb.st_size;
    if (avformat_open_input(&m_pCtx, path, nullptr, nullptr) < 0) {
        m_pCtx = nullptr;
        return RCL_ERR_FORMAT;
    }
    m_nContainer = TellContainer(path);
    if (!m_nContainer) {
        Trace("no container code for format %s", m_pCtx->iformat->name);
        return RCL_ERR_FORMAT;
    }
    if (avformat_find_stream_info(m_pCtx, nullptr) < 0)
        return RCL_ERR_FORMAT;
    for (unsigned i = 0; i < m_pCtx->nb_streams; ++i) {
        const AVCodecParameters* par = m_pCtx->streams[i]->codecpar;
        // The first usable stream of each kind wins. Cover art is a video stream as well, marked
        // as an attached picture, and must not be taken for the film.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && m_nVideo < 0 && par->codec_id != AV_CODEC_ID_NONE &&
            par->width > 0 && par->height > 0 && !(m_pCtx->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            m_nVideo = (int)i;
        else if (par->codec_type == AVMEDIA_TYPE_AUDIO && m_nAudio < 0 && par->codec_id != AV_CODEC_ID_NONE &&
                 par->sample_rate > 0)
            m_nAudio = (int)i;
    }
    if (m_nVideo < 0 && m_nAudio < 0)
        return RCL_ERR_FORMAT;
    return 0;
}

int64_t AvInput::StartTime() const
{
    // AV_NOPTS_VALUE is the lowest 64-bit number, so it must not reach callers that subtract the
    // start.
    return m_pCtx && m_pCtx->start_time != AV_NOPTS_VALUE ? m_pCtx->start_time : 0;
}

int64_t AvInput::Duration() const
{
    return m_pCtx && m_pCtx->duration != AV_NOPTS_VALUE && m_pCtx->duration > 0 ? m_pCtx->duration : 0;
}

double AvInput::FrameRate(const AVStream* st)
{
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
        return av_q2d(st->avg_frame_rate);
    if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0)
        return av_q2d(st->r_frame_rate);
    return 0;
}

} // namespace rcl
