#include "decoder/ZQVDecoder.h"

#include <cstring>

#include "codecs/mjpeg/MjpegDec.h"
#include "codecs/mpeg2/Mpeg2Dec.h"
#include "codecs/mpeg4/Mpeg4Dec.h"
#include "graph/Decoder.h"
#include "orv264/Orv264Dec.h"
#include "os/AutoLock.h"
#include "os/OsMemory.h"
#include "splitter/ByteOrder.h"

namespace {

constexpr int32_t RoundUp16(int32_t v) { return (v + 15) & ~15; }

bool HasWatermarkTag(const uint8_t* p)
{
    return (p[0] == 'Z' || p[0] == 'U') && p[1] == 'W' && p[2] == 'M' && p[3] == 'I';
}

// The first video object layer header (00 00 01 20), up to the next start code.
void FindVol(const uint8_t* p, uint32_t n, const uint8_t** vol, uint32_t* len)
{
    *vol = nullptr;
    *len = 0;
    for (uint32_t i = 0; i + 3 < n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0x20) {
            uint32_t end = n;
            for (uint32_t j = i + 3; j + 2 < n; ++j) {
                if (p[j] == 0 && p[j + 1] == 0 && p[j + 2] == 1) {
                    end = j;
                    break;
                }
            }
            *vol = p + i;
            *len = end - i;
            return;
        }
    }
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int month, int year)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYear(year))
        return 29;
    return kDays[month - 1];
}

// Grows a 64-byte aligned buffer to hold at least `need` bytes.
bool Reserve(uint8_t** buf, uint32_t* cap, uint32_t need)
{
    if (*buf && *cap >= need)
        return true;
    OS_AlignedFree(*buf);
    *buf = static_cast<uint8_t*>(OS_AlignedMalloc(need, 64));
    *cap = *buf ? need : 0;
    return *buf != nullptr;
}

// Keeps the first `rows` rows of a plane of `oldRows` rows, moved to dst.
void MovePlane(uint8_t* dst, const uint8_t* src, uint32_t rowBytes, uint32_t rows)
{
    if (dst != src)
        std::memmove(dst, src, (size_t)rowBytes * rows);
}

}  // namespace

CZQVDecoder::CZQVDecoder(CDecoder* owner, uint32_t index, uint32_t codec, int32_t port, const H264DEC_FUNCS* h264)
    : m_nPort(port), m_nCodec(codec), m_nIndex(index), m_pOwner(owner), m_pH264(h264 ? h264 : &kH264DecFuncs)
{
    m_pDeinterlacer = &kDeinterlacer;
    m_hCodec = m_pWork = nullptr;
    m_pPictures = m_pDeint = m_pSps = m_pInput = nullptr;
    m_hDeint = m_pDeintWork = nullptr;
    m_pfnDecode = nullptr;
    m_pUser = nullptr;
    OS_InitLock(&m_csLock);
    ResetFields();
}

CZQVDecoder::~CZQVDecoder()
{
    FreeCodec();
    OS_DeleteLock(&m_csLock);
}

void CZQVDecoder::ResetFields()
{
    m_nWatermarkLen = 0;
    m_nPictureSize = 0;
    m_nPrevFrameType = -1;
    m_nSkipLevel = 0;
    m_nDecodeMode = 0;
    m_nPending = 0;
    m_nDecoded = 0;
    m_nLimitKind = 0;
    m_nLimitTime = 0;
    m_nRefFrames = 0;
    m_nLimitOffset = 0;
    m_nSeqHeight = m_nSeqWidth = 0;
    m_nCodecInterlace = 0;
    m_nOrvInterlace = 0;
    m_nMadeHeight = m_nMadeWidth = m_nMadeInterlace = 0;
    m_nNeedKey = 1;
    m_nRecreate = 1;
    m_nOutputAnnounced = 0;
    m_nLaterPicture = 0;
    m_nResync = 0;
    m_nWatermarkOn = 0;
    m_nOption0 = m_nOption0Set = 0;
    m_nOption1 = 0;
    m_pWatermark = nullptr;
    m_Held.Clear();
    m_bHeldMode = false;
    {
        CAutoLock lock(&m_csLock);
        m_pfnDecode = nullptr;
        m_pUser = nullptr;
    }
    std::memset(&m_stDeint, 0, sizeof(m_stDeint));
    std::memset(&m_stSeq, 0, sizeof(m_stSeq));
    std::memset(&m_stInfo, 0, sizeof(m_stInfo));
}

void CZQVDecoder::FreeCodec()
{
    OS_AlignedFree(m_pDeint);
    OS_AlignedFree(m_pPictures);
    OS_AlignedFree(m_pWork);
    OS_AlignedFree(m_pSps);
    OS_AlignedFree(m_pInput);
    OS_AlignedFree(m_pDeintWork);
    m_pDeint = m_pPictures = m_pSps = m_pInput = nullptr;
    m_pWork = m_pDeintWork = nullptr;
    m_hCodec = m_hDeint = nullptr;
    m_pWatermark = nullptr;
    m_nAllocSize = m_nAllocCount = m_nDeintSize = 0;
    m_nSpsCap = m_nInputCap = 0;
}

uint32_t CZQVDecoder::Prepare(const uint8_t* data, uint32_t length, const VIDEO_FRAME_INFO* in)
{
    if (length < BLOCK_HEADER_SIZE)
        return QD_ERR_PARAM;
    VIDEO_FRAME_INFO info = *in;
    int32_t type = info.stVideoPara.nFrameType;
    // B frames come on their own only from a stream in decoding order.
    const bool lone = type == FRAME_TYPE_B && (info.stVideoPara.nFlags & VIDEO_FLAG_DECODING_ORDER) && info.nBCount == 0;
    if (info.nBCount < 0 || info.nBCount > 2 || ((type < FRAME_TYPE_KEY || type > FRAME_TYPE_P_B2) && !lone))
        return QD_ERR_PARAM;
    const uint8_t* payload = data + BLOCK_HEADER_SIZE;
    uint32_t payloadLen = length - BLOCK_HEADER_SIZE;
    if (m_nCodec == CODEC_MJPEG && (info.stVideoPara.nWidth == 0 || info.stVideoPara.nHeight == 0)) {
        MJPGDEC_IMAGE_INFO image{};
        MJPGDEC_HEADER_PARAM header{};
        header.imageInfo = &image;
        if (MJPGDEC_ParseHeader(payload, (int32_t)payloadLen, &header) != MJPGDEC_OK)
            return QD_ERR_DECODE;
        info.stVideoPara.nWidth = header.width;
        info.stVideoPara.nHeight = header.height;
    }
    int32_t& h = info.stVideoPara.nHeight;
    if (info.stVideoPara.nWidth < 96 || h < 64)
        return QD_ERR_PARAM;
    // Coded heights padded to the macroblock grid are shown at their real size.
    // An H.264 stream tells its own: the sequence's cropping window cuts the
    // padding after decoding, and a height of 128 without one is all picture.
    if (m_nCodec != CODEC_H264 && (h == 1088 || h == 608 || h == 128))
        h -= 8;
    if (info.stVideoPara.nWidth != m_nMadeWidth || h != m_nMadeHeight || info.nInterlace != m_nMadeInterlace)
        m_nRecreate = 1;
    m_nMadeWidth = info.stVideoPara.nWidth;
    m_nMadeHeight = h;
    m_nMadeInterlace = info.nInterlace;
    m_stInfo = info;
    m_nPrevFrameType = type;
    return QD_OK;
}

