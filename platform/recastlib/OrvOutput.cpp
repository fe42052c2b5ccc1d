#include "OrvOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "RecastlibApi.h"
#include "source/MediaHeader.h"
#include "source/StreamInfo.h"
#include "splitter/BlockHeader.h"
#include "splitter/FrameRecords.h"
#include "splitter/GroupHeader.h"

namespace rcl {
namespace {

// Readers take at most two B pictures behind a P picture in its group, and
// audio blocks of up to 1,024 bytes, six a group.
constexpr size_t kMaxVideoBlocks = 3;
constexpr size_t kMaxAudioBlock = 1024;
// Past this many sound groups the pictures are taken to have ended.
constexpr size_t kMaxHeldSound = 256;
constexpr size_t kMaxAudioBlocks = 6;
constexpr uint32_t kStandardVideo = 0x1000, kStandardAudio = 0x1001;

// The absolute time of a group: the conversion's start plus the group's
// place, to the second, in the packed form of the group header.
uint32_t PackedTime(int64_t startMs, int64_t ms)
{
    const time_t t = (time_t)((startMs + ms) / 1000);
    struct tm tm {};
    gmtime_r(&t, &tm);
    const uint32_t year = tm.tm_year + 1900 >= 2000 ? (uint32_t)(tm.tm_year + 1900 - 2000) : 0;
    return (year << 26) | ((uint32_t)(tm.tm_mon + 1) << 22) | ((uint32_t)tm.tm_mday << 17) |
           ((uint32_t)tm.tm_hour << 12) | ((uint32_t)tm.tm_min << 6) | (uint32_t)tm.tm_sec;
}

} // namespace

int32_t OrvOutput::Begin(uint32_t, uint32_t, std::vector<uint8_t>& out)
{
    MEDIA_HEADER h{};
    h.dwTag = MEDIA_TAG_ZQWB;
    h.wSystemFormat = SYSTEM_FORMAT_MAKER;
    if (m_pVideo) {
        const AVCodecParameters* v = m_pVideo->codecpar;
        if (v->width <= 0 || v->height <= 0 || v->width > 0xFFFF || v->height > 0xFFFF)
            return RCL_ERR_PARAM;
        m_nSizeCode = (uint32_t)v->width | (uint32_t)v->height << 16;
        const AVRational fr = m_pVideo->avg_frame_rate;
        if (fr.num > 0 && fr.den > 0)
            m_nFps = (uint32_t)std::max(1L, std::lround(av_q2d(fr)));
        h.wVideoCodec = (uint16_t)m_nVideoCode;
    }
    if (m_pAudio) {
        const AVCodecParameters* a = m_pAudio->codecpar;
        h.wAudioCodec = (uint16_t)m_nAudioCode;
        h.byChannels = 1;
        h.byBitsPerSample = 16;
        h.dwSampleRate = (uint32_t)a->sample_rate;
        h.dwBitRate = (uint32_t)std::max<int64_t>(a->bit_rate, 0);
    }
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    m_nStartMs = (int64_t)now.tv_sec * 1000;
    out.resize(MEDIA_HEADER_SIZE);
    WriteMediaHeader(h, out.data());
    return 0;
}

void OrvOutput::WriteGroup(uint32_t standard, uint32_t groupType, uint32_t frameNum, int64_t pts, uint32_t rate,
                           const std::vector<Block>& blocks, std::vector<uint8_t>& out)
{
    // 90 kHz from the output's lead; the clock counts 1/64 s, the time word
    // carries the milliseconds within the tick.
    const int64_t ms = std::max<int64_t>(0, (pts - kTimeBase90k) / 90);
    const uint64_t ticks = (uint64_t)ms * 64 / 1000;
    const uint32_t sub = (uint32_t)(ms - (int64_t)(ticks * 1000 / 64));
    GROUP_HEADER g{};
    g.dwStartWord = GROUP_START_WORD;
    g.dwFrameNum = 0x1000 + frameNum;
    g.dwClock = (uint32_t)ticks;
    g.dwStandard = standard;
    g.dwBlockCount = 0x1000 + (uint32_t)blocks.size();
    g.dwSizeCode = m_nSizeCode;
    g.dwGroupType = groupType;
    g.dwFrameRate = 0x1000 + rate;
    const uint32_t msOfSecond = (uint32_t)((m_nStartMs + ms) % 1000);
    g.wTimeWord = (uint16_t)(0x8000 | (msOfSecond << 5) | (sub & 0xF));
    g.wMilliseconds = (uint16_t)msOfSecond;
    g.dwAbsTime = PackedTime(m_nStartMs, ms);
    const size_t at = out.size();
    out.resize(at + GROUP_HEADER_SIZE);
    WriteGroupHeader(g, out.data() + at);
    for (const Block& b : blocks) {
        BLOCK_HEADER h{};
        if (b.type == 0x1001) {
            h = MakeBlockHeader(FRAME_TYPE_KEY, 0, (uint32_t)b.data.size());
            h.wBlockType = 0x1001;
            h.dwFlags = 0;
        } else {
            const int32_t frameType = b.type == 0x1003 ? FRAME_TYPE_KEY : b.type == 0x1004 ? FRAME_TYPE_P : FRAME_TYPE_B;
            h = MakeBlockHeader(frameType, (uint32_t)m_nVideoCode, (uint32_t)b.data.size());
        }
        const size_t bh = out.size();
        out.resize(bh + BLOCK_HEADER_SIZE);
        WriteBlockHeader(h, out.data() + bh);
        out.insert(out.end(), b.data.begin(), b.data.end());
    }
}

bool OrvOutput::TimedAsRead() const
{
    auto GroupMs = [](int64_t pts) { return std::max<int64_t>(0, (pts - kTimeBase90k) / 90); };
    // The readers: the group's time for its first B picture, one frame more
    // for each B picture after it, and the P picture after the last.
    const size_t k = m_group.size() - 1;
    const double frameMs = 1000.0 / (double)std::max<uint32_t>(m_nFps, 1);
    const int64_t t = GroupMs(m_group[1].pts);
    for (size_t j = 1; j <= k; ++j)
        if (std::llabs(GroupMs(m_group[j].pts) - (t + (int64_t)std::trunc((double)(j - 1) * frameMs))) > 1)
            return false;
    return std::llabs(GroupMs(m_group[0].pts) - (t + (int64_t)std::trunc((double)k * frameMs))) <= 1;
}

void OrvOutput::FlushGroup(std::vector<uint8_t>& out)
{
    if (m_group.empty())
        return;
    if (m_group.size() > 1 && !TimedAsRead()) {
        // B pictures shown out of their decode order (a B pyramid), or not
        // one frame apart: each picture in a group of its own, timed by itself.
        std::vector<Block> pictures;
        pictures.swap(m_group);
        for (Block& b : pictures) {
            m_nGroupFrame = b.number;
            m_nGroupPts = b.pts;
            m_group.push_back(std::move(b));
            FlushGroup(out);
        }
        return;
    }
    uint32_t type = GROUP_VIDEO_P;
    if (m_group[0].type == 0x1003)
        type = GROUP_VIDEO_KEY;
    else if (m_group[0].type == 0x1004 && m_group.size() == 2)
        type = GROUP_VIDEO_P_B1;
    else if (m_group[0].type == 0x1004 && m_group.size() == 3)
        type = GROUP_VIDEO_P_B2;
    WriteSound(m_nGroupPts, out);
    WriteGroup(kStandardVideo, type, m_nGroupFrame, m_nGroupPts, m_nFps, m_group, out);
    m_group.clear();
}

void OrvOutput::WriteSound(int64_t until, std::vector<uint8_t>& out)
{
    size_t n = 0;
    while (n < m_sound.size() && m_sound[n].pts < until) {
        WriteGroup(kStandardAudio, GROUP_AUDIO, 0, m_sound[n].pts, 0, m_sound[n].blocks, out);
        ++n;
    }
    m_sound.erase(m_sound.begin(), m_sound.begin() + (ptrdiff_t)n);
}

int32_t OrvOutput::Pack(bool video, const uint8_t* data, size_t size, int64_t pts, int64_t, bool key,
                        std::vector<uint8_t>& out)
{
    if (!video) {
        if (size > kMaxAudioBlock * kMaxAudioBlocks)
            return RCL_ERR_PARAM;
        std::vector<Block> blocks;
        for (size_t at = 0; at < size; at += kMaxAudioBlock)
            blocks.push_back({0x1001, std::vector<uint8_t>(data + at, data + std::min(size, at + kMaxAudioBlock))});
        m_sound.push_back({pts, std::move(blocks)});
        if (!m_pVideo || m_sound.size() > kMaxHeldSound)
            WriteSound(m_pVideo ? m_sound.front().pts + 1 : INT64_MAX, out);
        return 0;
    }
    if (size > BLOCK_MAX_LENGTH)
        return RCL_ERR_PARAM;
    std::vector<uint8_t> bytes(data, data + size);
    const uint32_t number = m_nPictures++;
    // A picture shown before the last key or P picture is a B picture.
    const bool b = !key && m_nAnchorPts != INT64_MIN && pts < m_nAnchorPts;
    if (b && !m_group.empty() && m_group[0].type == 0x1004 && m_group.size() < kMaxVideoBlocks) {
        if (m_group.size() == 1)
            m_nGroupPts = pts; // the group is timed by its first B picture
        m_group.push_back({0x1005, std::move(bytes), number, pts});
        return 0;
    }
    FlushGroup(out);
    m_nGroupFrame = number;
    m_nGroupPts = pts;
    if (b) {
        // Timed by its group alone.
        m_group.push_back({0x1005, std::move(bytes), number, pts});
        FlushGroup(out);
        return 0;
    }
    m_nAnchorPts = pts;
    m_group.push_back({(uint16_t)(key ? 0x1003 : 0x1004), std::move(bytes), number, pts});
    if (key)
        FlushGroup(out);
    return 0;
}

int32_t OrvOutput::End(std::vector<uint8_t>& out)
{
    FlushGroup(out);
    WriteSound(INT64_MAX, out);
    return 0;
}

} // namespace rcl
