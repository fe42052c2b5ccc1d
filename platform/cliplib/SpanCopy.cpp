#include "SpanCopy.h"

#include <algorithm>
#include <deque>

#include "Cliplib.h"
#include "CopySource.h"
#include "CopyWriter.h"

namespace {

// Sound frames kept from before the first key picture (a few seconds).
constexpr size_t kSoundAhead = 512;

// A packet held back: a copy with its times (µs, source time line).
struct Held {
    AVPacket* pkt = nullptr;
    bool video = false, key = false;
    int64_t pts = 0, dts = 0, duration = 0;
};

class CSpan {
public:
    CSpan(CCopyWriter& out, int64_t toUs, int64_t atUs) : m_out(out), m_toUs(toUs), m_atUs(atUs) {}
    ~CSpan()
    {
        for (std::deque<Held>* q : {&m_lead, &m_tail, &m_sound})
            Drop(*q);
    }

    int32_t Run(CCopySource& src, int64_t fromUs, const std::function<bool(int64_t)>& progress,
                SpanCopyResult* result);

private:
    static void Drop(std::deque<Held>& q)
    {
        for (Held& h : q)
            av_packet_free(&h.pkt);
        q.clear();
    }
    bool Hold(std::deque<Held>& q, const CCopySource::Packet& p);
    // Hands on one held packet, its times moved onto the target's line.
    bool Put(const Held& h);
    // The held sound up to a time of the source (exclusive).
    bool PutSound(int64_t until);
    bool Video(const Held& h);
    // The pictures held from the key picture on, once the start is passed.
    bool FlushLead();

