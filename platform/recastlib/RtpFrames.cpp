/*
 * Pulls whole frames out of a recording made of length-prefixed RTP packets. Open must succeed
 * first: it sets up the streams from the media header and creates the reassembler. Next then feeds
 * it one record at a time until a frame waits in m_ready; the reassembler answers through OnUnit,
 * and Unit queues sound directly but gathers picture data until EndPicture closes it.
 */
#include "RtpFrames.h"

#include <cstring>

#include "source/MediaHeader.h"
#include "splitter/RtpDemux.h"
#include "splitter/RtpSplitter.h"

namespace rcl {
namespace {

// Looks for a NAL unit of type 5, an IDR slice: a header byte of 0x65 masked with 0x1F gives 5.
// The three-byte pattern also matches inside a four-byte start code. The bound is written as a
// sum, so a buffer shorter than five bytes does not underflow.
bool H264Key(const std::vector<uint8_t>& d)
{
    for (size_t i = 0; i + 4 < d.size(); ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && (d[i + 3] & 0x1F) == 5)
            return true;
    return false;
}

// An MPEG-4 frame whose first VOP is intra coded.
bool Mpeg4Key(const std::vector<uint8_t>& d)
{
    // The first VOP start code decides. The top two bits of the byte behind it are the coding
    // type: 0x10 gives 0, a key frame, 0x50 gives 1, a predicted one.
    for (size_t i = 0; i + 4 < d.size(); ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == 0xB6)
            return (d[i + 4] >> 6) == 0;
    return false;
}

} // namespace

RtpFrames::~RtpFrames()
{
    if (m_pFile)
        fclose(m_pFile);
}

// After a failure m_pCtx is still null, which makes Next return false, and the destructor closes
// the file.
bool RtpFrames::Open(const char* path)
{
    m_pFile = fopen(path, "rb");
    if (!m_pFile)
        return false;
    uint8_t header[MEDIA_HEADER_SIZE];
    if (fread(header, 1, sizeof header, m_pFile) != sizeof header || ReadMediaTag(header) != MEDIA_TAG_ZQWB)
        return false;
    MEDIA_HEADER h{};
    ReadMediaHeader(header, &h);
    if (h.wSystemFormat != 4)
        return false;
    RTPDMX_PARAM param{};
    // Video comes first, so in a recording that is accepted it is stream 0 and sound, if there is
    // any, stream 1. A code of 0 means the stream is absent.
    const uint32_t codecs[2] = {h.wVideoCodec, h.wAudioCodec};
    for (int k = 0; k < 2; ++k) {
        if (!codecs[k])
            continue;
        // The stream set as the engine's RTP splitter makes it from the header.
        Stream& s = m_streams[param.nStreamCount];
        RTPDMX_STREAM_PARAM& p = param.stStreams[param.nStreamCount];
        uint32_t pt = 0;
        CRTPSplitter::DescribeCodec(codecs[k], &p.nPayloadName, &pt, &p.nClock);
        p.nPayloadType = pt;
        if (codecs[k] == 0x2001)
            p.nClock = h.dwSampleRate;
        // Ms divides by the clock, so it must not stay 0, not even when the header's sample rate
        // is 0.
        if (!p.nClock)
            p.nClock = 8000;
        // The count is not raised, so a codec without a payload name takes no stream.
        if (!p.nPayloadName)
            continue;
        s.codec = codecs[k];
        s.name = p.nPayloadName;
        s.clock = p.nClock;
        (k == 0 ? m_nVideo : m_nAudio) = (int)param.nStreamCount;
        ++param.nStreamCount;
    }
    if (m_nVideo < 0)
        return false;
    param.pfnUnit = &RtpFrames::OnUnit;
    param.pUser = this;
    if (RTPDMX_GetMemSize(&param) != RTPDMX_OK)
        return false;
    // The reassembler works in this buffer, so it must not be resized or freed while m_pCtx is in
    // use.
    m_work.assign(param.nWorkMemSize, 0);
    param.pWorkMem = m_work.data();
    return RTPDMX_Create(&param, &m_pCtx) == RTPDMX_OK && m_pCtx;
}

// Turns a time stamp into milliseconds and must see a stream's stamps in order, as each is
// measured from the last. With a 90000 clock, a first stamp of 90000 and then 93600 gives
// unwrapped 3600 and 93600 * 1000 / 90000 = 1040 ms. From 0xFFFFFFF0 to 0x10 the difference is 32,
// not a jump back.
uint32_t RtpFrames::Ms(Stream& s, uint32_t ts)
{
    if (!s.haveTs) {
        s.haveTs = true;
        s.firstTs = s.lastTs = ts;
    }
    // Time stamps wrap at 32 bits; a step back stays a step back. The
    // streams are placed against each other by their time stamps as they
    // stand (a recording holds no other relation between them).
    s.unwrapped += (int32_t)(ts - s.lastTs);
    s.lastTs = ts;
    const int64_t ms = ((int64_t)s.firstTs + s.unwrapped) * 1000 / (int64_t)s.clock;
    return (uint32_t)ms;
}

void RtpFrames::OnUnit(const RTPDMX_UNIT* unit, void* user) { static_cast<RtpFrames*>(user)->Unit(*unit); }

// Needs a valid m_nVideo. With no picture open, or nothing gathered, it queues nothing, so it can
// be called again at the end of the file.
void RtpFrames::EndPicture()
{
    Stream& v = m_streams[m_nVideo];
    if (!v.open)
        return;
    v.open = false;
    if (v.gather.empty())
        return;
    Frame f;
    // Every JPEG picture stands alone.
    const bool key = v.codec == 0x100 ? H264Key(v.gather) : v.codec == 4 ? true : Mpeg4Key(v.gather);
    f.kind = key ? DEMUX_KIND_KEY : DEMUX_KIND_VIDEO_P;
    f.ms = Ms(v, v.ts);
    f.data.swap(v.gather);
    v.gather.clear();
    m_ready.push_back(std::move(f));
}

void RtpFrames::Unit(const RTPDMX_UNIT& u)
{
    // The sign test matters: without sound m_nAudio is -1, which the cast would make 0xFFFFFFFF.
    // Each sound unit is a frame of its own, and one arriving inside a picture is queued ahead of
    // that picture.
    if (u.nStream == (uint32_t)m_nAudio && m_nAudio >= 0) {
        if (!u.pData || !u.nLength)
            return;
        Frame f;
        f.kind = DEMUX_KIND_AUDIO;
        f.data.assign(u.pData, u.pData + u.nLength);
        f.ms = Ms(m_streams[m_nAudio], u.nTimeStamp);
        m_ready.push_back(std::move(f));
        return;
    }
    if (u.nStream != (uint32_t)m_nVideo || !u.pData)
        return;
    Stream& v = m_streams[m_nVideo];
    // Closes a picture whose marker never came, before data of the next one is mixed into it.
    if (v.open && u.nTimeStamp != v.ts)
        EndPicture();
    if (!v.open) {
        v.open = true;
        v.ts = u.nTimeStamp;
    }
    // Only the first piece of a NAL unit gets a start code; later pieces are appended bare.
    // H264Key depends on these codes.
    if (v.codec == 0x100 && u.bStart)
        v.gather.insert(v.gather.end(), {0, 0, 0, 1});
    v.gather.insert(v.gather.end(), u.pData, u.pData + u.nLength);
    if (u.bMarker)
        EndPicture();
}

bool RtpFrames::ReadRecord()
{
    uint8_t len[4];
    if (fread(len, 1, 4, m_pFile) != 4)
        return false;
    // Little-endian: 78 05 00 00 gives 0x578 = 1400. The top byte is cast first so that its shift
    // cannot overflow a signed int.
    const uint32_t n = len[0] | len[1] << 8 | len[2] << 16 | (uint32_t)len[3] << 24;
    if (n > RTPDMX_MAX_PACKET)
        return false; // a damaged rest: what was read is converted
    // The length word is kept in front of the packet, as the cursor passes on the record as it
    // lies in the file.
    m_record.resize(4 + (size_t)n);
    memcpy(m_record.data(), len, 4);
    if (fread(m_record.data() + 4, 1, n, m_pFile) != n)
        return false;
    RTPDMX_CURSOR c{m_record.data(), (uint32_t)m_record.size(), 0, nullptr};
    RTPDMX_InputData(&c, m_pCtx);
    return true;
}

bool RtpFrames::Next(DEMUX_FRAME_INFO* fr)
{
    // One record may complete no frame or several, hence the loop and the queue.
    while (m_ready.empty()) {
        if (m_bEnd || !m_pCtx)
            return false;
        if (!ReadRecord()) {
            // Set before the last picture is flushed; the loop then either finds that picture in
            // m_ready or returns false.
            m_bEnd = true;
            if (m_nVideo >= 0)
                EndPicture();
        }
    }
    // Moved into a member because the caller gets a bare pointer into its data.
    m_cur = std::move(m_ready.front());
    m_ready.pop_front();
    memset(fr, 0, sizeof *fr);
    fr->nKind = m_cur.kind;
    fr->pData = m_cur.data.data();
    fr->nLength = (uint32_t)m_cur.data.size();
    fr->nTimeLow = m_cur.ms;
    fr->nFrameNum = 0xFFFFFFFF;
    return true;
}

} // namespace rcl
