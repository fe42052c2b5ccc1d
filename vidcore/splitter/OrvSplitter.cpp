/*
 * Cuts a byte stream into groups, each a header with blocks of video, audio or private data behind
 * it, then stamps, decrypts and hands on the blocks. Two modes share one current group and its
 * cursors. In queued mode InputData finds, copies and decrypts a group; then either Split and
 * OutputFrame pass it through a node queue, or ProcessStream sends it straight to the owner's
 * outputs. In pull mode SplitFrame returns video or private data to its caller. InputData must
 * have taken the stream header before SplitFrame works, and it uses no new bytes while a processed
 * group still waits.
 */
#include "splitter/OrvSplitter.h"

#include <cstring>
#include <new>

#include "decoder/DataNodeList.h"
#include "decoder/StreamDecrypt.h"
#include "graph/ErrorCodes.h"
#include "graph/Splitter.h"
#include "source/MediaHeader.h"
#include "splitter/BlockHeader.h"
#include "splitter/ByteOrder.h"
#include "splitter/DecryptKeySlot.h"
#include "splitter/FillupDataNode.h"
#include "splitter/PreRecord.h"
#include "splitter/QueuedFrame.h"
#include "splitter/GroupHeader.h"
#include "splitter/SplitFlags.h"

namespace {
// Key expansion in SetDecryptKey and decryption in DecryptBlock both take this round count. The
// schedule is built for it, so the two must agree.
const int kBlockRounds = 3;

// Doubles as a plausibility test: FindGroup passes over a start word whose type field is not
// listed here, and WalkBlocks uses it to recognise a following group that begins early.
bool IsGroupType(uint32_t t)
{
    return (t >= 0x1001 && t <= 0x1007) || t == 0x2001 || t == 0x3001 || t == 0x4001 || t == 0x5001;
}
// Called after the header check, so what falls through to private is 0x2001, 0x3001, 0x4001 or
// 0x5001. The result is provisional, since WalkBlocks replaces it with the kind of the blocks it
// reads.
uint32_t KindOfGroupType(uint32_t t)
{
    if (t >= 0x1001 && t <= 0x1005)
        return COrvSplitter::KIND_VIDEO;
    if (t == 0x1006 || t == 0x1007)
        return COrvSplitter::KIND_AUDIO;
    return COrvSplitter::KIND_PRIVATE;
}
uint32_t KindOfBlockType(uint16_t t)
{
    if (IsVideoBlockType(t))
        return COrvSplitter::KIND_VIDEO;
    if (IsAudioBlockType(t))
        return COrvSplitter::KIND_AUDIO;
    return COrvSplitter::KIND_PRIVATE;
}
} // namespace

COrvSplitter::COrvSplitter(CSplitter* owner, uint32_t index, uint32_t third)
    : m_nThird(third), m_pOwner(owner), m_nIndex(index)
{
    // Inside a constructor this virtual call resolves to this class's own Release, which sets the
    // starting state.
    Release();
}

// Frees the group buffer and the queue, which Release leaves allocated.
COrvSplitter::~COrvSplitter()
{
    SetPreRecord(0, nullptr);
    std::memset(m_byKey, 0, sizeof(m_byKey));
    std::memset(m_bySchedule, 0, sizeof(m_bySchedule));
    delete[] m_pGroupBuf;
    if (m_pQueue)
        m_pQueue->Destroy();
    delete m_pQueue;
}

// Returns to the state of a new splitter: the stream header has to be read again, the key is gone,
// and video waits for a key group because m_bRestartTimeBase is set and m_bKeyFrameSeen is clear.
// Reset is far narrower and drops just the current group.
uint32_t COrvSplitter::Release()
{
    m_nBaseClock = m_nBaseSubTick = m_nBaseFrameNum = m_nRelFrameNum = 0;
    m_pOutData = nullptr;
    m_nOutLength = 0;
    m_pOutPara = nullptr;
    m_bQueuedMode = 1;
    m_nSkipFlags = SKIP_RESYNC;
    m_bHeaderSeen = m_bGroupFound = 0;
    m_nHeaderVersion = 0;
    m_wVideoStandard = 0x1001;
    m_nVideoCodec = m_nAudioCodec = 0;
    m_bH264Probed = 0;
    m_bRestartTimeBase = 1;
    m_bKeyFrameSeen = 0;
    m_bFirstAudioGroup = 1;
    m_nVideoOut = 0;
    m_bVideoPin = 0;
    std::memset(&m_stVideoPara, 0, sizeof(m_stVideoPara));
    m_nAudioOut = 1;
    m_nPrivateOut = 2;
    m_bAudioPin = m_bPrivatePin = 0;
    std::memset(&m_stAudioPara, 0, sizeof(m_stAudioPara));
    m_pCursor = m_pGroupStart = m_pGroupEnd = nullptr;
    std::memset(&m_stPrivatePara, 0, sizeof(m_stPrivatePara));
    std::memset(m_byKey, 0, sizeof(m_byKey));
    std::memset(m_bySchedule, 0, sizeof(m_bySchedule));
    m_bKeySet = 0;
    m_nBlockCursor = 0;
    m_nVideoTimeBase = m_nAudioTimeBase = 0;
    m_nGroupKind = m_nGroupClock = m_nGroupSubTick = m_nPrevAudioClock = 0;
    m_nGroupFrameNum = m_nGroupWord12 = m_nBlockCount = m_nPrevAudioBlocks = 0;
    m_nSizeCode = m_nFrameRate = m_nAbsTime = 0;
    m_wTimeWord = m_wMsWord = 0;
    m_nGroupType = 0;
    std::memset(m_Blocks, 0, sizeof(m_Blocks));
    m_nOutputCursor = 0;
    m_bCopied = m_bProcessed = 0;
    SetPreRecord(0, nullptr);
    return QD_OK;
}

