/*
 * Writes fragmented MP4 for a single H.264 video track. InitSegment produces the ftyp and moov
 * boxes that describe the track, with the picture size parsed out of the SPS; Fragment then
 * produces one moof and mdat pair per call, holding one sample. Both append to a growing byte
 * buffer, and nested Box objects fill in their sizes as their scopes end, so the braces in this
 * code shape the output. The only state used from call to call is the fragment sequence number.
 */
#include "writers/Fmp4Writer.h"

#include <cstring>
#include <string>

namespace rmxw {

namespace {

// Only the low 8 bits are kept. The wider writers rely on this to put out big-endian bytes by
// shifting, so U16 of 0x0102 appends 01 02.
void U8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void U16(Bytes& b, uint32_t v)
{
    U8(b, v >> 8);
    U8(b, v);
}
void U32(Bytes& b, uint32_t v)
{
    U16(b, v >> 16);
    U16(b, v);
}
void U64(Bytes& b, uint64_t v)
{
    U32(b, static_cast<uint32_t>(v >> 32));
    U32(b, static_cast<uint32_t>(v));
}
void Zeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }

// A box: its size is written when it closes.
class Box {
public:
    // Remembers the start as an index, not a pointer, because the buffer may reallocate as it
    // grows. The size stays zero until the destructor runs.
    Box(Bytes& b, const char* type) : m_b(b), m_at(b.size())
    {
        U32(b, 0);
        b.insert(b.end(), type, type + 4);
    }
    // A full box: version and flags.
    Box(Bytes& b, const char* type, uint8_t version, uint32_t flags) : Box(b, type) { U32(b, (uint32_t)version << 24 | flags); }
    // Boxes declared later in a scope close first, so inner boxes are finished before the one
    // around them. The buffer must outlive the box, and each box must be closed before the buffer
    // is returned.
    ~Box()
    {
        uint32_t size = static_cast<uint32_t>(m_b.size() - m_at);
        m_b[m_at] = static_cast<uint8_t>(size >> 24);
        m_b[m_at + 1] = static_cast<uint8_t>(size >> 16);
        m_b[m_at + 2] = static_cast<uint8_t>(size >> 8);
        m_b[m_at + 3] = static_cast<uint8_t>(size);
    }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

private:
    Bytes& m_b;
    size_t m_at;
};

void Matrix(Bytes& b)
{
    // The identity matrix: 0x00010000 is 1.0 in 16.16 fixed point, and the last entry is 1.0 in
    // 2.30.
    static const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : m)
        U32(b, v);
}

