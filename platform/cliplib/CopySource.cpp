/*
 * Reads one recording through one of two readers, chosen in Open by whether a maker header is
 * found; the stream accessors and Read then use whichever pointer is set. Read rescales each
 * packet's times from its stream's units and fills gaps: durations from the picture step or the
 * sample count, H.264 times through CH264Times when libavformat is the reader. All reads share one
 * packet, allocated in Open, so Open must succeed before the first Read.
 */
#include "CopySource.h"

#include <sys/stat.h>

#include "AvInput.h"
#include "Cliplib.h"
#include "FileProbe.h"
#include "H264Times.h"
#include "MakerInput.h"

CCopySource::CCopySource() = default;

CCopySource::~CCopySource() { av_packet_free(&m_pPkt); }

int32_t CCopySource::Open(const std::string& path)
{
    // Only regular files pass, so a directory or device is refused before a reader is tried.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return (int32_t)CLIPLIB_ERR_FILE;
    m_pPkt = av_packet_alloc();
    if (!m_pPkt)
        return (int32_t)CLIPLIB_ERR_FAILED;
    uint32_t systemFormat = 0;
    int32_t r;
    if (rcl::FindMakerHeader(path.c_str(), &systemFormat)) {
        m_pMaker = std::make_unique<rcl::MakerInput>();
        r = m_pMaker->Open(path.c_str());
        if (!r)
            m_nDurationUs = m_pMaker->Duration();
    } else {
        m_pAv = std::make_unique<rcl::AvInput>();
        r = m_pAv->Open(path.c_str());
        if (!r)
            m_nDurationUs = m_pAv->Duration();
    }
    // A reader that failed to open and a file without pictures both end here as a format error.
    AVStream* v = r ? nullptr : VideoStream();
    if (!v)
        return (int32_t)CLIPLIB_ERR_FORMAT;
    const double fps = rcl::AvInput::FrameRate(v);
    // A rate outside 1 to 300 leaves the default step in place; 29.97 gives 33366.7 + 0.5, cut to
    // 33367.
    if (fps >= 1.0 && fps <= 300.0)
        m_nStepUs = (int64_t)(1000000.0 / fps + 0.5);
    if (m_pAv && v->codecpar->codec_id == AV_CODEC_ID_H264) {
        m_pTimes = std::make_unique<CH264Times>();
        if (!m_pTimes->Open(v->codecpar))
            return (int32_t)CLIPLIB_ERR_FAILED;
    }
    return CLIPLIB_OK;
}

AVStream* CCopySource::VideoStream() const
{
    return m_pMaker ? m_pMaker->Video() : m_pAv ? m_pAv->Video() : nullptr;
}

AVStream* CCopySource::AudioStream() const
{
    return m_pMaker ? m_pMaker->Audio() : m_pAv ? m_pAv->Audio() : nullptr;
}

const AVCodecParameters* CCopySource::Video() const
{
    const AVStream* s = VideoStream();
    return s ? s->codecpar : nullptr;
}

const AVCodecParameters* CCopySource::Audio() const
{
    const AVStream* s = AudioStream();
    return s ? s->codecpar : nullptr;
}

int CCopySource::Read(Packet* out)
{
    AVStream* v = VideoStream();
    AVStream* a = AudioStream();
    for (;;) {
        av_packet_unref(m_pPkt);
        const int r = m_pMaker ? m_pMaker->Read(m_pPkt) : av_read_frame(m_pAv->Context(), m_pPkt);
        if (r < 0)
            return r;
        AVStream* st = nullptr;
        if (v && m_pPkt->stream_index == v->index)
            st = v;
        else if (a && m_pPkt->stream_index == a->index)
            st = a;
        if (!st || m_pPkt->size <= 0)
            continue;
        const AVRational us = {1, 1000000};
        out->pkt = m_pPkt;
        out->video = st == v;
        out->key = (m_pPkt->flags & AV_PKT_FLAG_KEY) != 0;
        out->pts = m_pPkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(m_pPkt->pts, st->time_base, us);
        out->dts = m_pPkt->dts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(m_pPkt->dts, st->time_base, us);
        out->duration = m_pPkt->duration > 0 ? av_rescale_q(m_pPkt->duration, st->time_base, us) : 0;
        // The last picture and sound frame of a file need theirs for its length.
        if (out->duration <= 0 && out->video)
            out->duration = m_nStepUs;
        // Sound length from the packet's size: 320 bytes of 8-bit mono at 8000 Hz are 320 samples,
        // so 40000 µs.
        if (out->duration <= 0 && !out->video && st->codecpar->sample_rate > 0) {
            const int samples = av_get_audio_frame_duration2(st->codecpar, m_pPkt->size);
            out->duration = samples > 0 ? av_rescale(samples, 1000000, st->codecpar->sample_rate) : 0;
        }
        // Runs for each picture, even one whose times are known, because later pictures are
        // counted from those.
        if (out->video && m_pTimes)
            m_pTimes->Fill(m_pPkt, m_nStepUs, &out->pts, &out->dts);
        return 0;
    }
}