// The clock counts 1/64 s and the sub tick is added as milliseconds. A clock tick lasts 15.625 ms,
// so a borrow takes one tick and adds 16. Example: from 100/10 to 164/4 the difference 64 becomes
// 63 and sub becomes 20, which gives 984 + 20 - 10 = 994 ms.
uint32_t COrvSplitter::ElapsedMs(uint32_t baseClock, uint32_t baseSub, uint32_t clock, uint32_t sub)
{
    // Without this exit the borrow below would take 1 from a difference of 0 and wrap to a huge
    // time.
    if (clock == baseClock && sub < baseSub)
        return 0;
    uint32_t diff = clock - baseClock;
    if (sub < baseSub) {
        sub += 16;
        diff -= 1;
    }
    // The product needs 64 bits: in 32 it would overflow once the difference passes 4294967 ticks,
    // about 18.6 hours.
    return (uint32_t)((uint64_t)diff * 1000 / 64) + sub - baseSub;
}

// Folds variants into one code, for example 0x1011, 0x1012 and 0x1013 into 0x7221. An unlisted
// code gives 0, so 0 stands for an unknown sound format.
uint32_t COrvSplitter::MapAudioCodec(uint32_t code)
{
    switch (code) {
    case 0x1000:
    case 0x1001: return 0x1000;
    case 0x1002: return 0x7290;
    case 0x1011:
    case 0x1012:
    case 0x1013: return 0x7221;
    case 0x2000:
    case 0x7110:
    case 0x7111:
    case 0x7221:
    case 0x7231:
    case 0x7290: return code;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Header and group finding

void COrvSplitter::ReadStreamHeader(const uint8_t* b)
{
    // The fixed offsets below are read without a length check, so the caller must have
    // MEDIA_HEADER_SIZE bytes at hand, as InputData makes sure.
    uint32_t tag = ReadLE32(b);
    // This form sets just the codecs and sound parameters. The video standard and header version
    // keep their values from Release, 0x1001 and 0, and these later steer the size and date
    // handling in StampVideoGroup.
    if (tag == MEDIA_TAG_ZQWB) {
        uint32_t v = ReadLE16(b + 10);
        // A codec outside this list becomes 0, for which ProcessGroup drops video groups as not
        // supported.
        m_nVideoCodec = (v == 1 || v == 2 || v == 3 || v == 4 || v == 0x100) ? v : 0;
        m_nAudioCodec = MapAudioCodec(ReadLE16(b + 12));
        m_stAudioPara.nChannels = b[14];
        m_stAudioPara.nBitsPerSample = b[15];
        m_stAudioPara.nSampleRate = (int32_t)ReadLE32(b + 16);
        m_stAudioPara.nBitRate = (int32_t)ReadLE32(b + 20);
        return;
    }
    // Anything else is read as an older form.
    m_nVideoCodec = tag == MEDIA_TAG_4ZQB ? 1 : (tag == MEDIA_TAG_4WQB || tag == MEDIA_TAG_4WVB) ? 3 : 0;
    m_nHeaderVersion = ReadLE32(b + 8);
    m_wVideoStandard = ReadLE16(b + 18);
    m_stAudioPara.nChannels = ReadLE16(b + 20) == 0x1002 ? 2 : 1;
    m_stAudioPara.nBitsPerSample = ReadLE16(b + 22) == 16 ? 16 : 8;
    m_stAudioPara.nSampleRate = (int32_t)ReadLE32(b + 24);
    m_nSizeCode = ReadLE32(b + 28);
    m_nAudioCodec = MapAudioCodec(ReadLE32(b + 32));
    int32_t w = 0, h = 0;
    GetGroupPictureSize(m_nSizeCode, m_wVideoStandard, &w, &h);
    // Interlacing is considered here for these full-size pictures only. VERSION_FIELDS sets the
    // flag whatever the header bit says, but does not set nInterlace.
    if (w == 704 && (h == 576 || h == 480)) {
        bool interlaced = (ReadLE32(b + 36) & 1) != 0;
        if (interlaced && m_nHeaderVersion != VERSION_FIELDS)
            m_stVideoPara.nInterlace = 1;
        if (interlaced || m_nHeaderVersion == VERSION_FIELDS)
            m_stVideoPara.stVideoPara.nFlags |= VIDEO_FLAG_INTERLACED;
    }
}

// The block count is stored with 0x1000 added. Subtracting first and comparing unsigned checks
// both bounds at once: a stored 0x0FFF wraps to 0xFFFFFFFF and fails just as a count that is too
// large does. WalkBlocks indexes m_Blocks up to this count, so it relies on the limit.
// GROUP_HEADER_SIZE bytes must be readable at p.
bool COrvSplitter::IsValidGroupHeader(const uint8_t* p) const
{
    uint32_t w12 = ReadLE32(p + 12);
    uint32_t blocks = ReadLE32(p + 16) - 0x1000;
    return (w12 == 0x1000 || w12 == 0x1001) && blocks <= GROUP_MAX_BLOCKS && IsGroupType(ReadLE32(p + 24));
}

// Runs before each WalkBlocks, which may lower the block count, B count, frame type and frame rate
// set here. A group tried again with more data therefore starts from fresh header values.
void COrvSplitter::ReadGroupFields(const uint8_t* p)
{
    GROUP_HEADER g;
    ReadGroupHeader(p, &g);
    m_nGroupFrameNum = g.dwFrameNum - 0x1000;
    m_nGroupClock = g.dwClock;
    m_nGroupWord12 = g.dwStandard - 0x1000;
    m_nBlockCount = g.dwBlockCount - 0x1000;
    m_nSizeCode = g.dwSizeCode;
    m_nGroupType = g.dwGroupType;
    m_nFrameRate = g.dwFrameRate - 0x1000;
    m_wTimeWord = g.wTimeWord;
    m_wMsWord = g.wMilliseconds;
    m_nAbsTime = g.dwAbsTime;
    m_nGroupKind = KindOfGroupType(g.dwGroupType);
    if (m_nGroupKind == KIND_VIDEO) {
        // StampVideoBlock uses this count to place the P picture's time behind its B pictures.
        m_stVideoPara.nBCount = g.dwGroupType == 0x1004 ? 1 : g.dwGroupType == 0x1005 ? 2 : 0;
        m_stVideoPara.stVideoPara.nFrameType = (int32_t)g.dwGroupType;
    }
}

// 0 complete, -1 incomplete, -2 broken.
int COrvSplitter::WalkBlocks(const uint8_t* end)
{
    // The walk runs on the caller's bytes, before anything is copied. Offsets are kept relative to
    // the group start so that they also hold in the copy CopyGroup makes.
    const uint8_t* p = m_pGroupStart + GROUP_HEADER_SIZE;
    for (uint32_t i = 0; i < m_nBlockCount; ++i) {
        size_t rem = (size_t)(end - p);
        if (rem < BLOCK_HEADER_SIZE)
            return -1;
        BLOCK_HEADER h;
        ReadBlockHeader(p, &h);
        if (IsValidBlockHeader(h)) {
            m_Blocks[i] = {(uint32_t)(p - m_pGroupStart), h.dwFlags, h.dwLength, h.wBlockType, h.wWord2};
            // The block type overrides the kind taken from the group type; if blocks differ, the
            // last one read decides.
            m_nGroupKind = KindOfBlockType(h.wBlockType);
            if (rem < BLOCK_HEADER_SIZE + (size_t)h.dwLength)
                return -1;
            p += BLOCK_HEADER_SIZE + h.dwLength;
            continue;
        }
        // This is no block header, so it may be the next group's header. With too few bytes to
        // tell, the answer is to wait for more, not to call the group broken.
        if (rem < GROUP_HEADER_SIZE)
            return -1;
        uint32_t w12 = ReadLE32(p + 12);
        bool next = ReadLE32(p) == GROUP_START_WORD && (w12 == 0x1000 || w12 == 0x1001) &&
                    ReadLE32(p + 16) - 0x1000 <= GROUP_MAX_BLOCKS && IsGroupType(ReadLE32(p + 24));
        // A group that announces blocks but has none before the next header counts as broken, not
        // as short.
        if (i == 0 || !next)
            return -2;
        // The next group starts early: this one ends with the blocks read.
        uint32_t missing = m_nBlockCount - i;
        // Takes the missing B pictures out of the type, the B count and the rate, with three
        // blocks as the full group. Example: a 0x1005 group at rate 25 that announces 3 blocks and
        // holds 1 becomes type 0x1003 with no B pictures and rate 25 * 1 / 3 = 8.
        m_stVideoPara.stVideoPara.nFrameType -= (int32_t)missing;
        m_stVideoPara.nBCount -= (int32_t)missing;
        m_nBlockCount = i;
        m_nFrameRate = (uint32_t)((uint64_t)m_nFrameRate * i / 3);
        m_pGroupEnd = p;
        return 0;
    }
    m_pGroupEnd = p;
    return 0;
}

// Moves the cursor to the next usable group and returns true once its blocks are listed and its
// times set. False means more bytes are needed, and the cursor then marks the first byte the
// caller has to supply again. A group still being handed out is returned at once, without touching
// the cursor.
bool COrvSplitter::FindGroup(const uint8_t* end)
{
    if (m_bGroupFound)
        return true;
    for (;;) {
        bool found = false;
        while (end - m_pCursor >= (ptrdiff_t)GROUP_HEADER_SIZE) {
            if (ReadLE32(m_pCursor) == GROUP_START_WORD && IsValidGroupHeader(m_pCursor)) {
                found = true;
                break;
            }
            ++m_pCursor;
            // With this flag a skipped byte counts as lost sync, so video is held back until the
            // next key group.
            if (m_nSkipFlags & SKIP_RESYNC)
                m_bKeyFrameSeen = 0;
        }
        // Fewer than GROUP_HEADER_SIZE bytes remain; they may be the beginning of a header, so
        // they stay unconsumed.
        if (!found)
            return false;
        m_pGroupStart = m_pCursor;
        ReadGroupFields(m_pCursor);
        m_pCursor = m_pGroupStart + GROUP_HEADER_SIZE;
        int walk = WalkBlocks(end);
        if (walk == -2) {
            if (m_nSkipFlags & SKIP_RESYNC)
                m_bKeyFrameSeen = 0;
            // Goes on one byte further, not behind the header, because a real start word may lie
            // within the bytes just taken for one.
            m_pCursor = m_pGroupStart + 1;
            continue;
        }
        if (walk == -1) {
            // Rewinds so that the whole group is presented again. Nothing has been stamped yet, so
            // the retry disturbs neither the time base nor the audio interval.
            m_pCursor = m_pGroupStart;
            return false;
        }
        // Stamping must precede the key test below, since StampVideoGroup is what sets
        // m_bKeyFrameSeen for a key group. Audio and private groups pass without waiting for one.
        if (m_nGroupKind == KIND_VIDEO)
            StampVideoGroup();
        else if (m_nGroupKind == KIND_AUDIO)
            StampAudioGroup();
        if (m_nGroupKind == KIND_VIDEO && !m_bKeyFrameSeen) {
            // No key group yet: the whole group goes.
            m_pCursor = m_pGroupEnd;
            continue;
        }
        m_bGroupFound = 1;
        m_nBlockCursor = 0;
        m_nOutputCursor = 0;
        m_bCopied = m_bProcessed = 0;
        return true;
    }
}

void COrvSplitter::StampVideoGroup()
{
    VIDEO_PARA& vp = m_stVideoPara.stVideoPara;
    // Done once after a Release, on the first video group that has blocks. Codec 1 turns into
    // 0x100 if the data opens with the bytes 00 00 00 01, and its blocks are then sent one by one
    // instead of as a whole group.
    if (!m_bH264Probed && m_nBlockCount > 0) {
        m_bH264Probed = 1;
        const uint8_t* d = m_pGroupStart + m_Blocks[0].nOffset + BLOCK_HEADER_SIZE;
        if (m_nVideoCodec == 1 && m_Blocks[0].nLength >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1)
            m_nVideoCodec = 0x100;
    }
    if (m_nHeaderVersion != VERSION_NO_SIZE)
        GetGroupPictureSize(m_nSizeCode, m_wVideoStandard, &vp.nWidth, &vp.nHeight);
    if (m_nHeaderVersion != VERSION_FIELDS) {
        // The packed time holds, from the top, 6 bits of years since 2000, 4 of month, 5 of day, 5
        // of hour, 6 of minute and 6 of second.
        uint32_t t = m_nAbsTime;
        vp.stAbsTime.wYear = (uint16_t)((t >> 26) + 2000);
        vp.stAbsTime.wMonth = (uint16_t)((t >> 22) & 0xF);
        vp.stAbsTime.wDayOfWeek = 0;
        vp.stAbsTime.wDay = (uint16_t)((t >> 17) & 0x1F);
        vp.stAbsTime.wHour = (uint16_t)((t >> 12) & 0x1F);
        vp.stAbsTime.wMinute = (uint16_t)((t >> 6) & 0x3F);
        vp.stAbsTime.wSecond = (uint16_t)(t & 0x3F);
    }
    uint32_t ms = 0, sub = 0;
    bool h264ish = m_nVideoCodec == 0x100 || m_nVideoCodec == 1;
    // The top bit marks a time word that carries milliseconds in bits 5 to 14 and a sub tick in
    // the low 4 bits. Example: 0xBE83 gives 500 ms and sub tick 3. Without the mark the separate
    // millisecond word is used and the sub tick stays 0.
    if (h264ish && (m_wTimeWord & 0x8000)) {
        ms = (m_wTimeWord >> 5) & 0x3FF;
        sub = m_wTimeWord & 0xF;
    } else if (h264ish || m_nVideoCodec == 4) {
        ms = m_wMsWord;
    }
    // Ten bits reach 1023 and the other word even more, so values that are no valid millisecond
    // fall back to 0.
    if (ms > 999)
        ms = 0;
    vp.stAbsTime.wMilliseconds = (uint16_t)ms;
    m_nGroupSubTick = sub;

    bool key = m_nGroupType == GROUP_VIDEO_KEY || m_nGroupType == GROUP_VIDEO_KEY2;
    // A pending restart is settled by a key group only, which becomes time 0 and frame 0. Other
    // video groups leave the restart pending and m_bKeyFrameSeen as it was, so later groups are
    // measured from a key group.
    if (!m_bRestartTimeBase) {
        if (key)
            m_bKeyFrameSeen = 1;
        m_nVideoTimeBase = ElapsedMs(m_nBaseClock, m_nBaseSubTick, m_nGroupClock, m_nGroupSubTick);
        m_nRelFrameNum = m_nGroupFrameNum - m_nBaseFrameNum;
    } else {
        if (key) {
            m_nBaseClock = m_nGroupClock;
            m_nBaseSubTick = m_nGroupSubTick;
            m_nBaseFrameNum = m_nGroupFrameNum;
            m_bRestartTimeBase = 0;
            m_bKeyFrameSeen = 1;
        }
        m_nVideoTimeBase = 0;
        m_nRelFrameNum = 0;
    }

    // A header without a rate is given the measured one: 50 frames in 2000 ms make 25. The second
    // test also catches a quotient that rounds down to 0, which would otherwise divide by zero in
    // the frame period.
    uint32_t rate = m_nFrameRate;
    if (rate == 0 && m_nRelFrameNum != 0 && m_nVideoTimeBase != 0)
        rate = (uint32_t)((uint64_t)m_nRelFrameNum * 1000 / m_nVideoTimeBase);
    if (rate == 0)
        rate = 25;
    vp.fFrameRate = (float)rate;
    m_stVideoPara.nFramePeriod = (int32_t)(1000 / rate);
}

// The length of a block is estimated from the previous group: the time between the two groups
// divided by the block count of the earlier one. Example: groups 64 ticks apart are 1000 ms apart,
// and 25 blocks in the earlier one give 40 ms each. The first group has no predecessor and takes
// 40 ms.
void COrvSplitter::StampAudioGroup()
{
    m_nAudioTimeBase = m_bRestartTimeBase ? 0 : ElapsedMs(m_nBaseClock, 0, m_nGroupClock, 0);
    if (m_bFirstAudioGroup) {
        m_nPrevAudioClock = m_nGroupClock;
        m_bFirstAudioGroup = 0;
    }
    uint32_t delta = ElapsedMs(m_nPrevAudioClock, 0, m_nGroupClock, 0);
    m_nPrevAudioClock = m_nGroupClock;
    m_stAudioPara.nDuration = m_nPrevAudioBlocks ? (int32_t)(delta / m_nPrevAudioBlocks) : 40;
    m_nPrevAudioBlocks = m_nBlockCount;
}

// Gives the group a buffer of its own, because blocks are decrypted in place and Split or
// ProcessStream read them after InputData has returned. A second call for the same group does
// nothing, so the cursor then stays put and SplitFrame reports no bytes consumed while it hands
// out the remaining blocks.
uint32_t COrvSplitter::CopyGroup()
{
    if (m_bCopied)
        return QD_OK;
    uint32_t size = (uint32_t)(m_pGroupEnd - m_pGroupStart);
    if (!m_pGroupBuf || m_nGroupBufCap < size) {
        uint32_t cap = size < GROUP_BUFFER_MIN ? GROUP_BUFFER_MIN : size;
        uint8_t* buf = new (std::nothrow) uint8_t[(size_t)cap + GROUP_BUFFER_SPARE];
        if (!buf)
            return QD_ERR_NO_MEMORY;
        std::memset(buf, 0xAC, (size_t)cap + GROUP_BUFFER_SPARE);
        // The old buffer goes only after the new one has been obtained, so a failed allocation
        // leaves buffer and capacity consistent. The capacity does not include the spare bytes.
        delete[] m_pGroupBuf;
        m_pGroupBuf = buf;
        m_nGroupBufCap = cap;
    }
    std::memcpy(m_pGroupBuf, m_pGroupStart, size);
    m_pCursor = m_pGroupEnd;
    m_bCopied = 1;
    return QD_OK;
}

// Forgets the group but keeps its buffer, the input cursor and the time base.
void COrvSplitter::DropGroup()
{
    m_bGroupFound = 0;
    m_nBlockCursor = 0;
    m_nOutputCursor = 0;
    m_bCopied = m_bProcessed = 0;
}

// ---------------------------------------------------------------------------
// Stamping and decrypting blocks

bool COrvSplitter::IsSkipped(uint32_t kind) const
{
    switch (kind) {
    case KIND_VIDEO: return (m_nSkipFlags & SKIP_VIDEO) != 0;
    case KIND_AUDIO: return (m_nSkipFlags & SKIP_AUDIO) != 0;
    case KIND_PRIVATE: return (m_nSkipFlags & SKIP_PRIVATE) != 0;
    default: return false;
    }
}

// Counts block headers and data but not the group header, which is why users of this length begin
// at GROUP_HEADER_SIZE in the buffer.
uint32_t COrvSplitter::WholeGroupLength() const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_nBlockCount; ++i)
        n += BLOCK_HEADER_SIZE + m_Blocks[i].nLength;
    return n;
}

