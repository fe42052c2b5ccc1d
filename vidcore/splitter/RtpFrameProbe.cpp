#include "splitter/RtpFrameProbe.h"

#include "graph/ErrorCodes.h"

namespace {

class BitReader {
public:
    BitReader(const uint8_t* d, uint32_t n) : m_d(d), m_n(n) {}
    bool Bits(uint32_t count, uint32_t* v)
    {
        uint32_t r = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (m_pos >= (uint64_t)m_n * 8)
                return false;
            r = (r << 1) | ((m_d[m_pos >> 3] >> (7 - (m_pos & 7))) & 1);
            ++m_pos;
        }
        *v = r;
        return true;
    }
    bool Skip(uint32_t count)
    {
        uint32_t v;
        while (count > 16) {
            if (!Bits(16, &v))
                return false;
            count -= 16;
        }
        return Bits(count, &v);
    }
    bool Ue(uint32_t* v)
    {
        uint32_t zeros = 0, b = 0;
        for (;;) {
            if (!Bits(1, &b))
                return false;
            if (b)
                break;
            if (++zeros > 16)
                return false;
        }
        uint32_t rest = 0;
        if (!Bits(zeros, &rest))
            return false;
        *v = (1u << zeros) - 1 + rest;
        return true;
    }
    bool Se(int32_t* v)
    {
        uint32_t u;
        if (!Ue(&u))
            return false;
        *v = (u & 1) ? (int32_t)((u + 1) / 2) : -(int32_t)(u / 2);
        return true;
    }

private:
    const uint8_t* m_d;
    uint32_t m_n;
    uint64_t m_pos = 0;
};

