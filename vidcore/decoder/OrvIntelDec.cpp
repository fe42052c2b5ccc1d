#include "decoder/OrvIntelDec.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "decoder/PrivateDataInfo.h"
#include "graph/IModule.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The renderer's full queue means this output is lost.
uint32_t QueueResult(uint32_t r) { return r == QD_ERR_QUEUE_FULL ? QD_ERR_PRIVATE_FULL : r; }

uint8_t* TextHeader(uint8_t* block) { return block + IVS_AREA_TEXT; }
uint8_t* TextEntry(uint8_t* block, uint32_t i) { return block + IVS_TEXT_ENTRIES_AT + IVS_TEXT_ENTRY_SIZE * i; }

// Two values, the text's length, one value and the text, cut to its room.
void StoreEntry(uint8_t* e, uint32_t a, uint32_t b, uint32_t value, const uint8_t* text, uint32_t length)
{
    const uint32_t kept = length < IVS_TEXT_CHARS ? length : IVS_TEXT_CHARS;
    Put32(e, a);
    Put32(e + 4, b);
    Put32(e + 8, kept);
    Put32(e + 12, value);
    std::memset(e + 16, 0, IVS_TEXT_CHARS);
    if (kept)
        std::memcpy(e + 16, text, kept);
}

} // namespace

COrvIntelDec::COrvIntelDec(IModule* owner, uint32_t index) : m_pOwner(owner), m_nIndex(index)
{
    std::memset(m_Block, 0, sizeof m_Block);
}

COrvIntelDec::~COrvIntelDec() { std::free(m_pRaw); }

uint32_t COrvIntelDec::Flags() const { return Le32(m_Block + IVS_AREA_FLAGS); }

void COrvIntelDec::SetFlags(uint32_t flags) { Put32(m_Block + IVS_AREA_FLAGS, flags); }

uint32_t COrvIntelDec::Send(const uint8_t* data, uint32_t length, uint32_t kind, uint32_t time)
{
    if (!m_pOwner)
        return QD_ERR_NO_OBJECT;
    PRIVATE_DATA_INFO info{0, kind, time};
    return m_pOwner->OutputData(0, data, length, &info);
}

uint32_t COrvIntelDec::InputData(const uint8_t* data, uint32_t length, void* frameInfo)
{
    if (!data || !length || !frameInfo)
        return Resend();
    m_nParseOnly = 0;
    return Parse(data, length, *static_cast<const PRIVATE_PARA*>(frameInfo));
}

uint32_t COrvIntelDec::ParsePrivateData(DECODE_INPUT* in)
{
    if (!in || !in->pData || !in->nLength || !in->pFrameInfo)
        return QD_ERR_PARAM;
    m_nParseOnly = 1;
    return Parse(in->pData, in->nLength, *static_cast<const PRIVATE_PARA*>(in->pFrameInfo));
}

uint32_t COrvIntelDec::GetPrivateData(PRIVATE_OUTPUT* out)
{
    if (!out)
        return QD_ERR_PARAM;
    out->pBlock = m_Block;
    out->nSize = IVS_BLOCK_SIZE;
    m_nParseOnly = 0;
    return QD_OK;
}

uint32_t COrvIntelDec::Close()
{
    m_nCollectTime = m_nGridTime = m_nRawTime = m_nTextTime = kNone;
    m_nLastKind = 0;
    m_nParseOnly = 0;
    return QD_OK;
}

uint32_t COrvIntelDec::Resend()
{
    switch (m_nLastKind) {
    case 3: case 4: case 5: return QueueResult(SendBlock(PRIVATE_OUT_BLOCK, m_nCollectTime));
    case 8: return QueueResult(SendBlock(PRIVATE_OUT_GRID, m_nGridTime));
    case 7: return QueueResult(SendBlock(PRIVATE_OUT_TEXT, m_nTextTime));
    case 2:
        if (!m_pRaw)
            return QD_OK;
        return QueueResult(Send(m_pRaw, m_nRawSize, PRIVATE_OUT_RAW, m_nRawTime));
    default: return QD_OK;
    }
}

uint32_t COrvIntelDec::Parse(const uint8_t* data, uint32_t length, const PRIVATE_PARA& para)
{
    m_nLastKind = para.nKind;
    switch (para.nKind) {
    case 8: return InputGrid(data, length, para.nTimeStamp);
    case 2: return InputRaw(data, length, para.nTimeStamp);
    case 7: return InputText(data, length, para);
    case 3: case 4: case 5: return InputAnalysis(data, length, para);
    default: return QD_ERR_NOT_SUPPORTED;
    }
}

