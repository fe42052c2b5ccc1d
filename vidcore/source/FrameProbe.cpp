#include "source/FrameProbe.h"

#include "codecs/mpeg2/Mpeg2Dec.h"
#include "graph/ErrorCodes.h"
#include "source/ProbeBitReader.h"
#include "splitter/FrameRecords.h"

bool H264HasChromaFields(uint32_t p)
{
    switch (p) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135: case 144:
        return true;
    default:
        return false;
    }
}

void H264SkipScalingList(CProbeBitReader& r, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size && r.Ok(); ++j) {
        if (next != 0)
            next = (last + r.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

int64_t FindStartCode3(const uint8_t* d, uint32_t length, uint32_t from)
{
    for (uint64_t i = from; i + 3 <= length; ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1)
            return (int64_t)i;
    return -1;
}

namespace {
struct SPS_SIZE {
    uint32_t width, height, interlaced;
};

// Steps shared by the probe and the sequence-size helper. strict: 8-bit
// 4:2:0 without scaling matrices, at most 15 cycle entries.
bool ParseSpsSize(const uint8_t* data, uint32_t length, bool strict, SPS_SIZE* out)
{
    CProbeBitReader r(data, length, true);
    uint32_t profile = r.Bits(8);
    r.Skip(16);
    r.Ue();
    if (H264HasChromaFields(profile)) {
        uint32_t chroma = r.Ue();
        if (strict) {
            if (chroma != 1 || r.Bits(4) != 0xC)
                return false;
        } else {
            if (chroma == 3)
                r.Skip(1);
            r.Ue();
            r.Ue();
            r.Skip(1);
            if (r.Bit())
                for (int i = 0; i < 8 && r.Ok(); ++i)
                    if (r.Bit())
                        H264SkipScalingList(r, i < 6 ? 16 : 64);
        }
    }
    r.Ue();
    uint32_t poc = r.Ue();
    if (poc == 0) {
        r.Ue();
    } else if (poc == 1) {
        r.Skip(1);
        r.Se();
        r.Se();
        uint32_t n = r.Ue();
        if (n > (strict ? 15u : 16u))
            return false;
        for (uint32_t i = 0; i < n && r.Ok(); ++i)
            r.Se();
    } else if (poc != 2) {
        return false;
    }
    r.Ue();
    r.Skip(1);
    uint32_t w = (r.Ue() + 1) * 16;
    uint32_t h = (r.Ue() + 1) * 16;
    uint32_t interlaced = 0;
    if (r.Bit() == 0) {
        interlaced = 1;
        h *= 2;
    }
    if (!r.Ok() || w > 0xFFFF || h > 0xFFFF)
        return false;
    *out = {w, h, interlaced};
    return true;
}

uint32_t ProbeH264(const uint8_t* d, uint32_t len, FRAME_PROBE_INFO* info)
{
    // Either form of the Annex B start code may open the frame.
    const uint32_t lead = len >= 5 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1 ? 4
                          : len >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1           ? 3
                                                                                      : 0;
    if (!lead)
        return QD_ERR_PARAM;
    uint32_t pos = lead;
    for (;;) {
        // Each NAL unit runs to the next start code of either length.
        int64_t next = FindStartCode3(d, len, pos + 1);
        uint32_t end = next < 0 ? len : (uint32_t)next;
        uint32_t type = d[pos] & 0x1F;
        if (type == 1 || type == 5) {
            CProbeBitReader r(d + pos + 1, end - pos - 1, true);
            r.Ue();
            uint32_t st = r.Ue();
            if (!r.Ok())
                return QD_ERR_PARAM;
            if (st == 0 || st == 5)
                info->wFrameType = FRAME_TYPE_P;
            else if (st == 1 || st == 6)
                info->wFrameType = FRAME_TYPE_B;
            else if (st == 2 || st == 7)
                info->wFrameType = FRAME_TYPE_KEY;
            else
                return QD_ERR_NOT_SUPPORTED;
            return QD_OK;
        }
        if (type == 7) {
            SPS_SIZE s;
            if (ParseSpsSize(d + pos + 1, end - pos - 1, false, &s)) {
                info->wWidth = (uint16_t)s.width;
                info->wHeight = (uint16_t)s.height;
                info->wInterlaced = (uint16_t)s.interlaced;
            }
        }
        if (next < 0 || (uint32_t)next + 3 >= len)
            return QD_ERR_NOT_SUPPORTED;
        pos = (uint32_t)next + 3;
    }
}

uint32_t ProbeMpeg4(const uint8_t* d, uint32_t len, FRAME_PROBE_INFO* info)
{
    if (len < 4 || d[0] != 0 || d[1] != 0 || d[2] != 1)
        return QD_ERR_PARAM;
    uint32_t pos = 0;
    for (;;) {
        uint8_t code = d[pos + 3];
        if (code == 0x20) {
            MPEG4_VOL_BASICS vol;
            if (!ParseMpeg4VolBasics(d + pos + 4, len - pos - 4, &vol))
                return QD_ERR_PARAM;
            info->wWidth = (uint16_t)vol.width;
            info->wHeight = (uint16_t)vol.height;
            info->wInterlaced = 0;
        } else if (code == 0xB6) {
            if (pos + 4 >= len)
                return QD_ERR_PARAM;
            uint8_t b = d[pos + 4];
            if (b < 0x40)
                info->wFrameType = FRAME_TYPE_KEY;
            else if (b < 0x80)
                info->wFrameType = FRAME_TYPE_P;
            else if (b < 0xC0)
                info->wFrameType = FRAME_TYPE_B;
            else
                return QD_ERR_NOT_SUPPORTED;
            return QD_OK;
        }
        int64_t next = FindStartCode3(d, len, pos + 3);
        if (next < 0 || (uint32_t)next + 3 >= len)
            return QD_ERR_NOT_SUPPORTED;
        pos = (uint32_t)next;
    }
}

uint32_t ProbeMpeg2(const uint8_t* d, uint32_t len, FRAME_PROBE_INFO* info)
{
    if (len > 0x7FFFFFFF)
        return QD_ERR_PARAM;
    int32_t coding = -1;
    if (MPEG2DEC_ParseHeader(d, (int32_t)len, &coding) != MPEG2DEC_OK)
        return QD_ERR_NOT_SUPPORTED;
    switch (coding) {
    case 0: {
        info->wFrameType = FRAME_TYPE_KEY;
        // Without a sequence header in front the size stays as it was.
        int32_t size[2] = {0, 0};
        if (MPEG2DEC_GetSequenceSize(d, (int32_t)len, size) == MPEG2DEC_OK) {
            info->wWidth = (uint16_t)size[0];
            info->wHeight = (uint16_t)size[1];
        }
        return QD_OK;
    }
    case 1: info->wFrameType = FRAME_TYPE_P; return QD_OK;
    case 2: info->wFrameType = FRAME_TYPE_B; return QD_OK;
    default: return QD_ERR_NOT_SUPPORTED;
    }
}
} // namespace

uint32_t ProbeFrameInfo(uint32_t codec, const uint8_t* data, uint32_t length, FRAME_PROBE_INFO* info)
{
    if (!data || length == 0 || !info)
        return QD_ERR_PARAM;
    switch (codec) {
    case 1: {
        if (length < 20)
            return QD_ERR_PARAM;
        uint16_t t = (uint16_t)(data[0] | (data[1] << 8));
        if (t == 0x1003)
            info->wFrameType = FRAME_TYPE_KEY;
        else if (t == 0x1004)
            info->wFrameType = FRAME_TYPE_P;
        else if (t == 0x1005)
            info->wFrameType = FRAME_TYPE_B;
        else
            return QD_ERR_NOT_SUPPORTED;
        return QD_OK;
    }
    case 2: return ProbeMpeg2(data, length, info);
    case 3: return ProbeMpeg4(data, length, info);
    case 4: info->wFrameType = FRAME_TYPE_KEY; return QD_OK;
    case 0x100: return ProbeH264(data, length, info);
    default: return QD_ERR_NOT_SUPPORTED;
    }
}

int ProbeH264NalClass(const uint8_t* d, uint32_t len)
{
    if (!d || len < 5 || d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 1)
        return 0;
    switch (d[4] & 0x1F) {
    case 1: return (d[4] & 0x60) ? 2 : 1;
    case 5: return 3;
    case 7: return 5;
    case 9: return 6;
    default: return 4;
    }
}

int ProbeMpeg4StartCodeClass(const uint8_t* d, uint32_t len)
{
    if (!d || len < 5 || d[0] != 0 || d[1] != 0 || d[2] != 1)
        return 0;
    if (d[3] == 0xB0)
        return 5;
    if (d[3] != 0xB6)
        return 4;
    uint8_t b = d[4];
    return b < 0x40 ? 3 : b < 0x80 ? 2 : b < 0xC0 ? 1 : 4;
}

uint32_t RemoveEmulationBytes(uint8_t* buf, uint32_t len)
{
    if (!buf)
        return 0;
    uint32_t out = 0, zeros = 0, removed = 0;
    for (uint32_t i = 0; i < len; ++i) {
        uint8_t b = buf[i];
        if (zeros >= 2 && b == 3) {
            ++removed;
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        buf[out++] = b;
    }
    return removed;
}

int ProbeH264SequenceSize(const uint8_t* data, uint32_t length, uint32_t* width, uint32_t* height,
                          uint32_t* interlaced)
{
    if (!data || !width || !height || !interlaced)
        return 0;
    SPS_SIZE s;
    if (!ParseSpsSize(data, length, true, &s))
        return 0;
    *width = s.width;
    *height = s.height;
    *interlaced = s.interlaced;
    return 1;
}

bool ParseMpeg4VolBasics(const uint8_t* d, uint32_t len, MPEG4_VOL_BASICS* out)
{
    CProbeBitReader r(d, len);
    r.Skip(9);
    uint32_t verid = 1;
    if (r.Bit()) {
        verid = r.Bits(4);
        r.Skip(3);
    }
    if (r.Bits(4) == 15)
        r.Skip(16);
    if (r.Bit()) {
        r.Skip(3);
        if (r.Bit())
            r.Skip(79);
    }
    uint32_t shape = r.Bits(2);
    if (shape == 3 && verid != 1)
        r.Skip(4);
    r.Skip(1);
    uint32_t res = r.Bits(16);
    r.Skip(1);
    bool fixed = r.Bit() != 0;
    uint32_t increment = 0;
    if (fixed) {
        uint32_t bits = 0;
        for (uint32_t v = res > 0 ? res - 1 : 0; v; v >>= 1)
            ++bits;
        increment = r.Bits(bits < 1 ? 1 : (int)bits);
    }
    uint32_t w = 0, h = 0;
    if (shape == 0) {
        r.Skip(1);
        w = r.Bits(13);
        r.Skip(1);
        h = r.Bits(13);
        r.Skip(1);
    }
    if (!r.Ok() || w < 32 || h < 32)
        return false;
    out->width = w;
    out->height = h;
    out->timeResolution = res;
    out->fixedRate = fixed;
    out->fixedIncrement = fixed ? increment : 0;
    out->interlaced = r.Bit() != 0;
    out->interlaceRead = r.Ok();
    return true;
}
