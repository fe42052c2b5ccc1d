#include "splitter/EsFrameInfo.h"

#include "graph/ErrorCodes.h"
#include "source/FrameProbe.h"
#include "source/ProbeBitReader.h"

namespace {
// The whole sequence parameter set up to the VUI timing. False when the size
// cannot be read; a set that ends inside its VUI keeps the size.
bool ParseSps(const uint8_t* d, uint32_t len, ES_FRAME_INFO* info)
{
    CProbeBitReader r(d, len, true);
    uint32_t profile = r.Bits(8);
    r.Skip(16);
    r.Ue();
    if (H264HasChromaFields(profile)) {
        if (r.Ue() == 3)
            r.Skip(1);
        r.Ue();
        r.Ue();
        r.Skip(1);
        if (r.Bit())
            for (int i = 0; i < 8 && r.Ok(); ++i)
                if (r.Bit())
                    H264SkipScalingList(r, i < 6 ? 16 : 64);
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
        if (n > 16)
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
    uint32_t interlace = 0;
    if (r.Bit() == 0) {
        interlace = 1;
        h *= 2;
        r.Skip(1);
    }
    if (!r.Ok() || w > 0xFFFF || h > 0xFFFF)
        return false;
    info->wWidth = (uint16_t)w;
    info->wHeight = (uint16_t)h;
    info->wInterlace = (uint16_t)interlace;
    r.Skip(1);
    if (r.Bit())
        for (int i = 0; i < 4; ++i)
            r.Ue();
    if (!r.Bit() || !r.Ok())
        return true;
    if (r.Bit() && r.Bits(8) == 255)
        r.Skip(32);
    if (r.Bit())
        r.Skip(1);
    if (r.Bit()) {
        r.Skip(4);
        if (r.Bit())
            r.Skip(24);
    }
    if (r.Bit()) {
        r.Ue();
        r.Ue();
    }
    if (r.Bit()) {
        uint32_t units = r.Bits(32);
        uint32_t scale = r.Bits(32);
        if (r.Ok())
            info->fFrameRate = units == 0 ? 25.0f : (float)((double)scale / (2.0 * units));
    }
    return true;
}

uint32_t ParseH264(const uint8_t* d, uint32_t len, ES_FRAME_INFO* info)
{
    // Annex B start codes of either length: encoders write 00 00 01 before
    // the later units of an access unit, and a frame may begin with one.
    const uint32_t lead = len >= 5 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1 ? 4
                          : len >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1           ? 3
                                                                                      : 0;
    if (!lead)
        return QD_ERR_FILE_END;
    uint32_t pos = lead;
    for (;;) {
        int64_t next = FindStartCode3(d, len, pos + 1);
        uint32_t end = next < 0 ? len : (uint32_t)next;
        uint32_t type = d[pos] & 0x1F;
        if (type == 5) {
            info->wKind = ES_KIND_KEY;
            return QD_OK;
        }
        if (type == 1) {
            CProbeBitReader r(d + pos + 1, end - pos - 1, true);
            r.Ue();
            uint32_t st = r.Ue();
            if (!r.Ok())
                return QD_ERR_NEED_DATA;
            info->wKind = (st == 1 || st == 6) ? ES_KIND_BIDIRECTIONAL : ES_KIND_PREDICTED;
            return QD_OK;
        }
        if (type == 7)
            ParseSps(d + pos + 1, end - pos - 1, info);
        if (next < 0 || (uint32_t)next + 3 >= len)
            return QD_ERR_NEED_DATA;
        pos = (uint32_t)next + 3;
    }
}

bool ParseVol(const uint8_t* d, uint32_t len, ES_FRAME_INFO* info)
{
    MPEG4_VOL_BASICS vol;
    if (!ParseMpeg4VolBasics(d, len, &vol) || !vol.interlaceRead)
        return false;
    uint32_t res = vol.timeResolution;
    uint32_t period = res ? 1000 / res : 40;
    if (vol.fixedRate && res)
        period = (uint32_t)((uint64_t)1000 * vol.fixedIncrement / res);
    info->wWidth = (uint16_t)vol.width;
    info->wHeight = (uint16_t)vol.height;
    info->wInterlace = (uint16_t)vol.interlaced;
    if (period)
        info->fFrameRate = 1000.0f / (float)period;
    return true;
}

// MPEG-2 video: the sequence header gives size and rate, its extension the
// scan, the picture header's coding type the kind.
uint32_t ParseMpeg2(const uint8_t* d, uint32_t len, ES_FRAME_INFO* info)
{
    static const float kRates[16] = {0, 24000.0f / 1001, 24, 25, 30000.0f / 1001, 30, 50, 60000.0f / 1001, 60};
    if (len < 4 || d[0] != 0 || d[1] != 0 || d[2] != 1)
        return QD_ERR_FILE_END;
    uint32_t pos = 0;
    for (;;) {
        const uint8_t code = d[pos + 3];
        if (code == 0xB3 && pos + 8 <= len) {
            const uint32_t w = uint32_t(d[pos + 4]) << 4 | d[pos + 5] >> 4;
            const uint32_t h = uint32_t(d[pos + 5] & 0x0F) << 8 | d[pos + 6];
            if (w && h) {
                info->wWidth = (uint16_t)w;
                info->wHeight = (uint16_t)h;
            }
            if (kRates[d[pos + 7] & 0x0F] > 0)
                info->fFrameRate = kRates[d[pos + 7] & 0x0F];
        } else if (code == 0xB5 && pos + 6 <= len && (d[pos + 4] >> 4) == 1) {
            info->wInterlace = (d[pos + 5] & 0x08) ? 0 : 1;
        } else if (code == 0x00) {
            if (pos + 6 > len)
                return QD_ERR_NEED_DATA;
            switch ((d[pos + 5] >> 3) & 7) {
            case 1: info->wKind = ES_KIND_KEY; return QD_OK;
            case 2: info->wKind = ES_KIND_PREDICTED; return QD_OK;
            case 3: info->wKind = ES_KIND_BIDIRECTIONAL; return QD_OK;
            default: return QD_ERR_NEED_DATA;
            }
        }
        int64_t next = FindStartCode3(d, len, pos + 3);
        if (next < 0 || (uint32_t)next + 3 >= len)
            return QD_ERR_NEED_DATA;
        pos = (uint32_t)next;
    }
}

uint32_t ParseMpeg4(const uint8_t* d, uint32_t len, ES_FRAME_INFO* info)
{
    if (len < 4 || d[0] != 0 || d[1] != 0 || d[2] != 1)
        return QD_ERR_FILE_END;
    uint32_t pos = 0;
    for (;;) {
        uint8_t code = d[pos + 3];
        if (code == 0x20) {
            if (!ParseVol(d + pos + 4, len - pos - 4, info))
                return QD_ERR_FILE_END;
        } else if (code == 0xB6) {
            if (pos + 4 >= len)
                return QD_ERR_NEED_DATA;
            switch (d[pos + 4] >> 6) {
            case 0: info->wKind = ES_KIND_KEY; return QD_OK;
            case 1: info->wKind = ES_KIND_PREDICTED; return QD_OK;
            case 2: info->wKind = ES_KIND_BIDIRECTIONAL; return QD_OK;
            default: return QD_ERR_NEED_DATA;
            }
        }
        int64_t next = FindStartCode3(d, len, pos + 3);
        if (next < 0 || (uint32_t)next + 3 >= len)
            return QD_ERR_NEED_DATA;
        pos = (uint32_t)next;
    }
}
} // namespace

uint32_t ParseEsFrameInfo(uint32_t streamType, const uint8_t* data, uint32_t length, ES_FRAME_INFO* info)
{
    if (!data || length == 0 || !info)
        return QD_ERR_FILE_END;
    switch (streamType) {
    case 0x02: return ParseMpeg2(data, length, info);
    case 0x10: return ParseMpeg4(data, length, info);
    case 0x1B: return ParseH264(data, length, info);
    case 0xB0: {
        if (length < 20)
            return QD_ERR_FILE_END;
        uint16_t t = (uint16_t)(data[0] | (data[1] << 8));
        if (t == 0x1003)
            info->wKind = ES_KIND_KEY;
        else if (t == 0x1004)
            info->wKind = ES_KIND_PREDICTED;
        else if (t == 0x1005)
            info->wKind = ES_KIND_BIDIRECTIONAL;
        else
            return QD_ERR_NEED_DATA;
        return QD_OK;
    }
    case 0xB1: info->wKind = ES_KIND_KEY; return QD_OK;
    default: return QD_ERR_NEED_DATA;
    }
}