    CCopyWriter& m_out;
    const int64_t m_toUs;
    int64_t m_atUs;
    int64_t m_nFirst = AV_NOPTS_VALUE;   // the source's first picture
    int64_t m_nKeyPts = AV_NOPTS_VALUE;  // the span's first picture
    int64_t m_nLastDts = AV_NOPTS_VALUE; // last picture read
    int64_t m_nLastShown = INT64_MIN;    // latest picture handed on (source line)
    int64_t m_nSoundEnd = AV_NOPTS_VALUE;
    int64_t m_nStep = 40000;
    int m_nPictures = 0;
    std::deque<Held> m_lead;  // pictures from the key picture until the start is passed
    std::deque<Held> m_tail;  // pictures shown after the end, kept while a later one may need them
    std::deque<Held> m_sound; // sound waiting for the pictures of its time
};

bool CSpan::Hold(std::deque<Held>& q, const CCopySource::Packet& p)
{
    Held h;
    h.pkt = av_packet_clone(p.pkt);
    if (!h.pkt)
        return false;
    h.video = p.video;
    h.key = p.key;
    h.pts = p.pts;
    h.dts = p.dts;
    h.duration = p.duration;
    q.push_back(h);
    return true;
}

bool CSpan::Put(const Held& h)
{
    CCopySource::Packet p;
    p.pkt = h.pkt;
    p.video = h.video;
    p.key = h.key;
    p.duration = h.duration;
    const int64_t shift = m_atUs - m_nKeyPts;
    if (h.video) {
        ++m_nPictures;
        m_nLastShown = std::max(m_nLastShown, h.pts);
    }
    return m_out.Write(p, h.pts + shift, h.dts + shift);
}

bool CSpan::PutSound(int64_t until)
{
    while (!m_sound.empty() && m_sound.front().pts < until) {
        Held h = m_sound.front();
        m_sound.pop_front();
        // Sound from before the first picture shown is not the span's.
        const bool ok = h.pts < m_nKeyPts || Put(h);
        av_packet_free(&h.pkt);
        if (!ok)
            return false;
    }
    return true;
}

// A picture once the span's start is known: those shown after the end wait
// until a picture shown before it comes (which may be decoded from them).
bool CSpan::Video(const Held& h)
{
    // Shown before the span's first picture, it is decoded from pictures
    // before it (an open group's B pictures), which are not copied.
    if (h.pts < m_nKeyPts)
        return true;
    if (m_toUs != INT64_MAX && h.pts - m_nFirst > m_toUs) {
        Held copy = h;
        copy.pkt = av_packet_clone(h.pkt);
        if (!copy.pkt)
            return false;
        m_tail.push_back(copy);
        return true;
    }
    while (!m_tail.empty()) {
        Held t = m_tail.front();
        m_tail.pop_front();
        const bool ok = Put(t);
        av_packet_free(&t.pkt);
        if (!ok)
            return false;
    }
    return Put(h) && PutSound(m_nLastShown);
}

bool CSpan::FlushLead()
{
    std::deque<Held> lead;
    lead.swap(m_lead);
    bool ok = true;
    for (Held& h : lead) {
        if (ok)
            ok = Video(h);
        av_packet_free(&h.pkt);
    }
    return ok;
}

int32_t CSpan::Run(CCopySource& src, int64_t fromUs, const std::function<bool(int64_t)>& progress,
                   SpanCopyResult* result)
{
    m_nStep = src.FrameStepUs();
    bool started = false, videoDone = false;
    CCopySource::Packet p;
    for (;;) {
        const int r = src.Read(&p);
        if (r == AVERROR_EOF)
            break;
        if (r < 0)
            return (int32_t)CLIPLIB_ERR_FAILED;
        if (p.video) {
            // A picture without times follows the one before.
            if (p.dts == AV_NOPTS_VALUE)
                p.dts = p.pts != AV_NOPTS_VALUE ? p.pts : m_nLastDts == AV_NOPTS_VALUE ? 0 : m_nLastDts + m_nStep;
            if (p.pts == AV_NOPTS_VALUE)
                p.pts = p.dts;
            m_nLastDts = p.dts;
            if (m_nFirst == AV_NOPTS_VALUE) {
                if (!p.key)
                    continue; // nothing before the first key picture decodes
                m_nFirst = p.pts;
            }
        } else {
            if (p.pts == AV_NOPTS_VALUE)
                p.pts = p.dts != AV_NOPTS_VALUE ? p.dts : m_nSoundEnd;
            if (p.pts == AV_NOPTS_VALUE)
                continue;
            p.dts = p.pts;
            m_nSoundEnd = p.pts + p.duration;
        }
        if (progress && !progress(p.video ? p.dts - m_nFirst : -1))
            return (int32_t)CLIPLIB_ERR_STOPPED;
        if (!p.video) {
            // Sound waits for the pictures of its time; sound that comes in
            // the file before the first picture may still belong to it.
            if (videoDone && p.pts >= m_nLastShown + m_nStep)
                break;
            if (!Hold(m_sound, p))
                return (int32_t)CLIPLIB_ERR_FAILED;
            if (m_nKeyPts == AV_NOPTS_VALUE && m_sound.size() > kSoundAhead) {
                av_packet_free(&m_sound.front().pkt);
                m_sound.pop_front();
            }
            continue;
        }
        if (videoDone)
            continue;
        if (!started) {
            if (p.key && p.pts - m_nFirst <= fromUs) {
                Drop(m_lead); // a later key picture still before the start
                m_nKeyPts = p.pts;
                while (!m_sound.empty() && m_sound.front().pts < m_nKeyPts) {
                    av_packet_free(&m_sound.front().pkt);
                    m_sound.pop_front();
                }
            }
            if (m_nKeyPts == AV_NOPTS_VALUE)
                continue;
            if (!Hold(m_lead, p))
                return (int32_t)CLIPLIB_ERR_FAILED;
            // Pictures decoded from here on are all shown after the start.
            if (p.dts - m_nFirst <= fromUs)
                continue;
            started = true;
            if (!FlushLead())
                return (int32_t)CLIPLIB_ERR_FAILED;
            continue;
        }
        if (m_toUs != INT64_MAX && p.dts - m_nFirst > m_toUs) {
            videoDone = true; // whatever comes now is shown after the end
            continue;
        }
        if (!Video(Held{p.pkt, true, p.key, p.pts, p.dts, p.duration}))
            return (int32_t)CLIPLIB_ERR_FAILED;
    }
    if (!started && m_nKeyPts != AV_NOPTS_VALUE && !FlushLead())
        return (int32_t)CLIPLIB_ERR_FAILED;
    if (m_nPictures == 0)
        return (int32_t)CLIPLIB_ERR_FORMAT;
    // Pictures after the end that nothing before it needed stay out.
    Drop(m_tail);
    if (!PutSound(m_nLastShown + m_nStep))
        return (int32_t)CLIPLIB_ERR_FAILED;
    result->startUs = m_nKeyPts - m_nFirst;
    result->endUs = m_nLastShown + m_nStep + (m_atUs - m_nKeyPts);
    result->pictures = m_nPictures;
    return CLIPLIB_OK;
}

} // namespace

int32_t CopySpan(CCopySource& src, CCopyWriter& out, int64_t fromUs, int64_t toUs, int64_t atUs,
                 const std::function<bool(int64_t)>& progress, SpanCopyResult* result)
{
    CSpan span(out, toUs, atUs);
    return span.Run(src, fromUs, progress, result);
}