// Exp-Golomb reading over the RBSP (emulation prevention bytes removed).
class Bits {
public:
    Bits(const uint8_t* d, size_t n)
    {
        int zeros = 0;
        for (size_t i = 0; i < n; ++i) {
            // 00 00 03: the 03 is not part of the payload.
            if (zeros >= 2 && d[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = d[i] == 0 ? zeros + 1 : 0;
            m_rbsp.push_back(d[i]);
        }
    }
    // Reads past the end return zero bits but still advance the position, so a parser can run
    // through and test this once at the end.
    bool Ok() const { return m_pos <= m_rbsp.size() * 8; }
    uint32_t U(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            size_t byte = m_pos >> 3;
            uint32_t bit = byte < m_rbsp.size() ? (m_rbsp[byte] >> (7 - (m_pos & 7))) & 1 : 0;
            ++m_pos;
            v = v << 1 | bit;
        }
        return v;
    }
    uint32_t Ue()
    {
        int zeros = 0;
        // Counts leading zeros and consumes the 1 bit that ends them. For 00101 there are two
        // zeros, then the bits 01, which gives 3 + 1 = 4. The limit of 32 keeps the shift below in
        // range.
        while (U(1) == 0 && zeros < 32 && Ok())
            ++zeros;
        if (zeros >= 32)
            return 0;
        return ((1u << zeros) - 1) + U(zeros);
    }
    int32_t Se()
    {
        uint32_t k = Ue();
        // Odd codes are positive and even ones negative or zero: 1, 2, 3, 4 become 1, -1, 2, -2.
        return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
    }

private:
    Bytes m_rbsp;
    size_t m_pos = 0;
};

void SkipScalingList(Bits& b, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        // Once next reaches 0 the list has no more deltas in the stream, so reading must stop or
        // every later field would be misplaced. A first delta of -8 does this at once: (8 - 8 +
        // 256) % 256 is 0.
        if (next != 0)
            next = (last + b.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

} // namespace

// Expects the NAL without a start code, beginning at its header byte. The fields before the size
// have variable length, so each must be read in order even when its value is not used. The outputs
// are written only on success.
bool H264SpsSize(const uint8_t* sps, size_t length, uint32_t* width, uint32_t* height)
{
    if (!sps || length < 4 || (sps[0] & 0x1F) != 7)
        return false;
    Bits b(sps + 1, length - 1);
    uint32_t profile = b.U(8);
    b.U(16); // constraint flags, level
    b.Ue();  // id
    // Profiles outside the list below do not carry this field and imply 4:2:0.
    uint32_t chroma = 1;
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
        profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134 ||
        profile == 135) {
        chroma = b.Ue();
        if (chroma == 3)
            b.U(1);
        b.Ue();
        b.Ue();
        b.U(1);
        if (b.U(1)) {
            // The first six lists have 16 entries and the rest 64; 4:4:4 has twelve lists instead
            // of eight.
            for (int i = 0; i < (chroma != 3 ? 8 : 12); ++i)
                if (b.U(1))
                    SkipScalingList(b, i < 6 ? 16 : 64);
        }
    }
    b.Ue(); // log2_max_frame_num
    uint32_t pocType = b.Ue();
    if (pocType == 0) {
        b.Ue();
    } else if (pocType == 1) {
        b.U(1);
        b.Se();
        b.Se();
        uint32_t n = b.Ue();
        // The count comes from the stream, so it is bounded before it drives a loop.
        if (n > 255)
            return false;
        for (uint32_t i = 0; i < n; ++i)
            b.Se();
    }
    b.Ue(); // max_num_ref_frames
    b.U(1);
    uint32_t wMbs = b.Ue() + 1;
    uint32_t hMap = b.Ue() + 1;
    uint32_t frameMbsOnly = b.U(1);
    if (!frameMbsOnly)
        b.U(1);
    b.U(1);
    uint32_t cl = 0, cr = 0, ct = 0, cb = 0;
    if (b.U(1)) {
        cl = b.Ue();
        cr = b.Ue();
        ct = b.Ue();
        cb = b.Ue();
    }
    // The limit of 1024 macroblocks a side also keeps the size arithmetic below small.
    if (!b.Ok() || wMbs > 1024 || hMap > 1024)
        return false;
    uint32_t cropX = chroma == 0 ? 1 : (chroma == 3 ? 1 : 2);
    // Crop offsets count chroma units, and rows double when the stream may hold fields. For 1080
    // lines, 68 macroblock rows give 1088, and a bottom crop of 4 in units of 2 removes 8.
    uint32_t cropY = (chroma == 0 ? 1 : (chroma == 1 ? 2 : 1)) * (2 - frameMbsOnly);
    uint32_t w = wMbs * 16, h = hMap * 16 * (2 - frameMbsOnly);
    if ((cl + cr) * cropX >= w || (ct + cb) * cropY >= h)
        return false;
    *width = w - (cl + cr) * cropX;
    *height = h - (ct + cb) * cropY;
    return true;
}

Bytes Fmp4Writer::InitSegment(const Bytes& sps, const Bytes& pps)
{
    uint32_t width = 0, height = 0;
    // If the SPS cannot be parsed, both sizes stay 0 and the segment is still written with them.
    H264SpsSize(sps.data(), sps.size(), &width, &height);
    Bytes b;
    {
        Box ftyp(b, "ftyp");
        b.insert(b.end(), {'i', 's', 'o', '5'});
        U32(b, 0x200);
        for (const char* brand : {"iso5", "iso6", "avc1", "mp41", "dash"})
            b.insert(b.end(), brand, brand + 4);
    }
    WriteMoov(b, sps, pps, width, height);
    return b;
}

void Fmp4Writer::WriteMoov(Bytes& b, const Bytes& sps, const Bytes& pps, uint32_t width, uint32_t height)
{
    Box moov(b, "moov");
    {
        Box mvhd(b, "mvhd", 0, 0);
        U32(b, 0);        // creation
        U32(b, 0);        // modification
        U32(b, TIMESCALE);
        U32(b, 0);        // duration: not known
        U32(b, 0x00010000);
        U16(b, 0x0100);
        Zeros(b, 10);
        Matrix(b);
        Zeros(b, 24);
        // The next free track id, which must be above those in use.
        U32(b, TRACK_ID + 1);
    }
    {
        Box trak(b, "trak");
        {
            Box tkhd(b, "tkhd", 0, 3); // enabled, in the movie
            U32(b, 0);
            U32(b, 0);
            U32(b, TRACK_ID);
            U32(b, 0);
            U32(b, 0); // duration
            Zeros(b, 8);
            U16(b, 0); // layer
            U16(b, 0); // alternate group
            U16(b, 0); // volume
            U16(b, 0);
            Matrix(b);
            // Width and height are 16.16 fixed point here but plain integers in avc1: 160 is
            // written as 0x00A00000.
            U32(b, width << 16);
            U32(b, height << 16);
        }
        Box mdia(b, "mdia");
        {
            Box mdhd(b, "mdhd", 0, 0);
            U32(b, 0);
            U32(b, 0);
            U32(b, TIMESCALE);
            U32(b, 0);
            U16(b, 0x55C4); // "und"
            U16(b, 0);
        }
        {
            Box hdlr(b, "hdlr", 0, 0);
            U32(b, 0);
            b.insert(b.end(), {'v', 'i', 'd', 'e'});
            Zeros(b, 12);
            const char name[] = "VideoHandler";
            // sizeof counts the terminating zero, which the handler name needs.
            b.insert(b.end(), name, name + sizeof name);
        }
        Box minf(b, "minf");
        {
            Box vmhd(b, "vmhd", 0, 1);
            Zeros(b, 8);
        }
        {
            Box dinf(b, "dinf");
            Box dref(b, "dref", 0, 0);
            U32(b, 1);
            Box url(b, "url ", 0, 1); // the data is in this file
        }
        Box stbl(b, "stbl");
        {
            Box stsd(b, "stsd", 0, 0);
            U32(b, 1);
            Box avc1(b, "avc1");
            Zeros(b, 6);
            U16(b, 1); // data reference
            Zeros(b, 16);
            U16(b, width);
            U16(b, height);
            U32(b, 0x00480000);
            U32(b, 0x00480000);
            U32(b, 0);
            U16(b, 1); // frames per sample
            Zeros(b, 32); // compressor name
            U16(b, 0x0018);
            U16(b, 0xFFFF);
            // avcC is declared inside the scopes of avc1 and stsd, so it counts towards the sizes
            // of both. Its length field size of 4 must match the prefixes Fragment writes.
            Box avcC(b, "avcC");
            U8(b, 1);
            // Bytes 1 to 3 of the SPS are the profile, the compatibility flags and the level.
            U8(b, sps.size() > 1 ? sps[1] : 0);
            U8(b, sps.size() > 2 ? sps[2] : 0);
            U8(b, sps.size() > 3 ? sps[3] : 0);
            U8(b, 0xFF); // 4-byte lengths
            U8(b, 0xE1); // one SPS
            U16(b, static_cast<uint32_t>(sps.size()));
            b.insert(b.end(), sps.begin(), sps.end());
            U8(b, 1);
            U16(b, static_cast<uint32_t>(pps.size()));
            b.insert(b.end(), pps.begin(), pps.end());
            uint32_t profile = sps.size() > 1 ? sps[1] : 0;
            if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
                // 4:2:0, 8 bits, no extended parameter sets.
                U8(b, 0xFC | 1);
                U8(b, 0xF8);
                U8(b, 0xF8);
                U8(b, 0);
            }
        }
        // The sample tables must be present but are empty, as the samples are described in the
        // fragments. stsz has one field more than the others, the common sample size.
        for (const char* t : {"stts", "stsc", "stsz", "stco"}) {
            Box empty(b, t, 0, 0);
            if (std::strcmp(t, "stsz") == 0)
                U32(b, 0);
            U32(b, 0);
        }
    }
    {
        // Announces that fragments follow. The zero defaults in trex are harmless because each
        // trun states duration, size and flags itself.
        Box mvex(b, "mvex");
        Box trex(b, "trex", 0, 0);
        U32(b, TRACK_ID);
        U32(b, 1); // sample description
        U32(b, 0);
        U32(b, 0);
        U32(b, 0);
    }
}

