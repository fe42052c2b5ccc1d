/*
 * Takes packets in their streams' own time bases and writes them to one file in time order. Write
 * passes each packet through a filter or the G.726 framer where needed into a queue per stream;
 * Release picks the earlier queue head, and Put converts its times, adds ADTS headers to raw AAC
 * and has the derived class pack it into a shared buffer that Flush writes. The first error is
 * kept and stops later writes. Open comes first, then Write, Finish and Close.
 */
#include "EsOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CodecCodes.h"
#include "RecastlibApi.h"
#include "splitter/PreRecord.h"

namespace rcl {
namespace {

// The position in this table is the rate index written into the ADTS header, so the order must not
// change.
const int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

constexpr size_t kG726FrameBytes = 80;
constexpr int64_t kG726Frame90k = 90000 * 40 / 1000;

// Past this many packets of one stream the other is taken to have ended.
constexpr size_t kMaxHeld = 512;

} // namespace

EsOutput::~EsOutput()
{
    // The queues own their packets, so those left after a failed or abandoned output are freed
    // here.
    for (auto* q : {&m_videoHeld, &m_audioHeld})
        for (Held& h : *q)
            av_packet_free(&h.pkt);
    if (m_pFile)
        fclose(m_pFile);
}

int32_t EsOutput::Open(const std::string& path, AVStream* video, int32_t videoCode, bool videoCopy, AVStream* audio,
                       int32_t audioCode, bool audioCopy)
{
    m_pVideo = video;
    m_pAudio = audio;
    m_nVideoCode = videoCode;
    m_nAudioCode = audioCode;
    uint32_t videoType = 0, audioType = 0;
    // A stream type of 0 means the codec cannot be carried; this is settled before fopen, so a
    // refused codec does not truncate an existing file.
    if (video && !(videoType = CPreRecord::StreamTypeOfCodec((uint32_t)videoCode)))
        return RCL_ERR_UNSUPPORTED;
    if (audio && !(audioType = CPreRecord::StreamTypeOfCodec((uint32_t)audioCode)))
        return RCL_ERR_UNSUPPORTED;
    if (video && videoCopy) {
        if (const char* name = StreamFilter::InBandFilter(video->codecpar)) {
            m_pVideoFilter = std::make_unique<StreamFilter>();
            if (m_pVideoFilter->Open(name, video))
                return RCL_ERR_CODEC;
        }
    }
    // Encoded AAC comes raw; a copy is raw when the source kept its
    // configuration apart (MP4, MKV) rather than in ADTS headers.
    if (audio && audio->codecpar->codec_id == AV_CODEC_ID_AAC)
        m_bAudioRaw = !audioCopy || audio->codecpar->extradata_size >= 2;
    m_pFile = fopen(path.c_str(), "wb");
    if (!m_pFile)
        return RCL_ERR_OUTPUT;
    m_buf.clear();
    // What Begin puts in the buffer goes to the file before any packet.
    const int32_t r = Begin(videoType, audioType, m_buf);
    if (r)
        return r;
    return Flush() < 0 ? RCL_ERR_OUTPUT : 0;
}

int EsOutput::WriteError()
{
    m_bError = true;
    // Only the first failure sets the code: a later error, such as one from fclose, must not
    // replace a disk-full result.
    if (!m_nError)
        m_nError = errno == ENOSPC || errno == EDQUOT ? AVERROR(ENOSPC) : AVERROR(EIO);
    return m_nError;
}

int EsOutput::Flush()
{
    if (!m_buf.empty() && fwrite(m_buf.data(), 1, m_buf.size(), m_pFile) != m_buf.size())
        return WriteError();
    m_buf.clear();
    return 0;
}

// Puts a 7-byte ADTS header before the packet, taking its fields from the stream's configuration
// bytes if there are two or more. For 0x12 0x10 the object type is 0x12 >> 3 = 2, the rate index
// (2 << 1) | 0 = 4 (44100 Hz) and the channel count 2.
bool EsOutput::AddAdts(const AVStream* st, const AVPacket* pkt, std::vector<uint8_t>& out) const
{
    const AVCodecParameters* par = st->codecpar;
    int object = 2, rateIndex = -1, channels = par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : 1;
    if (par->extradata_size >= 2) {
        object = par->extradata[0] >> 3;
        rateIndex = ((par->extradata[0] & 7) << 1) | (par->extradata[1] >> 7);
        channels = (par->extradata[1] >> 3) & 15;
    }
    if (rateIndex < 0 || rateIndex > 12)
        for (int i = 0; i < 13; ++i)
            if (kAacRates[i] == par->sample_rate)
                rateIndex = i;
    if (rateIndex < 0 || object < 1 || object > 4)
        return false;
    // The length field has 13 bits and counts the header too, so the largest payload is 8184
    // bytes.
    const size_t len = (size_t)pkt->size + 7;
    if (len >= (1 << 13))
        return false;
    // The length is split over three bytes: a 200-byte payload gives 207, stored as 0 in the top
    // two bits, 25 in the middle byte and 7 in the top three bits of the next.
    out.assign({0xFF, 0xF1, (uint8_t)(((object - 1) << 6) | (rateIndex << 2) | ((channels >> 2) & 1)),
                (uint8_t)(((channels & 3) << 6) | (len >> 11)), (uint8_t)(len >> 3), (uint8_t)(((len & 7) << 5) | 0x1F),
                0xFC});
    out.insert(out.end(), pkt->data, pkt->data + pkt->size);
    return true;
}

int EsOutput::Put(AVStream* st, AVPacket* pkt, AVRational tb)
{
    const AVRational k90{1, 90000};
    int64_t pts = pkt->pts != AV_NOPTS_VALUE ? av_rescale_q(pkt->pts, tb, k90) : AV_NOPTS_VALUE;
    // Either time stands in for a missing other one.
    int64_t dts = pkt->dts != AV_NOPTS_VALUE ? av_rescale_q(pkt->dts, tb, k90) : pts;
    if (pts == AV_NOPTS_VALUE)
        pts = dts;
    if (pts == AV_NOPTS_VALUE)
        return 0; // nothing to place it by
    // The shift of 126000 counts is 1.4 s, so a decode time down to -1.4 s still comes out
    // non-negative.
    pts += kTimeBase90k;
    dts += kTimeBase90k;
    const uint8_t* data = pkt->data;
    size_t size = (size_t)pkt->size;
    if (st == m_pAudio && m_bAudioRaw) {
        // A packet that cannot be given a header is skipped without failing the output.
        if (!AddAdts(st, pkt, m_payload))
            return 0;
        data = m_payload.data();
        size = m_payload.size();
    }
    m_buf.clear();
    // A packing failure is made lasting like a write error, so later calls to Write return it too.
    if (Pack(st == m_pVideo, data, size, pts, dts, (pkt->flags & AV_PKT_FLAG_KEY) != 0, m_buf)) {
        m_bError = true;
        return m_nError = AVERROR(EINVAL);
    }
    return Flush();
}

// FFmpeg's encoder gives about half a second a packet, not a whole number of
// frames; the recorders' readers take G.726 in frames of 40 ms (80 bytes,
// four code words a byte) and drop a shorter one. Each frame is held with
// its own time, so that it is interleaved with the pictures by it; bytes
// short of a frame wait for the next packet's, and go as a short last frame
// at the end.
int EsOutput::HoldG726(const AVPacket* pkt, AVRational tb, bool last)
{
    if (pkt) {
        const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        // With bytes left over, the new packet's time is ignored: the next frame begins with the
        // older bytes and keeps their time.
        if (m_g726Rest.empty() && t != AV_NOPTS_VALUE)
            m_nG726RestPts = av_rescale_q(t, tb, AVRational{1, 90000});
        m_g726Rest.insert(m_g726Rest.end(), pkt->data, pkt->data + pkt->size);
    }
    size_t at = 0;
    for (; at + kG726FrameBytes <= m_g726Rest.size() || (last && at < m_g726Rest.size()); at += kG726FrameBytes) {
        const size_t n = std::min(kG726FrameBytes, m_g726Rest.size() - at);
        AVPacket* frame = av_packet_alloc();
        if (!frame || av_new_packet(frame, (int)n) < 0) {
            av_packet_free(&frame);
            return AVERROR(ENOMEM);
        }
        memcpy(frame->data, m_g726Rest.data() + at, n);
        // A frame lasts 3600 counts. A 200-byte packet at time 0 gives frames at 0 and 3600 and
        // leaves 40 bytes timed 7200.
        frame->pts = frame->dts = m_nG726RestPts + (int64_t)(at / kG726FrameBytes) * kG726Frame90k;
        frame->flags = AV_PKT_FLAG_KEY;
        const int r = Hold(m_pAudio, frame, AVRational{1, 90000});
        av_packet_free(&frame);
        if (r < 0)
            return r;
    }
    // A short last frame moves the position past the end, so it is clamped before the erase.
    at = std::min(at, m_g726Rest.size());
    m_nG726RestPts += (int64_t)(at / kG726FrameBytes) * kG726Frame90k;
    m_g726Rest.erase(m_g726Rest.begin(), m_g726Rest.begin() + (ptrdiff_t)at);
    return 0;
}

// The position includes bytes still in the stdio buffer; without an open file, or if ftell fails,
// the result is 0.
uint64_t EsOutput::Bytes() const
{
    const long at = m_pFile ? ftell(m_pFile) : 0;
    return at > 0 ? (uint64_t)at : 0;
}

int EsOutput::Write(AVPacket* pkt, AVRational tb, AVStream* st)
{
    if (m_bError)
        return m_nError;
    if (st == m_pVideo && m_pVideoFilter) {
        const int r = m_pVideoFilter->Run(pkt, tb, [this, st](AVPacket* p, AVRational t) { return Hold(st, p, t); });
        return r < 0 ? r : Release(false);
    }
    const int r = st == m_pAudio && m_nAudioCode == AUD_G726 ? HoldG726(pkt, tb, false) : Hold(st, pkt, tb);
    return r < 0 ? r : Release(false);
}

// The readers of the recorders' files take the streams as they come in the
// file (sound before the first picture is dropped), so they are written
// interleaved by time, as libavformat's muxers interleave theirs.
int EsOutput::Hold(AVStream* st, const AVPacket* pkt, AVRational tb)
{
    const int64_t first = m_bByShownTime ? pkt->pts : pkt->dts, second = m_bByShownTime ? pkt->dts : pkt->pts;
    const int64_t t = first != AV_NOPTS_VALUE ? first : second;
    if (t == AV_NOPTS_VALUE)
        return 0; // nothing to place it by
    // The queue keeps its own reference to the data, so the caller may free or reuse its packet at
    // once.
    AVPacket* copy = av_packet_clone(pkt);
    if (!copy)
        return AVERROR(ENOMEM);
    (st == m_pVideo ? m_videoHeld : m_audioHeld).push_back({copy, tb, av_rescale_q(t, tb, AVRational{1, 90000})});
    return 0;
}

// Equal times put the picture first. When one of two streams has nothing queued, the other waits,
// since an earlier packet may still come; from the 513th held packet on, its oldest goes out
// anyway, which bounds the memory used.
int EsOutput::Release(bool all)
{
    const bool both = m_pVideo && m_pAudio;
    for (;;) {
        std::deque<Held>* q = nullptr;
        if (!m_videoHeld.empty() && !m_audioHeld.empty())
            q = m_videoHeld.front().at <= m_audioHeld.front().at ? &m_videoHeld : &m_audioHeld;
        else if (!m_videoHeld.empty() && (all || !both || m_videoHeld.size() > kMaxHeld))
            q = &m_videoHeld;
        else if (!m_audioHeld.empty() && (all || !both || m_audioHeld.size() > kMaxHeld))
            q = &m_audioHeld;
        if (!q)
            return 0;
        Held h = q->front();
        // The packet leaves the queue before Put and is freed whatever the result, so an error
        // cannot free it twice.
        q->pop_front();
        const int r = Put(q == &m_videoHeld ? m_pVideo : m_pAudio, h.pkt, h.tb);
        av_packet_free(&h.pkt);
        if (r < 0)
            return r;
    }
}

// The order matters: the short G.726 frame joins the queue before everything is released, and End
// runs after the last packet. The file stays open for Close.
int EsOutput::Finish()
{
    if (!m_pFile || m_bError)
        return m_bError ? m_nError : 0;
    if ((!m_g726Rest.empty() && HoldG726(nullptr, AVRational{1, 90000}, true) < 0) || Release(true) < 0)
        return m_bError ? m_nError : AVERROR(EIO);
    m_buf.clear();
    if (End(m_buf)) {
        m_bError = true;
        return m_nError = AVERROR(EINVAL);
    }
    return Flush();
}

int EsOutput::Close()
{
    if (!m_pFile)
        return 0;
    // Buffered data may fail to reach the disk only now, so the flush and the close are both
    // checked.
    if (fflush(m_pFile) != 0 || ferror(m_pFile))
        WriteError();
    if (fclose(m_pFile) != 0)
        WriteError();
    // fclose ends the stream even when it fails; clearing the pointer keeps the destructor from
    // closing it again.
    m_pFile = nullptr;
    return m_bError ? m_nError : 0;
}

} // namespace rcl