void COrvSplitter::SetBlockInterlace(uint32_t i)
{
    if ((m_Blocks[i].nFlags & BLOCK_FLAG_INTERLACED) && m_nHeaderVersion != VERSION_FIELDS) {
        m_stVideoPara.nInterlace = 1;
        m_stVideoPara.stVideoPara.nFlags |= VIDEO_FLAG_INTERLACED;
    } else {
        m_stVideoPara.nInterlace = 0;
    }
}

// Works in place and leaves the block's mark set, so a second call would decrypt the data twice;
// m_bProcessed and the cursors make sure of one pass per block. Without a key a marked block is
// passed on as it came.
void COrvSplitter::DecryptBlock(uint32_t i)
{
    if ((m_Blocks[i].nFlags & BLOCK_FLAG_ENCRYPTED) && m_bKeySet)
        AES_DecryptData(BlockData(i), m_Blocks[i].nLength, m_bySchedule, kBlockRounds);
}

void COrvSplitter::StampWholeGroup()
{
    VIDEO_PARA& vp = m_stVideoPara.stVideoPara;
    vp.nTimeStamp = m_nVideoTimeBase;
    vp.nFrameNum = m_nRelFrameNum;
    vp.nFrameCounter = m_nRelFrameNum + m_nBaseFrameNum;
}