uint32_t CZQVDecoder::ParseSps(const uint8_t* p, uint32_t n)
{
    if (n < 5)
        return QD_ERR_PARAM;
    // The first unit of type 7 behind a start code (00 00 01, with or
    // without a leading zero byte), up to the next one.
    uint32_t start = 0;
    bool found = false;
    for (uint32_t i = 0; i + 3 < n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && (p[i + 3] & 0x1F) == 7) {
            start = i + 3;
            found = true;
            break;
        }
    }
    if (!found)
        return QD_ERR_DECODE;
    uint32_t end = n;
    for (uint32_t i = start; i + 2 < n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            end = i > start && p[i - 1] == 0 ? i - 1 : i;
            break;
        }
    }
    uint32_t len = end - start;
    if (!Reserve(&m_pSps, &m_nSpsCap, len))
        return QD_ERR_NO_MEMORY;
    std::memcpy(m_pSps, p + start, len);
    H264DEC_SEQ_DETAIL detail{};
    H264DEC_SEQ_INFO seq{0, 0, &detail};
    if (m_pH264->ParseSequenceHeader(m_pSps, len, &seq) != H264DEC_OK)
        return QD_ERR_DECODE;
    m_stSeq = detail;
    if (detail.maxNumRefFrames > m_nRefFrames)
        m_nRecreate = 1;
    m_nRefFrames = detail.maxNumRefFrames;
    m_nSeqWidth = seq.width;
    m_nSeqHeight = seq.height;
    return QD_OK;
}

uint32_t CZQVDecoder::CreateCodec(const uint8_t* payload, uint32_t length)
{
    m_hCodec = nullptr;
    m_nRecreate = 1;
    OS_AlignedFree(m_pWork);
    m_pWork = nullptr;
    const int32_t w = m_stInfo.stVideoPara.nWidth;
    const int32_t h = m_stInfo.stVideoPara.nHeight;

    if (m_nCodec == CODEC_H264) {
        H264DEC_PARAM param{};
        param.width = RoundUp16(w);
        param.height = h;
        param.refCount = &m_nRefFrames;
        if (m_pH264->GetMemSize(&param) != H264DEC_OK || param.memorySize == 0)
            return QD_ERR_DECODE;
        m_pWork = OS_AlignedMalloc(param.memorySize, 64);
        if (!m_pWork)
            return QD_ERR_NO_MEMORY;
        std::memset(m_pWork, 0xC9, param.memorySize);
        param.memory = m_pWork;
        H264DEC_HANDLE handle = nullptr;
        if (m_pH264->Create(&param, &handle) != H264DEC_OK || !handle)
            return QD_ERR_DECODE;
        m_pH264->EnableUserData(handle, 1);
        // Options the caller set survive a new instance.
        if (m_nOption0Set)
            m_pH264->SetPostProcess0(handle, (int)m_nOption0);
        if (m_nOption1)
            m_pH264->SetPostProcess1(handle, 1);
        m_hCodec = handle;
        return QD_OK;
    }
    if (m_nCodec == CODEC_MJPEG) {
        MJPGDEC_IMAGE_INFO image{};
        MJPGDEC_HEADER_PARAM header{};
        header.imageInfo = &image;
        if (MJPGDEC_ParseHeader(payload, (int32_t)length, &header) != MJPGDEC_OK)
            return QD_ERR_DECODE;
        MJPGDEC_PARAM param{};
        param.width = w;
        param.height = h;
        param.imageInfo = &image;
        if (MJPGDEC_GetMemSize(&param) != MJPGDEC_OK || param.memSize == 0)
            return QD_ERR_DECODE;
        m_pWork = OS_AlignedMalloc(param.memSize, 64);
        if (!m_pWork)
            return QD_ERR_NO_MEMORY;
        std::memset(m_pWork, 0xC9, param.memSize);
        param.workMemory = m_pWork;
        void* handle = nullptr;
        if (MJPGDEC_Create(&param, &handle) != MJPGDEC_OK || !handle)
            return QD_ERR_DECODE;
        MJPGDEC_EnableUserData(handle, 1);
        m_hCodec = handle;
        return QD_OK;
    }
    if (m_nCodec == CODEC_MPEG4) {
        MPEG4DEC_PARAM param{};
        param.width = RoundUp16(w);
        param.height = h;
        if (MPEG4DEC_GetMemSize(&param) != 1 || param.workSize <= 0)
            return QD_ERR_DECODE;
        m_pWork = OS_AlignedMalloc((size_t)param.workSize, 64);
        if (!m_pWork)
            return QD_ERR_NO_MEMORY;
        std::memset(m_pWork, 0xC9, (size_t)param.workSize);
        param.workMemory = m_pWork;
        void* handle = nullptr;
        if (MPEG4DEC_Create(&param, &handle) != 1 || !handle)
            return QD_ERR_DECODE;
        MPEG4DEC_EnableUserData(handle, 1);
        m_hCodec = handle;
        return QD_OK;
    }
    if (m_nCodec == CODEC_MPEG2) {
        MPEG2DEC_PARAM param{};
        param.width = RoundUp16(w);
        param.height = h;
        if (MPEG2DEC_GetMemSize(&param) != MPEG2DEC_OK || param.workSize <= 0)
            return QD_ERR_DECODE;
        m_pWork = OS_AlignedMalloc((size_t)param.workSize, 64);
        if (!m_pWork)
            return QD_ERR_NO_MEMORY;
        std::memset(m_pWork, 0xC9, (size_t)param.workSize);
        param.workMemory = m_pWork;
        MPEG2DEC_HANDLE handle = nullptr;
        if (MPEG2DEC_Create(&param, &handle) != MPEG2DEC_OK || !handle)
            return QD_ERR_DECODE;
        // MPEG-2 reports no field structure of its own; the stream's flag stands.
        m_nCodecInterlace = m_stInfo.nInterlace;
        m_hCodec = handle;
        return QD_OK;
    }
    if (m_nCodec == CODEC_ORV264) {
        m_nOrvInterlace = m_stInfo.nInterlace ? 1 : 0;
        ORV264DEC_PARAM param{};
        param.width = w;
        param.height = h;
        param.interlace = &m_nOrvInterlace;
        if (ORV264DEC_GetMemSize(&param) != ORV264DEC_OK || param.memSize == 0)
            return QD_ERR_DECODE;
        m_pWork = OS_AlignedMalloc(param.memSize, 64);
        if (!m_pWork)
            return QD_ERR_NO_MEMORY;
        param.memory = m_pWork;
        void* handle = nullptr;
        if (ORV264DEC_Create(&param, &handle) != ORV264DEC_OK || !handle)
            return QD_ERR_DECODE;
        ORV264DEC_EnableUserData(handle, 1);
        ORV264DEC_SetSkipLevel(handle, 2 - m_nSkipLevel);
        if (m_nOption0Set)
            ORV264DEC_SetPostProcess0(handle, (int32_t)m_nOption0);
        if (m_nOption1)
            ORV264DEC_SetPostProcess1(handle, 1);
        m_hCodec = handle;
        return QD_OK;
    }
    return QD_ERR_STATE;
}

