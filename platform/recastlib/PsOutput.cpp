#include "PsOutput.h"

#include <algorithm>
#include <cstring>

#include "CodecCodes.h"
#include "RecastlibApi.h"
#include "source/MediaHeader.h"
#include "source/StreamInfo.h"

namespace rcl {
namespace {

// The pre-record repackagers' company mark and stream description.
constexpr uint32_t kMark = ('Z' << 8) | 'Q';
constexpr uint32_t kMaxPes = 5120;
// Frame numbers stand in the pack headers' stuffing. Counting from 1000
// keeps them clear of the values (1, 0x100 to 0x1FF) whose bytes would read
// as a start code there.
constexpr uint32_t kFirstSequence = 1000;

} // namespace

int32_t PsOutput::Begin(uint32_t videoType, uint32_t audioType, std::vector<uint8_t>& out)
{
    PSMUX_MEM mem{};
    PSMUX_PARAM& p = mem.stParam;
    p.nStreamMask = (videoType ? 1 : 0) | (audioType ? 2 : 0);
    p.nMaxPesSize = kMaxPes;
    p.nVideoType = videoType;
    p.nAudioType = audioType;
    p.nPrivateType = 0xBF;
    // The maker's descriptors announce a fixed number of B pictures behind
    // each P picture, and the engine's reader folds the pictures by that
    // count. H.264 whose pictures come in another order (x264's adaptive B
    // pictures, pyramids) goes without the company mark, which makes the
    // descriptors no one's: the reader then takes its pictures in decoding
    // order and shows them in display order. (The reader tells the frames
    // of MPEG-2 video apart only by the maker's descriptors.)
    m_bMark = !m_pVideo || m_nVideoCode != VID_H264 || m_pVideo->codecpar->video_delay <= 0;
    p.nDescFlags = m_bMark ? 29 : 28; // 0x40 (the mark), 0x42, 0x43 and 0x44
    p.nSeqOption = 1;
    p.nReserved1[0] = 1;
    p.nVersion = 0x5144;
    p.nYear = 2013;
    p.nMonth = 11;
    p.nDay = 21;
    p.nCodeE = 2;
    p.nFlagF = 1;
    MEDIA_HEADER h{};
    h.dwTag = MEDIA_TAG_ZQWB;
    h.wSystemFormat = SYSTEM_FORMAT_PS;
    if (m_pVideo) {
        const AVCodecParameters* v = m_pVideo->codecpar;
        p.nWidth = p.nWidth44 = (uint32_t)v->width;
        p.nHeight = p.nHeight44 = (uint32_t)v->height;
        p.nCodeB = (uint32_t)std::min(std::max(v->video_delay, 0), 3);
        const AVRational fr = m_pVideo->avg_frame_rate;
        p.nFrameDuration = fr.num > 0 && fr.den > 0 ? (uint32_t)av_rescale(90000, fr.den, fr.num) : 3600;
        h.wVideoCodec = (uint16_t)m_nVideoCode;
    }
    if (m_pAudio) {
        const AVCodecParameters* a = m_pAudio->codecpar;
        p.nChannelsMinus1 = 0;
        p.nSampleRate = (uint32_t)a->sample_rate;
        p.nBitRate = (uint32_t)std::max<int64_t>(a->bit_rate, 0);
        h.wAudioCodec = (uint16_t)m_nAudioCode;
        h.byChannels = 1;
        h.byBitsPerSample = 16;
        h.dwSampleRate = p.nSampleRate;
        h.dwBitRate = p.nBitRate;
    }
    if (PSMUX_GetMemSize(&mem) != PSMUX_OK || !mem.nSize)
        return RCL_ERR_MEMORY;
    m_state.assign(mem.nSize, 0);
    mem.pMem = m_state.data();
    if (PSMUX_Create(&mem, &m_hPacker) != PSMUX_OK || !m_hPacker)
        return RCL_ERR_MEMORY;
    out.resize(MEDIA_HEADER_SIZE);
    WriteMediaHeader(h, out.data());
    m_nSequence = kFirstSequence;
    return 0;
}

int32_t PsOutput::PackPiece(PSMUX_FRAME& f, std::vector<uint8_t>& out)
{
    // Headers, PES headers and the payload fit in twice the payload and a margin.
    m_out.resize((size_t)f.nLength * 2 + 4096);
    f.pOut = m_out.data();
    f.nOutCapacity = (uint32_t)m_out.size();
    f.nMark = m_bMark ? kMark : 0;
    if (PSMUX_PackFrame(m_hPacker, &f) != PSMUX_OK)
        return RCL_ERR_MEMORY;
    out.insert(out.end(), m_out.begin(), m_out.begin() + f.nOutLength);
    return 0;
}

int32_t PsOutput::Pack(bool video, const uint8_t* data, size_t size, int64_t pts, int64_t dts, bool key,
                       std::vector<uint8_t>& out)
{
    if (size > UINT32_MAX / 4)
        return RCL_ERR_PARAM;
    if (!video) {
        if (m_pVideo && !m_bPictures) {
            m_held.push_back({std::vector<uint8_t>(data, data + size), pts});
            return 0;
        }
        return PackAudio(data, size, pts, out);
    }
    // The packer counts 45 kHz; the system clock follows the decode times.
    const uint32_t pts45 = (uint32_t)(pts / 2);
    int64_t scr = dts;
    if (m_nLastScr != INT64_MIN && scr < m_nLastScr)
        scr = m_nLastScr;
    m_nLastScr = scr;
    const uint32_t scr45 = (uint32_t)(scr / 2);
    // A picture shown before the last key or P picture is a B picture; only
    // under the maker's descriptors does it go without a pack header.
    uint32_t kind = 1;
    if (key) {
        kind = 3;
        m_nAnchorPts = pts;
    } else if (m_nAnchorPts != INT64_MIN && pts < m_nAnchorPts) {
        kind = m_bMark ? 0 : 1;
    } else {
        m_nAnchorPts = pts;
    }
    // One piece a picture: the engine's reader takes each piece that opens
    // a frame for a picture of its own.
    PSMUX_FRAME f{};
    f.nKind = kind;
    f.bFirstPiece = f.bLastPiece = 1;
    f.bKey = kind == 3;
    f.bFrameStart = f.bFrameEnd = 1;
    f.nScr = scr45;
    f.nPts = pts45;
    f.nSequence = m_nSequence;
    f.pData = data;
    f.nLength = (uint32_t)size;
    const int32_t r = PackPiece(f, out);
    if (r)
        return r;
    ++m_nSequence;
    if (!m_bPictures) {
        m_bPictures = true;
        for (const Held& h : m_held) {
            const int32_t r = PackAudio(h.data.data(), h.data.size(), h.pts, out);
            if (r)
                return r;
        }
        m_held.clear();
    }
    return 0;
}

int32_t PsOutput::PackAudio(const uint8_t* data, size_t size, int64_t pts, std::vector<uint8_t>& out)
{
    int64_t scr = pts;
    if (m_nLastScr != INT64_MIN && scr < m_nLastScr)
        scr = m_nLastScr;
    m_nLastScr = scr;
    PSMUX_FRAME f{};
    f.nKind = 4;
    f.bFirstPiece = f.bLastPiece = f.bFrameStart = f.bFrameEnd = 1;
    f.nScr = (uint32_t)(scr / 2);
    f.nPts = (uint32_t)(pts / 2);
    f.pData = data;
    f.nLength = (uint32_t)size;
    return PackPiece(f, out);
}

} // namespace rcl