// Example with two B pictures, a period of 40 ms and a time base of 1000: the P picture in block 0
// gets slot 2 and time 1080, the B pictures in blocks 1 and 2 get slots 0 and 1 and times 1000 and
// 1040. Frame numbers follow the same slots.
void COrvSplitter::StampVideoBlock(uint32_t i)
{
    VIDEO_PARA& vp = m_stVideoPara.stVideoPara;
    // A B picture's block comes after its P picture but shows before it.
    int64_t slot = m_Blocks[i].wType == 0x1005 ? (int64_t)i - 1 : (int64_t)i + m_stVideoPara.nBCount;
    vp.nTimeStamp = (uint32_t)(slot * m_stVideoPara.nFramePeriod + m_nVideoTimeBase);
    vp.nFrameNum = (uint32_t)(slot + m_nRelFrameNum);
    vp.nFrameCounter = vp.nFrameNum + m_nBaseFrameNum;
    SetBlockInterlace(i);
}

void COrvSplitter::StampAudioBlock(uint32_t i)
{
    m_stAudioPara.nTimeStamp = (uint32_t)(i * (uint32_t)m_stAudioPara.nDuration + m_nAudioTimeBase);
}

// The kind is the group type's fourth hex digit and the subtype counts from 1: block type 0x4003
// in a group of type 0x4001 gives kind 4 and subtype 3.
void COrvSplitter::StampPrivateBlock(uint32_t i)
{
    m_stPrivatePara.nKind = (int32_t)((m_nGroupType >> 12) & 7);
    m_stPrivatePara.nSubType = (int32_t)((uint32_t)m_Blocks[i].wType - m_nGroupType + 1);
    m_stPrivatePara.nValue = -1;
    // Same arithmetic as the video and audio time bases, so long recordings
    // keep private data on the pictures' clock.
    m_stPrivatePara.nTimeStamp = ElapsedMs(m_nBaseClock, 0, m_nGroupClock, 0);
}