void CZQVDecoder::FetchWatermark()
{
    m_pWatermark = nullptr;
    m_nWatermarkLen = 0;
    uint8_t* block = nullptr;
    uint32_t len = 0;
    if (m_nCodec == CODEC_H264) {
        len = m_pH264->GetUserData(m_hCodec, &block);
    } else if (m_nCodec == CODEC_MJPEG) {
        const uint8_t* b = nullptr;
        int32_t r = MJPGDEC_GetUserData(m_hCodec, &b);
        len = r > 0 ? (uint32_t)r : 0;
        block = const_cast<uint8_t*>(b);
    } else if (m_nCodec == CODEC_ORV264) {
        const uint8_t* b = nullptr;
        int32_t r = ORV264DEC_GetUserData(m_hCodec, &b);
        if (b && r > 0) {
            m_pWatermark = const_cast<uint8_t*>(b);
            m_nWatermarkLen = (uint32_t)r;
        }
        return;
    } else if (m_nCodec == CODEC_MPEG4) {
        // This codec hands over the payload itself, already behind the tag.
        int32_t r = MPEG4DEC_GetUserData(m_hCodec, &block);
        if (block && r > 0) {
            m_pWatermark = block;
            m_nWatermarkLen = (uint32_t)r;
        }
        return;
    }
    if (len >= 0x80000000u)
        len = 0;
    // A block is its tag, a 16-bit length and the payload; anything else is none.
    if (!block || len < 7 || !HasWatermarkTag(block))
        return;
    m_pWatermark = block + 6;
    m_nWatermarkLen = len - 6;
}

void CZQVDecoder::CropPictures()
{
    const H264DEC_SEQ_DETAIL& s = m_stSeq;
    int32_t& w = m_stInfo.stVideoPara.nWidth;
    int32_t& h = m_stInfo.stVideoPara.nHeight;
    const bool fields = m_stInfo.nInterlace != 0;

    if (s.cropLeft == 0 && s.cropRight == 0 && s.cropTop == 0 && h > m_nSeqHeight - s.cropBottom &&
        h <= m_nSeqHeight) {
        int32_t nh = m_nSeqHeight - s.cropBottom;
        if (fields)
            nh &= ~1;
        const uint32_t oldSize = m_nPictureSize;
        const uint32_t newSize = (uint32_t)w * nh * 3 / 2;
        const uint32_t cw = (uint32_t)w / 2;
        for (int32_t i = 0; i < m_nDecoded; ++i) {
            const uint8_t* src = m_pPictures + (size_t)i * oldSize;
            uint8_t* dst = m_pPictures + (size_t)i * newSize;
            const uint8_t* srcC[2] = {src + (size_t)w * h, src + (size_t)w * h + (size_t)cw * (h / 2)};
            uint8_t* dstC[2] = {dst + (size_t)w * nh, dst + (size_t)w * nh + (size_t)cw * (nh / 2)};
            if (!fields) {
                MovePlane(dst, src, w, nh);
                for (int c = 0; c < 2; ++c)
                    MovePlane(dstC[c], srcC[c], cw, nh / 2);
            } else {
                // Each plane holds the top field above the bottom field.
                MovePlane(dst, src, w, nh / 2);
                MovePlane(dst + (size_t)w * (nh / 2), src + (size_t)w * (h / 2), w, nh / 2);
                for (int c = 0; c < 2; ++c) {
                    MovePlane(dstC[c], srcC[c], cw, nh / 4);
                    MovePlane(dstC[c] + (size_t)cw * (nh / 4), srcC[c] + (size_t)cw * (h / 4), cw, nh / 4);
                }
            }
        }
        h = nh;
        m_nPictureSize = newSize;
    }
    if (s.cropLeft == 0 && s.cropTop == 0 && s.cropBottom == 0 && w > m_nSeqWidth - s.cropRight &&
        w <= m_nSeqWidth) {
        const int32_t nw = (m_nSeqWidth - s.cropRight) & ~1;
        const uint32_t oldSize = m_nPictureSize;
        const uint32_t newSize = (uint32_t)nw * h * 3 / 2;
        // Every row keeps its first bytes; rows move only towards the start.
        for (int32_t i = 0; i < m_nDecoded; ++i) {
            const uint8_t* src = m_pPictures + (size_t)i * oldSize;
            uint8_t* dst = m_pPictures + (size_t)i * newSize;
            for (int32_t y = 0; y < h; ++y)
                std::memmove(dst + (size_t)y * nw, src + (size_t)y * w, nw);
            const uint8_t* sc = src + (size_t)w * h;
            uint8_t* dc = dst + (size_t)nw * h;
            for (int32_t y = 0; y < h; ++y)  // both chroma planes, h/2 rows each
                std::memmove(dc + (size_t)y * (nw / 2), sc + (size_t)y * (w / 2), nw / 2);
        }
        w = nw;
        m_nPictureSize = newSize;
    }
}