Bytes Fmp4Writer::Fragment(const std::vector<const Bytes*>& nals, uint64_t decodeTime, uint32_t duration,
                           uint32_t compositionOffset, bool key)
{
    uint32_t size = 0;
    // The sample size includes the 4-byte length before each NAL: units of 10 and 100 bytes give
    // 118. The mdat loop below must write exactly this much.
    for (const Bytes* n : nals)
        size += 4 + static_cast<uint32_t>(n->size());
    Bytes b;
    size_t dataOffsetAt = 0;
    {
        Box moof(b, "moof");
        {
            Box mfhd(b, "mfhd", 0, 0);
            U32(b, ++m_sequence);
        }
        Box traf(b, "traf");
        {
            Box tfhd(b, "tfhd", 0, 0x020000); // offsets from the moof
            U32(b, TRACK_ID);
        }
        {
            Box tfdt(b, "tfdt", 1, 0);
            U64(b, decodeTime);
        }
        {
            // data offset, duration, size, flags, composition offset
            Box trun(b, "trun", 0, 0x000001 | 0x000100 | 0x000200 | 0x000400 | 0x000800);
            U32(b, 1);
            // The data offset is unknown until the moof is complete, so its place is noted and a
            // zero holds it.
            dataOffsetAt = b.size();
            U32(b, 0);
            U32(b, duration);
            U32(b, size);
            // A key frame is marked as depending on no other sample; the rest are marked as
            // dependent and not sync samples.
            U32(b, key ? 0x02000000 : 0x01010000);
            U32(b, compositionOffset);
        }
    }
    // The offset counts from the start of the moof, which is byte 0 of this buffer, and skips the
    // 8-byte mdat header. With this layout the moof is 104 bytes, so the offset is 112. It must be
    // taken before mdat is appended.
    uint32_t dataOffset = static_cast<uint32_t>(b.size() + 8);
    for (int i = 0; i < 4; ++i)
        b[dataOffsetAt + i] = static_cast<uint8_t>(dataOffset >> (24 - 8 * i));
    {
        Box mdat(b, "mdat");
        for (const Bytes* n : nals) {
            U32(b, static_cast<uint32_t>(n->size()));
            b.insert(b.end(), n->begin(), n->end());
        }
    }
    return b;
}

} // namespace rmxw