// In queued mode this decrypts the group once, sets m_bProcessed and leaves the sending to Split
// or ProcessStream. In pull mode it sets the output fields, to the whole group for video codec 1
// and to the next block for other video and private data, and drops the group after its last
// block.
uint32_t COrvSplitter::ProcessGroup()
{
    m_pOutData = nullptr;
    m_nOutLength = 0;
    m_pOutPara = nullptr;
    uint32_t kind = m_nGroupKind;
    if (kind != KIND_VIDEO && kind != KIND_AUDIO && kind != KIND_PRIVATE) {
        DropGroup();
        return QD_ERR_NOT_SUPPORTED;
    }
    if (IsSkipped(kind)) {
        DropGroup();
        return QD_OK;
    }
    if (kind == KIND_VIDEO) {
        uint32_t c = m_nVideoCodec;
        if (c == 1) {
            if (!m_bProcessed) {
                StampWholeGroup();
                for (uint32_t i = 0; i < m_nBlockCount; ++i) {
                    SetBlockInterlace(i);
                    DecryptBlock(i);
                }
                m_bProcessed = 1;
            }
            if (!m_bQueuedMode) {
                m_pOutData = m_pGroupBuf + GROUP_HEADER_SIZE;
                m_nOutLength = WholeGroupLength();
                m_pOutPara = &m_stVideoPara;
                // Dropping clears flags and cursors but not the buffer, so the output pointer
                // stays usable until another group is copied.
                DropGroup();
            }
            return QD_OK;
        }
        if (c != 3 && c != 4 && c != 0x100) {
            DropGroup();
            return QD_ERR_NOT_SUPPORTED;
        }
        if (m_bQueuedMode) {
            if (!m_bProcessed) {
                // Times are left to the sending loops, because the blocks share one m_stVideoPara,
                // which holds the values of one block at a time.
                for (uint32_t i = 0; i < m_nBlockCount; ++i)
                    DecryptBlock(i);
                m_bProcessed = 1;
            }
            return QD_OK;
        }
        if (m_nBlockCursor >= m_nBlockCount) {
            DropGroup();
            return QD_OK;
        }
        uint32_t i = m_nBlockCursor++;
        StampVideoBlock(i);
        DecryptBlock(i);
        m_pOutData = BlockHeader(i);
        m_nOutLength = BLOCK_HEADER_SIZE + m_Blocks[i].nLength;
        m_pOutPara = &m_stVideoPara;
        if (m_nBlockCursor >= m_nBlockCount)
            DropGroup();
        return QD_OK;
    }
    if (kind == KIND_AUDIO) {
        if (m_nAudioCodec == 0x7110 || m_nAudioCodec == 0x7111 || m_nAudioCodec == 0x7221)
            m_stAudioPara.nBitRate = 16000;
        // Pull mode delivers no audio: the group is consumed and the call returns QD_OK with no
        // data.
        if (!m_bQueuedMode) {
            DropGroup();
            return QD_OK;
        }
        if (!m_bProcessed) {
            // Only a group whose first block is marked carries encrypted audio.
            bool firstMarked = m_nBlockCount > 0 && (m_Blocks[0].nFlags & BLOCK_FLAG_ENCRYPTED);
            for (uint32_t i = 0; i < m_nBlockCount; ++i) {
                if (!firstMarked)
                    m_Blocks[i].nFlags &= ~(uint32_t)BLOCK_FLAG_ENCRYPTED;
                DecryptBlock(i);
            }
            m_bProcessed = 1;
        }
        return QD_OK;
    }
    // Private data.
    if (m_bQueuedMode) {
        m_bProcessed = 1;
        return QD_OK;
    }
    if (m_nBlockCursor >= m_nBlockCount) {
        DropGroup();
        return QD_OK;
    }
    uint32_t i = m_nBlockCursor++;
    StampPrivateBlock(i);
    m_pOutData = BlockData(i);
    m_nOutLength = m_Blocks[i].nLength;
    m_pOutPara = &m_stPrivatePara;
    if (m_nBlockCursor >= m_nBlockCount)
        DropGroup();
    return QD_OK;
}