bool CZQVDecoder::DecodeH264(const uint8_t* payload, uint32_t length, int32_t slot)
{
    if (!Reserve(&m_pInput, &m_nInputCap, length ? length : 1))
        return false;
    std::memcpy(m_pInput, payload, length);
    uint8_t* base = Picture(slot);
    H264DEC_FRAME_INFO fi{};
    H264DEC_IO io{};
    io.y = base;
    io.cb = base + (size_t)m_nPictureSize * 5 / 6;
    io.cr = base + (size_t)m_nPictureSize * 2 / 3;
    io.input = m_pInput;
    io.inputLength = length;
    io.frameInfo = &fi;
    uint32_t r = m_pH264->Decode(m_hCodec, &io);
    if (r == H264DEC_OK) {
        m_stInfo.nInterlace = fi.fieldCoded;
        return true;
    }
    if (r == H264DEC_ERR_RESTART)
        m_nRecreate = 1;
    return false;
}

// One coded picture of H.264, MPEG-4 Part 2 or MPEG-2 into picture slot
// `slot`.
bool CZQVDecoder::DecodeOne(const uint8_t* payload, uint32_t length, int32_t slot, bool key)
{
    if (m_nCodec == CODEC_H264)
        return DecodeH264(payload, length, slot);
    uint8_t* y = Picture(slot);
    uint8_t* u = y + (size_t)m_nPictureSize * 5 / 6;
    uint8_t* v = y + (size_t)m_nPictureSize * 2 / 3;
    if (m_nCodec == CODEC_MPEG4) {
        if (key) {
            const uint8_t* vol = nullptr;
            uint32_t volLen = 0;
            FindVol(payload, length, &vol, &volLen);
            if (vol) {
                int32_t interlaced = 0;
                MPEG4DEC_VOL_INFO info{0, 0, &interlaced};
                if (MPEG4DEC_ParseVOL(vol, (int32_t)volLen, &info) != 1)
                    return false;
                m_nCodecInterlace = interlaced;
            }
        }
        MPEG4DEC_FRAME frame{};
        frame.planes[0] = y;
        frame.planes[1] = u;
        frame.planes[2] = v;
        frame.input = payload;
        frame.inputLen = (int32_t)length;
        return MPEG4DEC_Decode(m_hCodec, &frame) == 1;
    }
    MPEG2DEC_FRAME frame{};
    frame.luma0 = y;
    frame.cb0 = u;
    frame.cr0 = v;
    frame.input = payload;
    frame.inputLength = (int32_t)length;
    if (MPEG2DEC_Decode(m_hCodec, &frame) == MPEG2DEC_OK)
        return true;
    if (key)
        m_nRecreate = 1;
    return false;
}

uint32_t CZQVDecoder::DecodePictures(const uint8_t* data, uint32_t length)
{
    if (!m_nOutputAnnounced && m_pOwner) {
        const uint16_t type = MEDIA_VIDEO;
        m_pOwner->CreateOutput(m_nIndex, &type);
        m_nOutputAnnounced = 1;
    }
    const int32_t w = m_stInfo.stVideoPara.nWidth;
    const int32_t h = m_stInfo.stVideoPara.nHeight;
    const int32_t type = m_stInfo.stVideoPara.nFrameType;
    const uint32_t count = (type == FRAME_TYPE_P_B1 || type == FRAME_TYPE_P_B2) ? 3 : 1;
    m_nPictureSize = (uint32_t)w * h * 3 / 2;
    if (!m_pPictures || m_nPictureSize != m_nAllocSize || m_nAllocCount < count) {
        OS_AlignedFree(m_pPictures);
        m_pPictures = static_cast<uint8_t*>(OS_AlignedMalloc((size_t)m_nPictureSize * count, 64));
        m_nAllocSize = m_pPictures ? m_nPictureSize : 0;
        m_nAllocCount = m_pPictures ? count : 0;
        if (!m_pPictures)
            return 0;
    }
    const uint8_t* payload = data + BLOCK_HEADER_SIZE;
    const uint32_t payloadLen = length - BLOCK_HEADER_SIZE;
    uint8_t* y = m_pPictures;
    uint8_t* u = m_pPictures + (size_t)m_nPictureSize * 5 / 6;
    uint8_t* v = m_pPictures + (size_t)m_nPictureSize * 2 / 3;
    const bool key = type == FRAME_TYPE_KEY;

    uint32_t pictures = 0;
    if (m_nCodec == CODEC_H264 || m_nCodec == CODEC_MPEG4 || m_nCodec == CODEC_MPEG2) {
        // A folded frame holds its P picture and then its B pictures, each
        // behind its own block header; the B pictures are shown first.
        struct Unit { const uint8_t* p; uint32_t n; };
        Unit units[3];
        uint32_t nUnits = 0;
        if (type == FRAME_TYPE_P_B1 || type == FRAME_TYPE_P_B2) {
            uint32_t at = 0;
            while (nUnits < 3 && length - at >= BLOCK_HEADER_SIZE) {
                const uint8_t* h = data + at;
                uint32_t n = ReadLE32(h + 16);
                if (n > length - at - BLOCK_HEADER_SIZE)
                    break;
                units[nUnits++] = {h + BLOCK_HEADER_SIZE, n};
                at += BLOCK_HEADER_SIZE + n;
            }
            if (nUnits < 2 || at != length)
                nUnits = 0;
        }
        if (nUnits == 0) {
            pictures = DecodeOne(payload, payloadLen, 0, key) ? 1 : 0;
        } else {
            bool ok[3] = {false, false, false};
            ok[nUnits - 1] = DecodeOne(units[0].p, units[0].n, (int32_t)nUnits - 1, false);
            for (uint32_t k = 1; k < nUnits; ++k)
                ok[k - 1] = DecodeOne(units[k].p, units[k].n, (int32_t)k - 1, false);
            // Pictures that did not decode leave no gap.
            for (uint32_t k = 0; k < nUnits; ++k) {
                if (!ok[k])
                    continue;
                if (pictures != k)
                    std::memcpy(Picture((int32_t)pictures), Picture((int32_t)k), m_nPictureSize);
                ++pictures;
            }
        }
    } else if (m_nCodec == CODEC_MJPEG) {
        MJPGDEC_FRAME frame{};
        frame.planeY = y;
        frame.planeCb = u;
        frame.planeCr = v;
        frame.bitstream = payload;
        frame.bitstreamLen = (int32_t)payloadLen;
        m_stInfo.nInterlace = 0;
        if (MJPGDEC_Decode(m_hCodec, &frame) == MJPGDEC_OK)
            pictures = 1;
    } else if (m_nCodec == CODEC_ORV264) {
        // The frame goes whole: its 20-byte prefix is the first picture header.
        ORV264DEC_FRAME_INFO fi{};
        fi.frameType = (uint32_t)type;
        ORV264DEC_IO io{};
        for (uint32_t k = 0; k < count; ++k) {
            io.planes[k][0] = y + (size_t)k * m_nPictureSize;
            io.planes[k][1] = u + (size_t)k * m_nPictureSize;
            io.planes[k][2] = v + (size_t)k * m_nPictureSize;
        }
        io.data = data;
        io.dataLength = (int32_t)length;
        io.frameInfo = &fi;
        if (ORV264DEC_Decode(m_hCodec, &io) == ORV264DEC_OK) {
            pictures = (uint32_t)fi.pictureCount;
            m_stInfo.nInterlace = fi.interlaced;
        }
    }

    if (pictures) {
        FetchWatermark();
        if (key)
            m_nNeedKey = 0;
    } else if (m_nResync) {
        m_nNeedKey = 1;
    }
    m_nDecoded = (int32_t)pictures;
    if (pictures && m_nCodec == CODEC_H264)
        CropPictures();
    m_stInfo.stVideoPara.nCodecInterlace = m_nCodecInterlace;
    return pictures;
}

