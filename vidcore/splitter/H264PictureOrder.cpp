/*
 * Works out H.264 picture order counts by reading header bits only as far as needed. LearnSps
 * stores the field widths and flags of the latest sequence set that parsed, and Slice needs them
 * to find the count's low bits in a slice header. Slice then extends those bits with a high part
 * carried from picture to picture, so slices must arrive in decoding order, after their sequence
 * set.
 */
#include "splitter/H264PictureOrder.h"

#include <vector>

namespace {

// Exp-Golomb and fixed-width fields over a NAL unit's payload with its
// emulation-prevention bytes removed. Reading past the end sets failed.
class Bits {
public:
    // Starts at index 1 because the NAL header byte is not payload. A 3 after two zeros is
    // dropped, so 00 00 03 01 is read as 00 00 01; left in, it would shift every later field.
    Bits(const uint8_t* nal, size_t length)
    {
        // A header's fields lie within its first bytes.
        size_t n = length < 256 ? length : 256;
        m_rbsp.reserve(n);
        int zeros = 0;
        for (size_t i = 1; i < n; ++i) {
            if (zeros >= 2 && nal[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = nal[i] == 0 ? zeros + 1 : 0;
            m_rbsp.push_back(nal[i]);
        }
    }
    uint32_t U(uint32_t n)
    {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i)
            v = v << 1 | Bit();
        return v;
    }
    // Counts leading zeros, then reads that many bits: 00101 has two, giving 3 + 1 = 4. More than
    // 31 zeros sets failed, which keeps the shift and the result within range.
    uint32_t Ue()
    {
        uint32_t lead = 0;
        while (!failed && Bit() == 0)
            if (++lead > 31)
                failed = true;
        if (failed)
            return 0;
        return (uint32_t)((1ull << lead) - 1 + U(lead));
    }
    // Maps the unsigned codes 1, 2, 3, 4 to 1, -1, 2, -2.
    int32_t Se()
    {
        uint32_t k = Ue();
        return k & 1 ? (int32_t)((k + 1) / 2) : -(int32_t)(k / 2);
    }
    bool failed = false;

private:
    uint32_t Bit()
    {
        if (m_pos >= m_rbsp.size() * 8) {
            failed = true;
            return 0;
        }
        uint32_t b = m_rbsp[m_pos >> 3] >> (7 - (m_pos & 7)) & 1;
        ++m_pos;
        return b;
    }
    std::vector<uint8_t> m_rbsp;
    size_t m_pos = 0;
};

// The list's length in bits is known only by decoding it: once next reaches 0, no further deltas
// are stored and the remaining entries consume nothing.
void SkipScalingList(Bits& b, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size && !b.failed; ++j) {
        if (next != 0)
            next = (last + b.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

} // namespace

// Parses into locals and stores them only at the end, so a set that breaks off early leaves the
// earlier state whole.
void CH264PictureOrder::LearnSps(const uint8_t* nal, size_t length)
{
    Bits b(nal, length);
    uint32_t profile = b.U(8);
    b.U(16); // constraint flags, level
    b.Ue();  // seq_parameter_set_id
    bool separate = false;
    // Only these profiles carry the chroma format, bit depths and scaling lists here; reading them
    // for another profile would misplace all that follows.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
        profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134 ||
        profile == 135) {
        uint32_t chroma = b.Ue();
        if (chroma == 3)
            separate = b.U(1) != 0;
        b.Ue(); // bit depths
        b.Ue();
        b.U(1);
        if (b.U(1)) {
            for (int i = 0; i < (chroma != 3 ? 8 : 12) && !b.failed; ++i)
                if (b.U(1))
                    SkipScalingList(b, i < 6 ? 16 : 64);
        }
    }
    uint32_t log2MaxFrameNum = b.Ue() + 4;
    uint32_t pocType = b.Ue();
    uint32_t log2MaxPocLsb = 4;
    if (pocType == 0) {
        log2MaxPocLsb = b.Ue() + 4;
    } else if (pocType == 1) {
        b.U(1);
        b.Se();
        b.Se();
        uint32_t cycle = b.Ue();
        for (uint32_t i = 0; i < cycle && i < 256 && !b.failed; ++i)
            b.Se();
    }
    b.Ue(); // max_num_ref_frames
    b.U(1);
    b.Ue(); // picture size in macroblocks
    b.Ue();
    bool frameMbsOnly = b.U(1) != 0;
    if (b.failed || pocType > 2 || log2MaxFrameNum > 16 || log2MaxPocLsb > 16)
        return; // keep what the last good one said
    uint32_t unitsInTick = 0, timeScale = 0;
    if (!frameMbsOnly)
        b.U(1); // mb_adaptive_frame_field_flag
    b.U(1);     // direct_8x8_inference_flag
    if (b.U(1)) {
        for (int i = 0; i < 4; ++i)
            b.Ue(); // frame cropping
    }
    if (b.U(1)) { // vui_parameters_present_flag
        // An aspect ratio code of 255 is followed by an explicit 16-bit width and height.
        if (b.U(1) && b.U(8) == 255)
            b.U(32); // the sample aspect ratio
        if (b.U(1))
            b.U(1); // overscan
        if (b.U(1)) {
            b.U(4); // video format, full range
            if (b.U(1))
                b.U(24); // colour description
        }
        if (b.U(1)) {
            b.Ue(); // chroma sample locations
            b.Ue();
        }
        if (b.U(1)) {
            unitsInTick = b.U(32);
            timeScale = b.U(32);
        }
        // Timing is optional, so a truncated tail loses only the tick, not the fields Slice
        // depends on.
        if (b.failed)
            unitsInTick = timeScale = 0;
    }
    // A repeated identical set must keep the running base; only a new count type or width makes
    // the old low bits incomparable.
    if (m_spsKnown && (pocType != m_pocType || log2MaxPocLsb != m_log2MaxPocLsb)) {
        m_prevMsb = 0;
        m_prevLsb = 0;
    }
    m_spsKnown = true;
    m_pocType = pocType;
    m_log2MaxFrameNum = log2MaxFrameNum;
    m_log2MaxPocLsb = log2MaxPocLsb;
    m_frameMbsOnly = frameMbsOnly;
    m_separateColourPlanes = separate;
    m_unitsInTick = unitsInTick;
    m_timeScale = timeScale;
}

bool CH264PictureOrder::Slice(const uint8_t* nal, size_t length, int64_t& poc)
{
    if (!m_spsKnown || m_pocType != 0 || length < 2)
        return false;
    bool idr = (nal[0] & 0x1F) == 5;
    Bits b(nal, length);
    b.Ue(); // first_mb_in_slice
    b.Ue(); // slice_type
    b.Ue(); // pic_parameter_set_id
    // These fields are present only under the stored flags, and skipping them wrongly would shift
    // the count's position.
    if (m_separateColourPlanes)
        b.U(2);
    b.U(m_log2MaxFrameNum);
    if (!m_frameMbsOnly && b.U(1))
        b.U(1); // bottom_field_flag
    if (idr)
        b.Ue(); // idr_pic_id
    uint32_t lsb = b.U(m_log2MaxPocLsb);
    if (b.failed)
        return false;
    // Reset only after the header has been read in full, so a failed slice leaves the base
    // untouched.
    if (idr) {
        m_prevMsb = 0;
        m_prevLsb = 0;
    }
    // The most significant part steps where the least significant wraps.
    const int64_t max = int64_t(1) << m_log2MaxPocLsb;
    // With 4 low bits the range is 16: going from 14 to 2 drops by 12, at least half, so the high
    // part rises by 16 and the count is 18. A later picture with low bits 15 jumps up by 13 and
    // steps back to 15.
    int64_t msb = m_prevMsb;
    if (lsb < m_prevLsb && (int64_t)(m_prevLsb - lsb) >= max / 2)
        msb += max;
    else if (lsb > m_prevLsb && (int64_t)(lsb - m_prevLsb) > max / 2)
        msb -= max;
    poc = msb + lsb;
    // Only reference pictures move the base of the next; nal_ref_idc says so.
    if (nal[0] & 0x60) {
        m_prevMsb = msb;
        m_prevLsb = lsb;
    }
    return true;
}