// ---------------------------------------------------------------------------
// The slots

uint32_t COrvSplitter::InputData(const uint8_t* data, uint32_t length, uint32_t* left)
{
    if (!data || !left)
        return QD_ERR_PARAM;
    if (length == 0) {
        *left = 0;
        return QD_ERR_NEED_DATA;
    }
    // A group found by SplitFrame, or one never processed, is dropped; a
    // processed group with frames still to send stays until they are sent.
    if (!m_bQueuedMode || (m_bGroupFound && !m_bProcessed))
        DropGroup();
    m_bQueuedMode = 1;
    m_pCursor = data;
    const uint8_t* end = data + length;
    uint32_t result = QD_OK;
    if (!m_bHeaderSeen) {
        if (length < MEDIA_HEADER_SIZE) {
            *left = length;
            return QD_ERR_NEED_DATA;
        }
        ReadStreamHeader(data);
        // The header counts as consumed even if no group follows yet, so it must not be supplied a
        // second time.
        m_pCursor += MEDIA_HEADER_SIZE;
        m_bHeaderSeen = 1;
    }
    if (m_bGroupFound) {
        // Still sending the last group: nothing of the new bytes is used.
        *left = length;
        return QD_OK;
    }
    if (!FindGroup(end)) {
        result = QD_ERR_NEED_DATA;
    } else {
        result = CopyGroup();
        if (result != QD_OK) {
            // FindGroup left the cursor behind the group header. Putting it back reports the whole
            // group as unused, so it can be tried again when memory is available.
            m_pCursor = m_pGroupStart;
            DropGroup();
        } else {
            result = ProcessGroup();
        }
    }
    *left = (uint32_t)(end - m_pCursor);
    return result;
}

// Hands out at most one piece per call. Bytes of a group are consumed on the call that copies it,
// and calls for its remaining blocks report 0 consumed.
uint32_t COrvSplitter::SplitFrame(SPLIT_INPUT* in, SPLIT_OUTPUT* out)
{
    if (!in || !in->pData || !in->pConsumed || !out)
        return QD_ERR_PARAM;
    if (!m_bHeaderSeen) {
        out->pData = nullptr;
        out->nLength = 0;
        out->pPara = nullptr;
        return QD_ERR_NO_OBJECT;
    }
    // A group left over from queued mode may be partly sent or already decrypted, so changing
    // modes begins with a fresh one.
    if (m_bQueuedMode) {
        DropGroup();
        m_bQueuedMode = 0;
    }
    m_pCursor = in->pData;
    // Cleared here as well as in ProcessGroup, which is not reached when data is short or the copy
    // fails.
    m_pOutData = nullptr;
    m_nOutLength = 0;
    m_pOutPara = nullptr;
    uint32_t result;
    if (!FindGroup(in->pData + in->nLength)) {
        result = QD_ERR_NEED_DATA;
    } else {
        result = CopyGroup();
        if (result != QD_OK) {
            m_pCursor = m_pGroupStart;
            DropGroup();
        } else {
            result = ProcessGroup();
        }
    }
    *in->pConsumed = (uint32_t)(m_pCursor - in->pData);
    out->pData = m_pOutData;
    out->nLength = m_nOutLength;
    out->pPara = m_pOutPara;
    return result;
}

uint32_t COrvSplitter::SetFlag(uint32_t type, uint32_t on)
{
    return ApplySplitFlag(m_nSkipFlags, type, on, {SKIP_VIDEO, SKIP_AUDIO, SKIP_PRIVATE, SKIP_RESYNC}, true);
}

// Key, stream header, time base and skip flags survive; just the current group is given up.
uint32_t COrvSplitter::Reset()
{
    DropGroup();
    return QD_OK;
}

uint32_t COrvSplitter::SetDecryptKey(uint32_t type, uint32_t bits, const uint8_t* key)
{
    const uint32_t r = StoreDecryptKey(type, bits, key, m_byKey, m_bKeySet);
    if (r != QD_OK)
        return r;
    // Clearing first leaves no trace of the former key's schedule when the new call switches
    // decryption off. If the parameters are refused, the schedule stays as it was.
    std::memset(m_bySchedule, 0, sizeof(m_bySchedule));
    if (m_bKeySet)
        AES_KeyExpansion(m_byKey, m_bySchedule, kBlockRounds);
    return QD_OK;
}