uint32_t COrvIntelDec::InputGrid(const uint8_t* data, uint32_t length, uint32_t time)
{
    if (length <= 3)
        return QD_ERR_PARAM;
    uint32_t result = QD_OK;
    if (m_nGridTime != kNone && m_nGridTime != time) {
        result = QueueResult(SendBlock(PRIVATE_OUT_GRID, m_nGridTime));
        SetFlags(Flags() & ~uint32_t(IVS_HAS_MOTION));
    }
    if (Le32(data) != 16 || length < 16)
        return QD_ERR_PARAM;
    SetFlags(Flags() | IVS_HAS_MOTION);
    m_nGridTime = time;
    uint8_t* header = m_Block + IVS_AREA_MOTION;
    for (uint32_t i = 0; i < 6; ++i)
        Put32(header + 4 * i, Le16(data + 4 + 2 * i));
    uint8_t* rows = m_Block + IVS_MOTION_ROWS_AT;
    std::memset(rows, 0, IVS_MOTION_MAX_ROWS * IVS_MOTION_ROW_BYTES);
    const uint32_t columns = Le16(data + 12), rowCount = Le16(data + 14);
    const uint32_t rowLength = (columns + 31) / 32 * 4;
    if (rowLength > IVS_MOTION_ROW_BYTES || rowCount > IVS_MOTION_MAX_ROWS)
        return QD_ERR_PARAM;
    // A record shorter than its rows gives what it holds.
    uint32_t at = 16;
    for (uint32_t r = 0; r < rowCount && at < length; ++r, at += rowLength) {
        const uint32_t n = length - at < rowLength ? length - at : rowLength;
        std::memcpy(rows + r * IVS_MOTION_ROW_BYTES, data + at, n);
    }
    return result;
}

uint32_t COrvIntelDec::InputRaw(const uint8_t* data, uint32_t length, uint32_t time)
{
    m_nRawTime = time;
    SetFlags(Flags() | IVS_HAS_RAW);
    if (!m_pRaw || length > m_nRawCap) {
        uint8_t* p = static_cast<uint8_t*>(std::realloc(m_pRaw, length));
        if (!p)
            return QD_ERR_NO_MEMORY;
        m_pRaw = p;
        m_nRawCap = length;
    }
    std::memcpy(m_pRaw, data, length);
    m_nRawSize = length;
    const uint32_t r = Send(data, length, PRIVATE_OUT_RAW, time);
    if (!m_nParseOnly)
        SetFlags(Flags() & ~uint32_t(IVS_HAS_RAW));
    return QueueResult(r);
}

uint32_t COrvIntelDec::InputText(const uint8_t* data, uint32_t length, const PRIVATE_PARA& para)
{
    SetFlags(Flags() | IVS_HAS_TEXT);
    const uint32_t sub = static_cast<uint32_t>(para.nSubType);
    uint32_t r;
    if (length >= 4 && std::memcmp(data, "TEXT", 4) == 0)
        r = ParseTextForm(data, length, sub);
    else
        r = ParsePlainForm(data, length, sub);
    if (r != QD_OK)
        return r;
    m_nTextTime = para.nTimeStamp;
    r = SendBlock(PRIVATE_OUT_TEXT, m_nTextTime);
    if (!m_nParseOnly)
        SetFlags(Flags() & ~uint32_t(IVS_HAS_TEXT));
    return QueueResult(r);
}

uint32_t COrvIntelDec::ParseTextForm(const uint8_t* d, uint32_t length, uint32_t subType)
{
    if (subType > 2)
        return QD_ERR_NOT_SUPPORTED;
    if (length < 48)
        return QD_ERR_PARAM;
    const uint32_t count = Le16(d + 12), total = Le32(d + 40);
    if (count > IVS_TEXT_MAX_ENTRIES)
        return QD_ERR_PARAM;
    uint32_t sum = Le32(d);
    for (uint32_t at : {4u, 6u, 8u, 10u, 12u, 28u, 30u})
        sum += Le16(d + at);
    for (uint32_t at : {32u, 36u, 40u})
        sum += Le32(d + at);
    for (uint32_t at = 14; at < 28; ++at)
        sum += d[at];
    if (sum != Le32(d + 44))
        return QD_ERR_PARAM;
    // The entries must lie within the record.
    if (total < 48 || total > length)
        return QD_ERR_PARAM;

    uint8_t* h = TextHeader(m_Block);
    std::memset(h, 0, IVS_SIZE_TEXT);
    const uint32_t values[9] = {IVS_TEXT_MARK, Le16(d + 4),  Le16(d + 8),  Le16(d + 10), count,
                                Le16(d + 28),  Le16(d + 30), Le32(d + 32), Le32(d + 36)};
    for (uint32_t i = 0; i < 9; ++i)
        Put32(h + 4 * i, values[i]);
    uint32_t at = 48, stored = 0;
    while (at < total) {
        if (total - at < 32)
            return QD_ERR_PARAM;
        const uint8_t* e = d + at;
        const uint32_t len = Le16(e + 8);
        if (len < 32 || len > total - at)
            return QD_ERR_PARAM;
        // Entries past the table's room are read past.
        if (stored < IVS_TEXT_MAX_ENTRIES)
            StoreEntry(TextEntry(m_Block, stored++), Le32(e), Le32(e + 4), e[10], e + 32, len - 32);
        at += len;
    }
    return QD_OK;
}

