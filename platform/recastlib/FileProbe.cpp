#include "FileProbe.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "AvInput.h"
#include "CodecCodes.h"
#include "MakerInput.h"
#include "Trace.h"
#include "demux/IFileDemux.h"
#include "source/FileManager.h"
#include "source/MediaHeader.h"
#include "splitter/BlockHeader.h"

namespace rcl {
namespace {

// A rate held to its field's range: a damaged time stamp or frame rate can
// make the span a rate is measured over next to nothing.
int32_t RateField(double perSecond)
{
    if (!(perSecond > 0))
        return 0;
    return perSecond >= (double)INT32_MAX ? INT32_MAX : (int32_t)perSecond;
}

// Bit rate of a stream from the bytes of its packets and its time span, for
// the containers that state none; 0 when neither is known.
struct StreamBytes {
    int64_t bytes = 0;
    int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE, lastDuration = 0;
    int64_t BitRate(AVRational tb) const
    {
        if (first == AV_NOPTS_VALUE || last <= first)
            return 0;
        const double seconds = (double)(last - first + lastDuration) * av_q2d(tb);
        return seconds > 0 ? RateField((double)bytes * 8 / seconds) : 0;
    }
};

} // namespace

void MeasureStreams(AvInput& in, int64_t* videoRate, int64_t* audioRate)
{
    AVFormatContext* ctx = in.Context();
    StreamBytes v, a;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return;
    while (av_read_frame(ctx, pkt) >= 0) {
        StreamBytes* s = pkt->stream_index == in.VideoIndex() ? &v : pkt->stream_index == in.AudioIndex() ? &a : nullptr;
        const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (s) {
            s->bytes += pkt->size;
            if (t != AV_NOPTS_VALUE) {
                if (s->first == AV_NOPTS_VALUE || t < s->first)
                    s->first = t;
                if (s->last == AV_NOPTS_VALUE || t >= s->last) {
                    s->last = t;
                    s->lastDuration = pkt->duration;
                }
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (in.Video())
        *videoRate = v.BitRate(in.Video()->time_base);
    if (in.Audio())
        *audioRate = a.BitRate(in.Audio()->time_base);
}

namespace {

int32_t ProbeForeign(const char* path, RCL_MEDIA_INFO* out)
{
    AvInput in;
    int32_t r = in.Open(path);
    if (r)
        return r;
    out->nSystemFormat = in.ContainerCode();
    int64_t videoRate = 0, audioRate = 0;
    const AVStream* vs = in.Video();
    const AVStream* as = in.Audio();
    if (vs)
        videoRate = vs->codecpar->bit_rate;
    if (as)
        audioRate = as->codecpar->bit_rate;
    if ((vs && videoRate <= 0) || (as && audioRate <= 0)) {
        int64_t mv = 0, ma = 0;
        MeasureStreams(in, &mv, &ma);
        if (videoRate <= 0)
            videoRate = mv;
        if (audioRate <= 0)
            audioRate = ma;
    }
    if (vs) {
        out->bHasVideo = 1;
        out->nVideoFormat = VideoCodeOf(vs->codecpar->codec_id);
        out->nVideoBitrate = RateField((double)videoRate / 1000);
        out->fFrameRate = (float)AvInput::FrameRate(vs);
        out->wWidth = (uint16_t)vs->codecpar->width;
        out->wHeight = (uint16_t)vs->codecpar->height;
    }
    if (as) {
        out->bHasAudio = 1;
        out->nAudioFormat = AudioCodeOf(as->codecpar->codec_id, as->codecpar->bit_rate);
        out->wChannels = (uint16_t)as->codecpar->ch_layout.nb_channels;
        out->wBitsPerSample = (uint16_t)av_get_bits_per_sample(as->codecpar->codec_id);
        out->nSampleRate = as->codecpar->sample_rate;
        out->nAudioBitrate = RateField((double)audioRate);
    }
    return 0;
}

// Whether a frame of the maker's group stream holds an encrypted block: its
// blocks follow the 48-byte group header (or start the frame).
bool HasEncryptedBlock(const uint8_t* data, uint32_t length)
{
    for (uint32_t start : {48u, 0u}) {
        uint32_t pos = start;
        bool any = false;
        while (data && (uint64_t)pos + BLOCK_HEADER_SIZE <= length) {
            BLOCK_HEADER h{};
            ReadBlockHeader(data + pos, &h);
            if (!IsValidBlockHeader(h))
                break;
            if (h.dwFlags & BLOCK_FLAG_ENCRYPTED)
                return true;
            any = true;
            pos += BLOCK_HEADER_SIZE + h.dwLength;
        }
        if (any)
            return false;
    }
    return false;
}

// The maker's recordings, through the engine's file manager: codes and audio
// figures from the media header it reads, the picture size from the stream,
// the frame rate from the first picture and the bit rate from the file's
// bytes over the span of its pictures.
int32_t ProbeMaker(const char* path, uint32_t systemFormat, RCL_MEDIA_INFO* out)
{
    if (systemFormat == SYSTEM_FORMAT_RTP) {
        // The file manager does not read RTP recordings: the header's codes
        // here, the stream's figures by MeasureRtp.
        uint8_t block[CFileManager::HEADER_BLOCK_SIZE];
        FILE* f = fopen(path, "rb");
        if (!f)
            return RCL_ERR_FORMAT;
        const size_t n = fread(block, 1, sizeof block, f);
        fclose(f);
        uint32_t at = 0, format = 0;
        if (ReadMediaTag(block) != MEDIA_TAG_ZQWB && !FindHeader(block, (uint32_t)n, &at, &format))
            return RCL_ERR_FORMAT;
        MEDIA_HEADER_DESC d{};
        if (ReadMediaHeaderDesc(block + at, (uint32_t)(n - at), &d) != 0)
            return RCL_ERR_FORMAT;
        out->nSystemFormat = SYS_RTP;
        out->bHasVideo = d.nHasVideo ? 1 : 0;
        out->nVideoFormat = d.nHasVideo ? (int32_t)d.nVideoCodec : 0;
        out->bHasAudio = d.nHasAudio ? 1 : 0;
        out->nAudioFormat = d.nHasAudio ? (int32_t)d.nAudioCodec : 0;
        out->wChannels = (uint16_t)d.nChannels;
        out->wBitsPerSample = (uint16_t)d.nBitsPerSample;
        out->nSampleRate = (int32_t)d.nSampleRate;
        out->nAudioBitrate = (int32_t)d.nBitRate;
        return 0;
    }
    FM_HANDLE fm = nullptr;
    if (FM_Create(&fm) != FM_OK || !fm)
        return RCL_ERR_MEMORY;
    std::unique_ptr<void, uint32_t (*)(FM_HANDLE)> guard(fm, FM_Destroy);
    STREAM_INFO info{};
    if (FM_Open(fm, path, &info) != FM_OK)
        return RCL_ERR_FORMAT;
    out->nSystemFormat = (int32_t)info.nSystemFormat;
    if (info.nVideoCount && info.pVideo[0]) {
        out->bHasVideo = 1;
        out->nVideoFormat = (int32_t)info.pVideo[0]->nCodec;
        out->wWidth = (uint16_t)info.nWidth;
        out->wHeight = (uint16_t)info.nHeight;
    }
    // A stream entry without a codec (a header that names no sound) is no sound.
    if (info.nAudioCount && info.pAudio[0] && info.pAudio[0]->nCodec) {
        const STREAM_AUDIO_INFO& a = *info.pAudio[0];
        out->bHasAudio = 1;
        out->nAudioFormat = (int32_t)a.nCodec;
        out->wChannels = (uint16_t)a.nChannels;
        out->wBitsPerSample = (uint16_t)a.nBitsPerSample;
        out->nSampleRate = (int32_t)a.nSampleRate;
        out->nAudioBitrate = (int32_t)a.nBitRate;
    }
    DEMUX_FRAME_INFO fr{};
    bool seen = false;
    uint32_t firstMs = 0, lastMs = 0;
    uint32_t frames = 0;
    while (FM_ReadFrame(fm, &fr) == FM_OK) {
        if (fr.nKind != DEMUX_KIND_KEY && fr.nKind != DEMUX_KIND_VIDEO_P && fr.nKind != DEMUX_KIND_VIDEO_B)
            continue;
        // There is no key to give an encrypted recording.
        if (info.nSystemFormat == SYSTEM_FORMAT_MAKER && HasEncryptedBlock(fr.pData, fr.nLength)) {
            Trace("encrypted recording refused");
            return RCL_ERR_FORMAT;
        }
        if (!seen) {
            firstMs = fr.nTimeLow;
            seen = true;
            if (fr.fFrameRate > 0)
                out->fFrameRate = fr.fFrameRate;
            if (!out->wWidth && fr.wWidth) {
                out->wWidth = fr.wWidth;
                out->wHeight = fr.wHeight;
            }
        }
        lastMs = fr.nTimeLow;
        ++frames;
    }
    if (out->bHasVideo && !seen)
        return RCL_ERR_FORMAT;
    struct stat sb;
    if (seen && stat(path, &sb) == 0) {
        // The last picture lasts one frame interval too.
        double ms = (double)(uint32_t)(lastMs - firstMs);
        if (out->fFrameRate > 0)
            ms += 1000.0 / out->fFrameRate;
        if (ms > 0)
            out->nVideoBitrate = RateField((double)sb.st_size * 8.0 / ms);
    }
    Trace("maker's file: format %d, %u pictures", out->nSystemFormat, frames);
    return 0;
}

// An RTP recording's header states no picture size, frame rate or bit
// rate: they come from the reassembled stream, read as a conversion reads it
// (the size from the first key picture, the rate from the steps between the
// pictures), and the bit rate from the file's bytes over that span. False
// when the stream holds no picture to read.
bool MeasureRtp(const char* path, RCL_MEDIA_INFO* info)
{
    MakerInput in;
    const int32_t r = in.OpenProbed(path, *info);
    if (r)
        return r != (int32_t)RCL_ERR_FORMAT; // a codec not converted keeps the header's figures
    const AVStream* v = in.Video();
    if (!v)
        return true;
    info->wWidth = (uint16_t)v->codecpar->width;
    info->wHeight = (uint16_t)v->codecpar->height;
    if (v->avg_frame_rate.num > 0 && v->avg_frame_rate.den > 0)
        info->fFrameRate = (float)av_q2d(v->avg_frame_rate);
    struct stat sb;
    const double ms = (double)in.Duration() / 1000.0;
    if (ms > 0 && stat(path, &sb) == 0)
        info->nVideoBitrate = RateField((double)sb.st_size * 8.0 / ms);
    return true;
}

} // namespace

bool FindMakerHeader(const char* path, uint32_t* systemFormat)
{
    uint8_t block[CFileManager::HEADER_BLOCK_SIZE];
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    const size_t n = fread(block, 1, sizeof block, f);
    fclose(f);
    if (n < MEDIA_HEADER_SIZE)
        return false;
    const uint32_t tag = ReadMediaTag(block);
    if (tag == MEDIA_TAG_ZQWB) {
        MEDIA_HEADER h{};
        ReadMediaHeader(block, &h);
        *systemFormat = h.wSystemFormat;
        return h.wSystemFormat >= 1 && h.wSystemFormat <= 4;
    }
    if (IsOlderMediaTag(tag)) {
        *systemFormat = SYSTEM_FORMAT_MAKER;
        return true;
    }
    uint32_t at = 0, format = 0;
    if (FindHeader(block, (uint32_t)n, &at, &format) && format >= 1 && format <= 4) {
        *systemFormat = format;
        return true;
    }
    return false;
}

int32_t ProbeFile(const char* path, RCL_MEDIA_INFO* out)
{
    if (!path || !out)
        return RCL_ERR_PARAM;
    struct stat sb;
    if (stat(path, &sb) != 0 || !S_ISREG(sb.st_mode))
        return RCL_ERR_FORMAT;
    RCL_MEDIA_INFO info;
    memset(&info, 0, sizeof info);
    uint32_t systemFormat = 0;
    int32_t r = FindMakerHeader(path, &systemFormat) ? ProbeMaker(path, systemFormat, &info)
                                                     : ProbeForeign(path, &info);
    if (!r && systemFormat == SYSTEM_FORMAT_RTP && info.bHasVideo && !MeasureRtp(path, &info))
        r = RCL_ERR_FORMAT;
    if (r) {
        Trace("probe of %s failed: %#x", path, (unsigned)r);
        return r;
    }
    memcpy(out, &info, sizeof info);
    return 0;
}

} // namespace rcl