void CZQVDecoder::AdvanceAbsTime()
{
    const float rate = m_stInfo.stVideoPara.fFrameRate;
    if (!(rate > 0.0f))
        return;
    QD_SYSTEM_TIME& t = m_stInfo.stVideoPara.stAbsTime;
    uint32_t ms = (uint32_t)t.wMilliseconds + (uint32_t)(1000.0f / rate);
    if (ms < 1000) {
        t.wMilliseconds = (uint16_t)ms;
        return;
    }
    t.wMilliseconds = (uint16_t)(ms - 1000);
    if (++t.wSecond <= 59)
        return;
    t.wSecond = 0;
    if (++t.wMinute <= 59)
        return;
    t.wMinute = 0;
    if (++t.wHour <= 23)
        return;
    t.wHour = 0;
    ++t.wDay;
    if (t.wMonth < 1 || t.wMonth > 12)
        return;
    if (t.wDay > DaysInMonth(t.wMonth, t.wYear)) {
        t.wDay = 1;
        if (++t.wMonth > 12) {
            t.wMonth = 1;
            ++t.wYear;
        }
    }
}

uint32_t CZQVDecoder::Deinterlace(const uint8_t* pic, uint8_t** out)
{
    *out = const_cast<uint8_t*>(pic);
    if (!m_pDeinterlacer)
        return QD_OK;
    const int32_t w = m_stInfo.stVideoPara.nWidth;
    const int32_t h = m_stInfo.stVideoPara.nHeight;
    if (!m_pDeint || m_nDeintSize != m_nPictureSize) {
        OS_AlignedFree(m_pDeint);
        m_pDeint = static_cast<uint8_t*>(OS_AlignedMalloc(m_nPictureSize, 64));
        m_nDeintSize = m_pDeint ? m_nPictureSize : 0;
        if (!m_pDeint)
            return QD_ERR_NO_MEMORY;
    }
    if (!m_hDeint || w != m_stDeint.nWidth || h != m_stDeint.nHeight) {
        OS_AlignedFree(m_pDeintWork);
        m_pDeintWork = nullptr;
        m_hDeint = nullptr;
        std::memset(&m_stDeint, 0, sizeof(m_stDeint));
        VDEC_DEINTERLACE_PARAM p{w, h, nullptr, 0};
        if (m_pDeinterlacer->GetMemSize(&p) != 1)
            return QD_ERR_DECODE;
        m_pDeintWork = OS_AlignedMalloc(p.nWorkSize, 64);
        if (!m_pDeintWork)
            return QD_ERR_NO_MEMORY;
        p.pWork = m_pDeintWork;
        void* inst = nullptr;
        if (m_pDeinterlacer->Create(&p, &inst) != 1 || !inst)
            return QD_ERR_DECODE;
        m_hDeint = inst;
        m_stDeint = p;
    }
    const size_t ySize = (size_t)w * h;
    const size_t cw = (size_t)w / 2;
    const uint8_t* planes[3] = {pic, pic + ySize, pic + ySize + cw * (h / 2)};
    VDEC_DEINTERLACE_FRAME f{};
    const bool interleaved = m_nCodecInterlace != 0;
    for (int c = 0; c < 3; ++c) {
        const size_t line = c ? cw : (size_t)w;
        const size_t rows = c ? (size_t)h / 2 : (size_t)h;
        f.pField1[c] = planes[c];
        f.pField2[c] = interleaved ? planes[c] + line : planes[c] + line * (rows / 2);
        f.pOutput[c] = m_pDeint + (planes[c] - pic);
    }
    f.nSrcLumaStride = interleaved ? 2 * w : w;
    f.nSrcChromaStride = interleaved ? w : w / 2;
    f.nDstLumaStride = w;
    f.nDstChromaStride = w / 2;
    f.nMode = 0;
    f.nLevel = 3;
    if (m_pDeinterlacer->Process(m_hDeint, &f) != 1)
        return QD_ERR_DECODE;
    *out = m_pDeint;
    return QD_OK;
}

// Sends one picture downstream and to the decode callback; the parameters
// then count on to the next picture.
uint32_t CZQVDecoder::SendOne(uint8_t* pic, uint32_t size, VIDEO_PARA& para, int32_t period, int32_t interlace)
{
    uint32_t r = m_pOwner ? m_pOwner->OutputData(m_nIndex, pic, size, &para) : QD_ERR_NO_OBJECT;
    if (r == QD_ERR_QUEUE_FULL)
        return QD_ERR_VIDEO_FULL;
    {
        CAutoLock lock(&m_csLock);
        if (m_pfnDecode) {
            uint8_t* shown = pic;
            if (interlace && size == m_nPictureSize)
                Deinterlace(pic, &shown);
            QD_FRAME_INFO info;
            std::memset(&info, 0, sizeof(info));
            info.nType = FRAME_TYPE_YV12;
            info.nLength = (int32_t)size;
            info.nFrameNum = (int32_t)para.nFrameNum;
            info.nSequence = (int32_t)para.nFrameCounter;
            info.nTimeStamp = (int32_t)para.nTimeStamp;
            info.nFramePeriod = period;
            info.nWidth = para.nWidth;
            info.nHeight = para.nHeight;
            info.pData = shown;
            info.stAbsTime = para.stAbsTime;
            m_pfnDecode(m_pOwner ? m_pOwner->GetPlayer() : nullptr, &info, m_pUser, (int32_t)m_nIndex);
        }
    }
    ++para.nFrameNum;
    ++para.nFrameCounter;
    para.nTimeStamp += (uint32_t)period;
    return QD_OK;
}

