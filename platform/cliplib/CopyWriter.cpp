#include "CopyWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "Cliplib.h"
#include "DamageHook.h"

namespace {

constexpr AVRational kUs = {1, 1000000};

// Whether a container takes a codec; a muxer that keeps no list of them
// (a transport stream) is asked only by writing.
bool Carries(const AVOutputFormat* f, AVCodecID codec)
{
    return avformat_query_codec(f, codec, FF_COMPLIANCE_NORMAL) != 0;
}

// The muxer a target's name stands for; MP4 when it names none, and for an
// MP4 whose sound the MP4 brand cannot hold (G.711), the QuickTime brand of
// the same file format.
const AVOutputFormat* MuxerFor(const std::string& name, const AVCodecParameters* audio)
{
    const AVOutputFormat* f = av_guess_format(nullptr, name.c_str(), nullptr);
    if (!f || (f->flags & AVFMT_NOFILE))
        f = av_guess_format("mp4", nullptr, nullptr);
    if (f && !strcmp(f->name, "mp4") && audio && !Carries(f, audio->codec_id))
        f = av_guess_format("mov", nullptr, nullptr);
    return f;
}

AVStream* AddStream(AVFormatContext* oc, const AVCodecParameters* par, AVRational tb)
{
    AVStream* st = avformat_new_stream(oc, nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, par) < 0)
        return nullptr;
    st->codecpar->codec_tag = 0; // the target's own tag
    st->time_base = tb;
    return st;
}

} // namespace

CCopyWriter::~CCopyWriter()
{
    if (m_pOut) {
        if (m_pOut->pb)
            avio_closep(&m_pOut->pb);
        avformat_free_context(m_pOut);
    }
    av_packet_free(&m_pPkt);
}

int32_t CCopyWriter::Open(const std::string& path, const std::string& name, const AVCodecParameters* video,
                          const AVCodecParameters* audio)
{
    const AVOutputFormat* fmt = MuxerFor(name, audio);
    if (!fmt || !video)
        return (int32_t)CLIPLIB_ERR_TARGET;
    if (!Carries(fmt, video->codec_id))
        return (int32_t)CLIPLIB_ERR_FORMAT; // e.g. MPEG-4 pictures into a raw H.264 file
    if (avformat_alloc_output_context2(&m_pOut, fmt, nullptr, path.c_str()) < 0 || !m_pOut)
        return (int32_t)CLIPLIB_ERR_FAILED;
    m_pPkt = av_packet_alloc();
    m_pVideo = AddStream(m_pOut, video, AVRational{1, 90000});
    if (!m_pPkt || !m_pVideo)
        return (int32_t)CLIPLIB_ERR_FAILED;
    if (audio && Carries(fmt, audio->codec_id)) {
        m_pAudio = AddStream(m_pOut, audio, AVRational{1, audio->sample_rate > 0 ? audio->sample_rate : 90000});
        if (!m_pAudio)
            return (int32_t)CLIPLIB_ERR_FAILED;
    }
    if (avio_open(&m_pOut->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return (int32_t)CLIPLIB_ERR_TARGET;
    if (avformat_write_header(m_pOut, nullptr) < 0)
        return (int32_t)CLIPLIB_ERR_FORMAT;
    m_bHeader = true;
    if (DamageHook() == kDamageDropPicture)
        m_nDropPicture = 10;
    return CLIPLIB_OK;
}

bool CCopyWriter::Write(const CCopySource::Packet& p, int64_t pts, int64_t dts)
{
    AVStream* st = p.video ? m_pVideo : m_pAudio;
    if (!st)
        return true; // sound the target does not carry
    if (p.video) {
        m_videoPts.push_back(pts);
        if ((long)m_videoPts.size() - 1 == m_nDropPicture)
            return true;
    } else {
        m_nAudioFirst = std::min(m_nAudioFirst, pts);
        m_nAudioEnd = std::max(m_nAudioEnd, pts + p.duration);
    }
    if (av_packet_ref(m_pPkt, p.pkt) < 0)
        return false;
    int64_t& last = m_nLastDts[p.video ? 0 : 1];
    m_pPkt->stream_index = st->index;
    m_pPkt->pts = av_rescale_q(pts, kUs, st->time_base);
    m_pPkt->dts = av_rescale_q(dts, kUs, st->time_base);
    // Decode times rise strictly, as the containers need.
    if (last != INT64_MIN && m_pPkt->dts <= last)
        m_pPkt->dts = last + 1;
    if (m_pPkt->pts < m_pPkt->dts)
        m_pPkt->pts = m_pPkt->dts;
    last = m_pPkt->dts;
    m_pPkt->duration = p.duration > 0 ? av_rescale_q(p.duration, kUs, st->time_base) : 0;
    m_pPkt->pos = -1;
    m_pPkt->flags = p.key || !p.video ? AV_PKT_FLAG_KEY : 0;
    const int r = av_interleaved_write_frame(m_pOut, m_pPkt);
    av_packet_unref(m_pPkt);
    return r >= 0;
}

bool CCopyWriter::KeepsTimes() const { return m_pOut && !(m_pOut->oformat->flags & AVFMT_NOTIMESTAMPS); }

bool CCopyWriter::Finish()
{
    if (!m_pOut || !m_bHeader)
        return false;
    m_bHeader = false;
    const bool ok = av_write_trailer(m_pOut) >= 0;
    const bool closed = avio_closep(&m_pOut->pb) >= 0;
    return ok && closed;
}