// Until that key group arrives, audio groups still pass, with a time base of 0.
uint32_t COrvSplitter::RestartTimeBase()
{
    m_bRestartTimeBase = 1;
    // Video waits for the key group that becomes the new base.
    m_bKeyFrameSeen = 0;
    return QD_OK;
}

uint32_t COrvSplitter::RegisterWatermarkCB(QD_CALLBACK, void*) { return QD_ERR_NOT_SUPPORTED; }

uint32_t COrvSplitter::RegisterEncryptTypeCB(uint32_t, QD_ENCRYPT_TYPE_CB, void*) { return QD_ERR_NOT_SUPPORTED; }

uint32_t COrvSplitter::FlushFrame() { return QD_OK; }

uint32_t COrvSplitter::SetPreRecord(uint32_t on, const STREAM_INFO* info)
{
    return CPreRecord::Switch(m_pPreRecord, CPreRecord::FLAVOUR_GROUP, m_pOwner ? m_pOwner->GetPlayer() : nullptr, on, info);
}

uint32_t COrvSplitter::RegisterPreRecordCB(QD_CALLBACK cb, void* user, uint32_t keyFrameTime)
{
    return CPreRecord::Register(m_pPreRecord, cb, user, keyFrameTime);
}

uint32_t COrvSplitter::GetDataNodeCount(int32_t* filled, int32_t* free)
{
    return CDataNodeList::ReportCounts(m_pQueue, filled, free);
}

// Creates an output on first use, with the codec of the frame at hand; a later change of codec
// does not create it anew. The mark is set on success only, so a failed creation is tried again
// with the next frame.
uint32_t COrvSplitter::EnsureOutput(uint32_t index, uint32_t codec)
{
    uint8_t* made = index == m_nVideoOut ? &m_bVideoPin : index == m_nAudioOut ? &m_bAudioPin : &m_bPrivatePin;
    if (*made)
        return QD_OK;
    if (!m_pOwner)
        return QD_ERR_NO_OBJECT;
    uint16_t type = (uint16_t)codec;
    uint32_t r = m_pOwner->CreateOutput(index, &type);
    if (r == QD_OK)
        *made = 1;
    return r;
}

uint32_t COrvSplitter::QueueFrame(const void* para, const uint8_t* data, uint32_t length, int32_t nodeType,
                                  uint32_t third)
{
    DATA_NODE* node = m_pQueue->GetWriteNode();
    if (!node)
        return QD_ERR_QUEUE_FULL;
    // The codecs and skip flags travel with the frame as they are now, so OutputFrame goes by the
    // state at queuing time even if they have changed since.
    SPLITTER_TAIL_STATE tail{m_nVideoCodec, m_nAudioCodec, m_nSkipFlags, third};
    uint32_t r = FillupDataNode(node, para, data, length, nodeType, tail);
    if (r != QD_OK)
        return r;
    if (!m_pQueue->CommitWrite())
        return QD_ERR_QUEUE_FULL;
    // Fed after the commit only, so a frame that met a full queue and is offered again is not
    // recorded twice.
    if (m_pPreRecord && m_pPreRecord->IsOn()) {
        bool video = nodeType == FRAME_NORMAL_VIDEO;
        uint32_t codec = video ? m_nVideoCodec : nodeType == FRAME_AUDIO ? m_nAudioCodec : CODEC_PRIVATE_DATA;
        // Codec 1 goes as the whole group; other video without its block header.
        uint32_t skip = video && codec != 1 ? (uint32_t)BLOCK_HEADER_SIZE : 0u;
        if (length > skip)
            m_pPreRecord->Feed(para, data + skip, length - skip, nodeType, codec);
    }
    return QD_OK;
}

// Moves the blocks of a processed group into the queue. On a full queue it returns with the output
// cursor at the block that failed, and the next call goes on from there; the group is dropped once
// its blocks are through.
uint32_t COrvSplitter::Split()
{
    if (!m_bGroupFound || !m_bQueuedMode || !m_bProcessed)
        return QD_OK;
    // Made on first use, so a caller that works through ProcessStream alone never needs the queue.
    if (!m_pQueue) {
        CDataNodeList* q = new (std::nothrow) CDataNodeList(SPLITTER_QUEUE_NODES, SPLITTER_NODE_SIZE, 0);
        if (!q)
            return QD_ERR_NO_MEMORY;
        if (q->Create() != QD_OK) {
            delete q;
            return QD_ERR_NO_MEMORY;
        }
        m_pQueue = q;
    }
    if (IsSkipped(m_nGroupKind)) {
        DropGroup();
        return QD_OK;
    }
    uint32_t r = QD_OK;
    if (m_nGroupKind == KIND_VIDEO) {
        if (m_nVideoCodec == 1) {
            uint32_t len = WholeGroupLength();
            if (len > 0) {
                r = QueueFrame(&m_stVideoPara, m_pGroupBuf + GROUP_HEADER_SIZE, len, FRAME_NORMAL_VIDEO, m_nBlockCount);
                if (r != QD_OK)
                    return r;
            }
            // The group went as one frame, so this makes the block loop below run zero times.
            m_nOutputCursor = m_nBlockCount;
        }
        for (; m_nOutputCursor < m_nBlockCount; ++m_nOutputCursor) {
            uint32_t i = m_nOutputCursor;
            StampVideoBlock(i);
            r = QueueFrame(&m_stVideoPara, BlockHeader(i), BLOCK_HEADER_SIZE + m_Blocks[i].nLength,
                           FRAME_NORMAL_VIDEO, m_nBlockCount);
            if (r != QD_OK)
                return r;
        }
    } else {
        bool audio = m_nGroupKind == KIND_AUDIO;
        for (; m_nOutputCursor < m_nBlockCount; ++m_nOutputCursor) {
            uint32_t i = m_nOutputCursor;
            if (m_Blocks[i].nLength == 0)
                continue; // nothing to carry
            if (audio) {
                StampAudioBlock(i);
                // Passes the number of blocks from this one to the group's end: three blocks carry
                // 3, 2 and 1. OutputFrame reads it as the length of the run to send.
                r = QueueFrame(&m_stAudioPara, BlockData(i), m_Blocks[i].nLength, FRAME_AUDIO, m_nBlockCount - i);
            } else {
                StampPrivateBlock(i);
                r = QueueFrame(&m_stPrivatePara, BlockData(i), m_Blocks[i].nLength, FRAME_PRIVATE, m_nBlockCount);
            }
            if (r != QD_OK)
                return r;
        }
    }
    DropGroup();
    return QD_OK;
}