uint32_t CZQVDecoder::SendPictures()
{
    if (m_bHeldMode)
        return SendHeld();
    if (m_nPending <= 0)
        return QD_OK;
    VIDEO_PARA& para = m_stInfo.stVideoPara;
    para.nKeyFrame = para.nFrameType == FRAME_TYPE_KEY ? 1 : 0;
    para.nFrameType = FRAME_TYPE_YV12;
    for (int32_t n = m_stInfo.nBCount - m_nPending + 1; n < m_nDecoded; ++n) {
        if (m_stInfo.nInterlace || m_nCodecInterlace)
            para.nFlags |= VIDEO_FLAG_INTERLACED;
        else
            para.nFlags &= ~VIDEO_FLAG_INTERLACED;
        const uint64_t limit = (uint64_t)m_nLimitTime + m_nLimitOffset;
        if ((m_nLimitKind == 2 && para.nTimeStamp > limit) || (m_nLimitKind == 1 && para.nTimeStamp < limit)) {
            m_nPending = 0;
            return QD_OK;
        }
        if (m_nLaterPicture)
            AdvanceAbsTime();
        if (m_nWatermarkOn && m_pWatermark && m_nWatermarkLen) {
            para.pWatermark = m_pWatermark;
            para.nWatermarkLen = m_nWatermarkLen;
            para.nWatermarkFlag = 1;
        } else {
            para.pWatermark = nullptr;
            para.nWatermarkLen = 0;
            para.nWatermarkFlag = 0;
        }
        uint32_t r = SendOne(Picture(n), m_nPictureSize, para, m_stInfo.nFramePeriod, m_stInfo.nInterlace);
        if (r == QD_ERR_VIDEO_FULL) {
            m_nLaterPicture = 0;
            if (para.nKeyFrame)
                para.nFrameType = FRAME_TYPE_KEY;
            return r;
        }
        --m_nPending;
        m_nLaterPicture = 1;
    }
    return QD_OK;
}

// Pictures put in display order: each went in with its own parameters.
uint32_t CZQVDecoder::SendHeld()
{
    const uint64_t limit = (uint64_t)m_nLimitTime + m_nLimitOffset;
    while (m_Held.HasReady()) {
        CDisplayOrderQueue::Picture& p = m_Held.Front();
        VIDEO_PARA para = p.para;
        if ((m_nLimitKind == 2 && para.nTimeStamp > limit) || (m_nLimitKind == 1 && para.nTimeStamp < limit)) {
            m_Held.PopFront();
            continue;
        }
        uint32_t r = SendOne(p.data.data(), p.size, para, p.period, p.interlace);
        if (r != QD_OK)
            return r;
        m_Held.PopFront();
    }
    return QD_OK;
}

VIDEO_PARA CZQVDecoder::HeldPara(int32_t type) const
{
    VIDEO_PARA para = m_stInfo.stVideoPara;
    para.nKeyFrame = type == FRAME_TYPE_KEY ? 1 : 0;
    para.nFrameType = FRAME_TYPE_YV12;
    if (m_stInfo.nInterlace || m_nCodecInterlace)
        para.nFlags |= VIDEO_FLAG_INTERLACED;
    else
        para.nFlags &= ~VIDEO_FLAG_INTERLACED;
    // A watermark lives in the codec's memory only until the next decode.
    para.pWatermark = nullptr;
    para.nWatermarkLen = 0;
    para.nWatermarkFlag = 0;
    return para;
}

// The pictures made final, in display order, one after the other, as
// DecodeFrame gives them (deinterlaced); the first one's parameters.
uint32_t CZQVDecoder::TakeReady(DECODE_OUTPUT* out)
{
    m_vReady.clear();
    VIDEO_PARA first{};
    uint32_t firstSize = 0;
    bool any = false;
    while (m_Held.HasReady()) {
        CDisplayOrderQueue::Picture& p = m_Held.Front();
        // One output holds pictures of one size only.
        if (any && p.size != firstSize)
            break;
        if (!any) {
            first = p.para;
            firstSize = p.size;
        }
        const size_t at = m_vReady.size();
        m_vReady.insert(m_vReady.end(), p.data.begin(), p.data.begin() + p.size);
        if ((p.para.nFlags & VIDEO_FLAG_INTERLACED) && p.size == m_nPictureSize) {
            uint8_t* shown = nullptr;
            if (Deinterlace(m_vReady.data() + at, &shown) == QD_OK && shown != m_vReady.data() + at)
                std::memcpy(m_vReady.data() + at, shown, p.size);
        }
        any = true;
        m_Held.PopFront();
    }
    if (!any)
        return QD_ERR_DECODE;
    first.nFlags &= ~VIDEO_FLAG_INTERLACED;
    out->pData = m_vReady.data();
    out->nLength = (uint32_t)m_vReady.size();
    std::memcpy(out->pFrameInfo, &first, sizeof(first));
    return QD_OK;
}

uint32_t CZQVDecoder::DrainFrame(DECODE_OUTPUT* out)
{
    if (!out || !out->pFrameInfo)
        return QD_ERR_PARAM;
    if (!m_bHeldMode)
        return QD_ERR_DECODE;
    m_Held.ReleaseAll();
    return TakeReady(out);
}

uint32_t CZQVDecoder::Drain()
{
    m_Held.ReleaseAll();
    return SendHeld();
}

// Pictures that go through the display-order queue: every frame of a stream
// in decoding order, and the maker's B groups sent block by block (a block of
// type 0x1004 is the group's P picture, 0x1005 one of its B pictures, each
// stamped with its own display time), with the plain frames between them.
bool CZQVDecoder::IsHeld(const uint8_t* data, uint32_t payloadLen) const
{
    const int32_t type = m_stInfo.stVideoPara.nFrameType;
    const bool decodingOrder = (m_stInfo.stVideoPara.nFlags & VIDEO_FLAG_DECODING_ORDER) != 0;
    return (decodingOrder || IsGroupBlock(data, payloadLen) ||
            (m_bHeldMode && !decodingOrder && m_stInfo.nBCount == 0 && type != FRAME_TYPE_P_B1 &&
             type != FRAME_TYPE_P_B2)) &&
           m_nDecodeMode == 0;
}

bool CZQVDecoder::IsGroupBlock(const uint8_t* data, uint32_t payloadLen) const
{
    const int32_t type = m_stInfo.stVideoPara.nFrameType;
    const uint16_t blockType = ReadLE16(data);
    return m_nCodec != CODEC_ORV264 && (type == FRAME_TYPE_P_B1 || type == FRAME_TYPE_P_B2) &&
           ReadLE32(data + 16) == payloadLen && (blockType == 0x1004 || blockType == 0x1005);
}