uint32_t COrvIntelDec::ParsePlainForm(const uint8_t* d, uint32_t length, uint32_t subType)
{
    if (subType != 1 && subType != 2)
        return QD_ERR_NOT_SUPPORTED;
    if (length < 32)
        return QD_ERR_PARAM;
    const uint32_t count = Le16(d + 4);
    if (count > IVS_TEXT_MAX_ENTRIES || Le32(d + 28) != length)
        return QD_ERR_PARAM;
    uint8_t* h = TextHeader(m_Block);
    std::memset(h, 0, IVS_SIZE_TEXT);
    const uint32_t values[9] = {IVS_TEXT_PLAIN, 0, Le16(d), Le16(d + 2), count, 0, 0, Le32(d + 20), Le32(d + 24)};
    for (uint32_t i = 0; i < 9; ++i)
        Put32(h + 4 * i, values[i]);
    uint32_t at = 32;
    for (uint32_t i = 0; i < count; ++i) {
        if (length - at < 16)
            return QD_ERR_PARAM;
        const uint8_t* e = d + at;
        const uint32_t len = Le16(e + 8);
        if (len < 16 || len > 144 || len > length - at)
            return QD_ERR_PARAM;
        StoreEntry(TextEntry(m_Block, i), Le32(e), Le32(e + 4), 0, e + 16, len - 16);
        at += len;
    }
    return QD_OK;
}

uint32_t COrvIntelDec::InputAnalysis(const uint8_t* data, uint32_t length, const PRIVATE_PARA& para)
{
    const uint32_t time = para.nTimeStamp;
    if (m_nCollectTime != kNone && m_nCollectTime != time) {
        if (!m_nParseOnly)
            SendBlock(PRIVATE_OUT_BLOCK, m_nCollectTime);
        SetFlags(Flags() & ~uint32_t(IVS_COLLECTED_BITS));
        m_Block[IVS_AREA_STATUS] = 0;
    }
    m_nCollectTime = time;

    typedef uint32_t (*Parser)(uint8_t*, const IVS_INPUT*);
    Parser parse = nullptr;
    size_t area = 0;
    uint32_t bit = 0;
    const uint32_t sub = static_cast<uint32_t>(para.nSubType);
    if (para.nKind == 4) {
        switch (sub) {
        case 1: parse = IVS_ParsePackedTargets; area = IVS_AREA_TARGETS; bit = IVS_HAS_TARGETS; break;
        case 2: parse = IVS_ParsePackedStatus; area = IVS_AREA_STATUS; bit = IVS_HAS_STATUS; break;
        case 3: parse = IVS_ParsePackedItems; area = IVS_AREA_ITEMS; bit = IVS_HAS_ITEMS; break;
        case 5: parse = IVS_ParsePackedPolygons; area = IVS_AREA_POLYGONS; bit = IVS_HAS_POLYGONS; break;
        default: return QD_ERR_NOT_SUPPORTED;
        }
    } else {
        switch (sub) {
        case 1: parse = IVS_ParseTargets; area = IVS_AREA_TARGETS; bit = IVS_HAS_TARGETS; break;
        case 2: parse = IVS_ParseAlert; area = IVS_AREA_ALERT; bit = IVS_HAS_ALERT; break;
        case 3: parse = IVS_ParseRules; area = IVS_AREA_RULES; bit = IVS_HAS_RULES; break;
        case 5: parse = IVS_ParseEvents; area = IVS_AREA_EVENTS; bit = IVS_HAS_EVENTS; break;
        case 0x8000: parse = IVS_ParseRegion; area = IVS_AREA_REGION; bit = IVS_HAS_REGION; break;
        default: return QD_ERR_NOT_SUPPORTED;
        }
    }
    const IVS_INPUT in{data, length};
    if (parse(m_Block + area, &in) != IVS_OK)
        return QD_ERR_PARAM;
    SetFlags(Flags() | bit);
    return QD_OK;
}