// Sends the oldest queued frame, or a run of audio frames. If an output cannot be created the node
// is not released, so the next call meets the same frame again.
uint32_t COrvSplitter::OutputFrame()
{
    if (!m_pQueue || !m_pOwner)
        return QD_ERR_NEED_DATA;
    DATA_NODE* node = m_pQueue->GetReadNode();
    if (!node)
        return QD_ERR_NEED_DATA;
    const PARA_TAIL tail = ReadParaTail(node);
    uint32_t r = QD_OK;
    switch (node->nType) {
    case FRAME_NORMAL_VIDEO:
        if (!(tail.nSkipFlags & SKIP_VIDEO)) {
            r = EnsureOutput(m_nVideoOut, tail.nCodec);
            if (r != QD_OK)
                return r;
            r = m_pOwner->OutputData(m_nVideoOut, node->pData, node->nDataLen, node->pParam);
        }
        break;
    case FRAME_AUDIO:
        if (!(tail.nSkipFlags & SKIP_AUDIO)) {
            r = EnsureOutput(m_nAudioOut, tail.nCodec);
            if (r != QD_OK)
                return r;
            // The count comes from the first node of the run. Blocks without data are never
            // queued, so it can exceed the nodes present; the checks for an empty queue and for
            // another frame type end the run in that case. The last node sent is released by the
            // common CommitRead at the end.
            uint32_t count = tail.nThird;
            for (uint32_t sent = 1;; ++sent) {
                r = m_pOwner->OutputData(m_nAudioOut, node->pData, node->nDataLen, node->pParam);
                if (r == QD_ERR_AUDIO_FULL || sent >= count)
                    break;
                m_pQueue->CommitRead();
                node = m_pQueue->GetReadNode();
                if (!node)
                    return QD_ERR_NEED_DATA;
                // This node belongs to another kind of frame and has not been sent, so it stays in
                // the queue for the next call.
                if (node->nType != FRAME_AUDIO)
                    return r;
            }
        }
        break;
    case FRAME_PRIVATE:
        if (!(tail.nSkipFlags & SKIP_PRIVATE)) {
            r = EnsureOutput(m_nPrivateOut, CODEC_PRIVATE_DATA);
            if (r != QD_OK)
                return r;
            r = m_pOwner->OutputData(m_nPrivateOut, node->pData, node->nDataLen, node->pParam);
        }
        break;
    default:
        break;
    }
    m_pQueue->CommitRead();
    return r;
}

// Sends straight from the group buffer without the queue. The caller must have checked m_pOwner. A
// full output ends the loop, and the blocks not yet reached stay in the group for the next
// ProcessStream call.
uint32_t COrvSplitter::SendBlocks()
{
    uint32_t r = QD_OK;
    if (m_nGroupKind == KIND_VIDEO) {
        uint32_t c = m_nVideoCodec;
        if (c != 1 && c != 3 && c != 4 && c != 0x100) {
            DropGroup();
            return QD_OK;
        }
        r = EnsureOutput(m_nVideoOut, c);
        if (r != QD_OK)
            return r;
        if (c == 1) {
            uint32_t len = WholeGroupLength();
            if (len > 0)
                r = m_pOwner->OutputData(m_nVideoOut, m_pGroupBuf + GROUP_HEADER_SIZE, len, &m_stVideoPara);
            DropGroup();
            return r;
        }
        while (m_nOutputCursor < m_nBlockCount) {
            uint32_t i = m_nOutputCursor++;
            StampVideoBlock(i);
            r = m_pOwner->OutputData(m_nVideoOut, BlockHeader(i), BLOCK_HEADER_SIZE + m_Blocks[i].nLength,
                                     &m_stVideoPara);
            if (r == QD_ERR_VIDEO_FULL)
                break;
        }
    } else {
        bool audio = m_nGroupKind == KIND_AUDIO;
        uint32_t index = audio ? m_nAudioOut : m_nPrivateOut;
        r = EnsureOutput(index, audio ? m_nAudioCodec : CODEC_PRIVATE_DATA);
        if (r != QD_OK)
            return r;
        uint32_t full = audio ? QD_ERR_AUDIO_FULL : QD_ERR_PRIVATE_FULL;
        while (m_nOutputCursor < m_nBlockCount) {
            uint32_t i = m_nOutputCursor++;
            if (m_Blocks[i].nLength == 0)
                continue;
            if (audio) {
                StampAudioBlock(i);
                r = m_pOwner->OutputData(index, BlockData(i), m_Blocks[i].nLength, &m_stAudioPara);
            } else {
                StampPrivateBlock(i);
                r = m_pOwner->OutputData(index, BlockData(i), m_Blocks[i].nLength, &m_stPrivatePara);
            }
            if (r == full)
                break;
        }
    }
    // While the group is kept, InputData reports its whole input as unused, so the caller has to
    // call ProcessStream again before new data gets in.
    if (m_nOutputCursor < m_nBlockCount)
        m_nBlockCursor = m_nOutputCursor;
    else
        DropGroup();
    return r;
}

uint32_t COrvSplitter::ProcessStream()
{
    if (!m_bQueuedMode || !m_bGroupFound || !m_bProcessed)
        return QD_OK;
    if (!m_pOwner)
        return QD_ERR_NO_OBJECT;
    // ProcessGroup checked the flags too, but they may have been changed since, or while the group
    // waited for a full output.
    if (IsSkipped(m_nGroupKind)) {
        DropGroup();
        return QD_OK;
    }
    return SendBlocks();
}