// A held frame arrives, is decoded and its picture queued for the display
// order; what it makes final waits in the queue.
uint32_t CZQVDecoder::DecodeHeld(const uint8_t* data, uint32_t length, bool decodable, bool shown)
{
    const int32_t type = m_stInfo.stVideoPara.nFrameType;
    const bool decodingOrder = (m_stInfo.stVideoPara.nFlags & VIDEO_FLAG_DECODING_ORDER) != 0;
    const bool groupBlock = IsGroupBlock(data, length - BLOCK_HEADER_SIZE);
    m_bHeldMode = true;
    m_nPending = 0;
    const bool isB = decodingOrder ? type == FRAME_TYPE_B : ReadLE16(data) == 0x1005 && groupBlock;
    m_Held.Arrive(isB, m_stInfo.stVideoPara.nTimeStamp, decodingOrder ? -1 : groupBlock ? m_stInfo.nBCount : 0);
    if (groupBlock)
        m_nGroupB = isB ? m_nGroupB + 1 : 0;
    const int32_t groupB = m_nGroupB - 1;  // this B's place among its group's B pictures
    if (!decodable)
        return QD_ERR_DECODE;
    m_nDecoded = (int32_t)DecodePictures(data, length);
    if (m_nDecoded > 0) {
        VIDEO_PARA para = HeldPara(type);
        if (groupBlock) {
            // The group's absolute time is its first picture's; a block
            // shows `slot` pictures later.
            const int32_t slot = isB ? groupB : m_stInfo.nBCount;
            const QD_SYSTEM_TIME at = m_stInfo.stVideoPara.stAbsTime;
            for (int32_t k = 0; k < slot; ++k)
                AdvanceAbsTime();
            para.stAbsTime = m_stInfo.stVideoPara.stAbsTime;
            m_stInfo.stVideoPara.stAbsTime = at;
        }
        if (shown)
            m_Held.Add(Picture(0), m_nPictureSize, para, m_stInfo.nFramePeriod, m_stInfo.nInterlace);
    }
    if (!shown)
        m_Held.AddPlaceholder(HeldPara(type));
    return QD_OK;
}

// In backward play the source hands over a key frame's group and then the
// next key frame's group; of the latter only the key frame (as a reference)
// and the B pictures shown before it (the leading pictures of an open group,
// coded after it) are wanted. A key frame earlier than the segment's own
// starts the next segment. Pictures shown before the segment's key frame
// belong to the segment before, which decodes them with their references.
int32_t CZQVDecoder::ReverseSegmentRole(bool decodingOrder)
{
    const VIDEO_PARA& v = m_stInfo.stVideoPara;
    const uint32_t t = v.nTimeStamp;
    if (v.nFrameType == FRAME_TYPE_KEY) {
        if (!m_bSegmentKey || (int32_t)(t - m_nSegmentKeyTime) <= 0) {
            m_bSegmentKey = true;
            m_nSegmentKeyTime = t;
            m_nSegmentPart = 0;
            return 0;
        }
        // Only a stream in decoding order has pictures coded after the key
        // frame they are shown before.
        m_nSegmentPart = m_nSegmentPart == 0 && decodingOrder ? 1 : 2;
        m_nNextKeyTime = t;
        return m_nSegmentPart == 1 ? 1 : 2;
    }
    if (m_nSegmentPart == 1) {
        if (v.nFrameType == FRAME_TYPE_B && (int32_t)(t - m_nNextKeyTime) < 0)
            return 0;
        m_nSegmentPart = 2;
    }
    if (m_nSegmentPart == 2)
        return 2;
    return m_bSegmentKey && (int32_t)(t - m_nSegmentKeyTime) < 0 ? 2 : 0;
}

uint32_t CZQVDecoder::InputData(const uint8_t* data, uint32_t length, void* frameInfo)
{
    if (!data || !length || !frameInfo)
        return SendPictures();
    uint32_t r = Prepare(data, length, static_cast<const VIDEO_FRAME_INFO*>(frameInfo));
    if (r != QD_OK)
        return r;
    const uint8_t* payload = data + BLOCK_HEADER_SIZE;
    const uint32_t payloadLen = length - BLOCK_HEADER_SIZE;
    const bool key = m_stInfo.stVideoPara.nFrameType == FRAME_TYPE_KEY;
    if (m_nCodec == CODEC_H264 && key) {
        r = ParseSps(payload, payloadLen);
        if (r != QD_OK)
            return r;
    }
    if (!m_hCodec || m_nRecreate) {
        r = CreateCodec(payload, payloadLen);
        if (r != QD_OK)
            return r;
        m_nRecreate = 0;
    }
    const bool decodable = key || (!m_nNeedKey && m_nDecodeMode != 1);

    const bool held = IsHeld(data, payloadLen);
    const int32_t role =
        m_nLimitKind == 2 ? ReverseSegmentRole((m_stInfo.stVideoPara.nFlags & VIDEO_FLAG_DECODING_ORDER) != 0) : 0;
    if (role == 2 || (role == 1 && !held)) {
        // A stream in decoding order numbers its frames as they come: one
        // dropped here keeps its number's place beside the pictures shown.
        if (held && m_bHeldMode)
            m_Held.AddPlaceholder(HeldPara(m_stInfo.stVideoPara.nFrameType));
        return QD_OK;
    }
    if (m_bHeldMode && !held) {
        // Leaving the queue: what it holds goes first.
        m_Held.ReleaseAll();
        r = SendHeld();
        m_bHeldMode = false;
        if (r != QD_OK)
            return r;
    }
    if (held) {
        r = DecodeHeld(data, length, decodable, role == 0);
        return r != QD_OK ? r : SendHeld();
    }

    if (decodable && m_nDecodeMode != 2) {
        m_nDecoded = (int32_t)DecodePictures(data, length);
    } else if (m_nDecodeMode == 1) {
        m_nDecoded = 0;
    } else {
        return QD_ERR_DECODE;
    }
    m_nPending = m_stInfo.nBCount + 1;
    m_nLaterPicture = 0;
    return SendPictures();
}