// Emulation-prevention bytes removed, at most `cap` bytes kept.
uint32_t Unescape(const uint8_t* d, uint32_t n, uint8_t* out, uint32_t cap)
{
    uint32_t k = 0, zeros = 0;
    for (uint32_t i = 0; i < n && k < cap; ++i) {
        if (zeros >= 2 && d[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = d[i] == 0 ? zeros + 1 : 0;
        out[k++] = d[i];
    }
    return k;
}

bool ParseSps(const uint8_t* raw, uint32_t n, RTP_FRAME_PROBE* out)
{
    uint8_t buf[512];
    BitReader r(buf, Unescape(raw, n, buf, sizeof(buf)));
    uint32_t profile, v, flag;
    int32_t s;
    if (!r.Bits(8, &profile) || !r.Skip(16) || !r.Ue(&v))
        return false;
    if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
        uint32_t chroma;
        if (!r.Ue(&chroma) || (chroma == 3 && !r.Skip(1)) || !r.Ue(&v) || !r.Ue(&v) || !r.Skip(1) ||
            !r.Bits(1, &flag))
            return false;
        if (flag) {
            for (int i = 0; i < 8; ++i) {
                uint32_t present;
                if (!r.Bits(1, &present))
                    return false;
                if (!present)
                    continue;
                int last = 8, next = 8, size = i < 6 ? 16 : 64;
                for (int j = 0; j < size; ++j) {
                    if (next != 0) {
                        if (!r.Se(&s))
                            return false;
                        next = (last + s + 256) % 256;
                    }
                    last = next == 0 ? last : next;
                }
            }
        }
    }
    uint32_t pocType;
    if (!r.Ue(&v) || !r.Ue(&pocType))
        return false;
    if (pocType == 0) {
        if (!r.Ue(&v))
            return false;
    } else if (pocType == 1) {
        uint32_t cycle;
        if (!r.Skip(1) || !r.Se(&s) || !r.Se(&s) || !r.Ue(&cycle) || cycle > 16)
            return false;
        for (uint32_t i = 0; i < cycle; ++i)
            if (!r.Se(&s))
                return false;
    } else if (pocType != 2) {
        return false;
    }
    uint32_t w, h, frameMbsOnly;
    if (!r.Ue(&v) || !r.Skip(1) || !r.Ue(&w) || !r.Ue(&h) || !r.Bits(1, &frameMbsOnly))
        return false;
    if (w > 1023 || h > 1023)
        return false;
    out->nWidth = (uint16_t)((w + 1) * 16);
    out->nHeight = (uint16_t)((h + 1) * 16 * (frameMbsOnly ? 1 : 2));
    out->nInterlaced = frameMbsOnly ? 0 : 1;
    return true;
}

// Offset of the next 4-byte start code at or after `from`, or n.
uint32_t NextStartCode4(const uint8_t* d, uint32_t n, uint32_t from)
{
    for (uint32_t i = from; i + 4 <= n; ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 1)
            return i;
    return n;
}

uint32_t ProbeH264(const uint8_t* d, uint32_t n, RTP_FRAME_PROBE* out)
{
    if (n < 5 || NextStartCode4(d, n, 0) != 0)
        return QD_ERR_PARAM;
    uint32_t at = 0;
    while (at + 4 < n) {
        uint32_t next = NextStartCode4(d, n, at + 4);
        const uint8_t* nal = d + at + 4;
        uint32_t len = next - at - 4;
        uint32_t type = len ? nal[0] & 0x1F : 0;
        if (type == 1 || type == 5) {
            BitReader r(nal + 1, len - 1);
            uint32_t mb, st;
            if (!r.Ue(&mb) || !r.Ue(&st))
                return QD_ERR_NOT_SUPPORTED;
            if (st == 0 || st == 5)
                out->nFrameType = 0x1003;
            else if (st == 1 || st == 6)
                out->nFrameType = 0x1008;
            else if (st == 2 || st == 7)
                out->nFrameType = 0x1001;
            else
                return QD_ERR_NOT_SUPPORTED;
            return QD_OK;
        }
        if (type == 7 && len > 1) {
            RTP_FRAME_PROBE p = *out;
            if (ParseSps(nal + 1, len - 1, &p))
                *out = p;
        }
        if (next >= n)
            break;
        at = next;
    }
    return QD_ERR_NOT_SUPPORTED;
}

bool ParseVol(const uint8_t* d, uint32_t n, RTP_FRAME_PROBE* out)
{
    BitReader r(d, n);
    uint32_t v, verid = 1, shape, res;
    if (!r.Skip(9) || !r.Bits(1, &v))
        return false;
    if (v && (!r.Bits(4, &verid) || !r.Skip(3)))
        return false;
    if (!r.Bits(4, &v) || (v == 15 && !r.Skip(16)) || !r.Bits(1, &v))
        return false;
    if (v) {
        uint32_t vbv;
        if (!r.Skip(3) || !r.Bits(1, &vbv) || (vbv && !r.Skip(15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1)))
            return false;
    }
    if (!r.Bits(2, &shape) || (shape == 3 && verid != 1 && !r.Skip(4)) || !r.Skip(1) || !r.Bits(16, &res) ||
        !r.Skip(1) || !r.Bits(1, &v))
        return false;
    if (v) {
        uint32_t bits = 0;
        for (uint32_t x = res - 1; x; x >>= 1)
            ++bits;
        if (!r.Skip(bits < 1 ? 1 : bits))
            return false;
    }
    if (shape != 0)
        return false;
    uint32_t w, h;
    if (!r.Skip(1) || !r.Bits(13, &w) || !r.Skip(1) || !r.Bits(13, &h) || !r.Skip(1))
        return false;
    if (w < 32 || h < 32)
        return false;
    out->nWidth = (uint16_t)w;
    out->nHeight = (uint16_t)h;
    out->nInterlaced = 0;
    return true;
}

uint32_t ProbeMpeg4(const uint8_t* d, uint32_t n, RTP_FRAME_PROBE* out)
{
    if (n < 4 || d[0] != 0 || d[1] != 0 || d[2] != 1)
        return QD_ERR_PARAM;
    uint32_t at = 0;
    for (;;) {
        uint32_t code = at + 3 < n ? d[at + 3] : 0x100;
        if (code == 0x20) {
            if (!ParseVol(d + at + 4, n - at - 4, out))
                return QD_ERR_PARAM;
        } else if (code == 0xB6) {
            if (at + 4 >= n)
                return QD_ERR_PARAM;
            uint32_t b = d[at + 4];
            if (b < 0x40)
                out->nFrameType = 0x1001;
            else if (b < 0x80)
                out->nFrameType = 0x1003;
            else if (b < 0xC0)
                out->nFrameType = 0x1008;
            else
                return QD_ERR_NOT_SUPPORTED;
            return QD_OK;
        }
        uint32_t i = at + 3;
        for (; i + 3 < n; ++i)
            if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1)
                break;
        if (i + 3 >= n)
            return QD_ERR_NOT_SUPPORTED;
        at = i;
    }
}

} // namespace

uint32_t RtpProbeFrame(uint32_t codec, const uint8_t* data, uint32_t length, RTP_FRAME_PROBE* out)
{
    if (!data || length == 0 || !out)
        return QD_ERR_PARAM;
    switch (codec) {
    case 0x100: return ProbeH264(data, length, out);
    case 3: return ProbeMpeg4(data, length, out);
    case 4:
        out->nFrameType = 0x1001;
        return QD_OK;
    default: return QD_ERR_NOT_SUPPORTED;
    }
}