uint32_t CZQVDecoder::DecodeFrame(DECODE_INPUT* in, DECODE_OUTPUT* out)
{
    if (!in || !out || !in->pData || !in->nLength || !in->pFrameInfo || !out->pFrameInfo)
        return QD_ERR_PARAM;
    uint32_t r = Prepare(in->pData, in->nLength, static_cast<const VIDEO_FRAME_INFO*>(in->pFrameInfo));
    if (r != QD_OK)
        return r;
    const uint8_t* payload = in->pData + BLOCK_HEADER_SIZE;
    const uint32_t payloadLen = in->nLength - BLOCK_HEADER_SIZE;
    const int32_t type = m_stInfo.stVideoPara.nFrameType;
    const bool key = type == FRAME_TYPE_KEY;
    // The reference count the codec is made for comes from the sequence
    // parameters, also for a decoder that has only ever decoded this way.
    if (m_nCodec == CODEC_H264 && key)
        ParseSps(payload, payloadLen);
    if (!m_hCodec || m_nRecreate) {
        r = CreateCodec(payload, payloadLen);
        if (r != QD_OK)
            return r;
        m_nRecreate = 0;
    }
    const bool decodable = key || (!m_nNeedKey && m_nDecodeMode != 1);
    // Streams in decoding order and the maker's groups sent block by block:
    // the pictures come out in display order, as they become final, and what
    // stays held goes on to the next InputData.
    const bool held = IsHeld(in->pData, payloadLen);
    if (m_bHeldMode && !held) {
        m_Held.Clear();
        m_bHeldMode = false;
    }
    if (held) {
        r = DecodeHeld(in->pData, in->nLength, decodable);
        return r != QD_OK ? r : TakeReady(out);
    }
    if (!decodable || m_nDecodeMode == 2)
        return QD_ERR_DECODE;
    m_nDecoded = (int32_t)DecodePictures(in->pData, in->nLength);
    // A synchronous caller waits for a picture: none is a failure here.
    if (m_nDecoded == 0)
        return QD_ERR_DECODE;
    VIDEO_PARA& para = m_stInfo.stVideoPara;
    if (m_stInfo.nInterlace || m_nCodecInterlace) {
        for (int32_t i = 0; i < m_nDecoded; ++i) {
            uint8_t* shown = nullptr;
            if (Deinterlace(Picture(i), &shown) == QD_OK && shown != Picture(i))
                std::memcpy(Picture(i), shown, m_nPictureSize);
        }
        para.nFlags &= ~VIDEO_FLAG_INTERLACED;
    }
    if (m_nWatermarkOn && m_pWatermark && m_nWatermarkLen) {
        para.pWatermark = m_pWatermark;
        para.nWatermarkLen = m_nWatermarkLen;
        para.nWatermarkFlag = 1;
    } else {
        para.pWatermark = nullptr;
        para.nWatermarkLen = 0;
        para.nWatermarkFlag = 0;
    }
    para.nFrameType = FRAME_TYPE_YV12;
    out->pData = m_pPictures;
    out->nLength = (uint32_t)m_nDecoded * m_nPictureSize;
    std::memcpy(out->pFrameInfo, &para, sizeof(para));
    return QD_OK;
}

uint32_t CZQVDecoder::SetDecodeType(uint32_t flags)
{
    if (!(flags & DECODE_VIDEO)) {
        m_nDecodeMode = 2;
        m_nNeedKey = 1;
    } else {
        if (m_nDecodeMode != 0)
            m_nNeedKey = 1;
        m_nDecodeMode = 0;
        if (flags & DECODE_KEY_ONLY)
            m_nDecodeMode = 1;
    }
    m_nResync = (flags & DECODE_WAIT_KEY) ? 1 : 0;
    m_nWatermarkOn = (flags & DECODE_WATERMARK) ? 1 : 0;
    uint32_t level = ((flags >> 3) & 1) + ((flags >> 4) & 1);
    // Only the earlier H.264-based codec skips B pictures.
    m_nSkipLevel = level;
    if (m_hCodec && m_nCodec == CODEC_ORV264)
        ORV264DEC_SetSkipLevel(m_hCodec, 2 - (int32_t)level);
    return QD_OK;
}

uint32_t CZQVDecoder::RegisterDecodeCB(QD_DECODE_CB cb, void* user)
{
    CAutoLock lock(&m_csLock);
    m_pfnDecode = cb;
    m_pUser = user;
    return QD_OK;
}

uint32_t CZQVDecoder::ResetBuffer()
{
    m_Held.Clear();
    m_bHeldMode = false;
    m_nPending = 0;
    m_nPrevFrameType = -1;
    m_nLimitKind = 0;
    m_bSegmentKey = false;
    m_nSegmentPart = 0;
    return QD_OK;
}

uint32_t CZQVDecoder::Close()
{
    FreeCodec();
    ResetFields();
    return QD_OK;
}

uint32_t CZQVDecoder::SetOutputLimit(uint32_t kind, uint32_t timeStamp, uint32_t offset)
{
    m_bSegmentKey = false;
    m_nSegmentPart = 0;
    m_nLimitOffset = offset;
    if (kind == 2)
        m_nLimitKind = 1;
    else if (kind == 4)
        m_nLimitKind = 2;
    else
        return QD_ERR_NOT_SUPPORTED;
    m_nLimitTime = timeStamp;
    return QD_OK;
}

uint32_t CZQVDecoder::SetPostProcess(uint32_t kind, uint32_t value)
{
    if (m_nCodec != CODEC_H264 && m_nCodec != CODEC_ORV264)
        return QD_ERR_NOT_SUPPORTED;
    if (kind == 0) {
        m_nOption0 = value;
        m_nOption0Set = 1;
        if (m_hCodec && m_nCodec == CODEC_H264)
            m_pH264->SetPostProcess0(m_hCodec, (int)value);
        if (m_hCodec && m_nCodec == CODEC_ORV264)
            ORV264DEC_SetPostProcess0(m_hCodec, (int32_t)value);
        if (value)
            m_stInfo.stVideoPara.nFlags |= VIDEO_FLAG_POSTPROCESS0;
        else
            m_stInfo.stVideoPara.nFlags &= ~VIDEO_FLAG_POSTPROCESS0;
        return QD_OK;
    }
    if (kind == 1) {
        if (m_hCodec && m_nCodec == CODEC_H264)
            m_pH264->SetPostProcess1(m_hCodec, (int)value);
        if (m_hCodec && m_nCodec == CODEC_ORV264)
            ORV264DEC_SetPostProcess1(m_hCodec, (int32_t)value);
        m_nOption1 = value ? 1 : 0;
        return QD_OK;
    }
    return QD_ERR_NOT_SUPPORTED;
}

uint32_t CZQVDecoder::GetPostProcess(uint32_t kind, uint32_t* value)
{
    if (!value)
        return QD_ERR_PARAM;
    if ((m_nCodec != CODEC_H264 && m_nCodec != CODEC_ORV264) || kind > 1)
        return QD_ERR_NOT_SUPPORTED;
    *value = kind == 0 ? (m_stInfo.stVideoPara.nFlags & VIDEO_FLAG_INTERLACED) : m_nOption1;
    return QD_OK;
}
