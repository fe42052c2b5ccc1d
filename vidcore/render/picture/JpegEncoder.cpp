/*
 * Turns a padded 4:2:0 picture into a baseline JPEG in the caller's buffer. Creation places an
 * Encoder in the caller's work memory and fills its Huffman and quantiser tables once; an encode
 * call then writes the header from those tables and codes the picture in 16x16 macroblocks. Blocks
 * are level shifted, transformed, quantised and put in zig-zag order, may take payload bits in
 * their luminance coefficients, and are then entropy coded. BitWriter writes through ByteWriter
 * without checks, so the encode loop tests the room before each block. Encoding stores the picture
 * size in the Encoder, so one encoder serves one call at a time.
 */
#include "render/picture/JpegEncoder.h"

#include "imagehelp/CpuFeatures.h"
#include "render/picture/JpegDsp.h"
#include "render/picture/JpegTables.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kWorkMemorySize = 7064;
constexpr int32_t kMinWorkMemory = 6024;
constexpr int32_t kMinCapacity = 1024;
constexpr int32_t kMacroblockReserve = 512;
// Longest coded block: DC code and bits (22) and 63 AC codes of at most 26 bits,
// each byte possibly stuffed, plus the bits still held by the writer.
constexpr int32_t kBlockReserve = (22 + 63 * 26 + 7) / 8 * 2 + 8;
const char kComment[] = "corvantis";

// bits and values are kept as given because WriteHeader copies them into the file; code and size
// are the same table turned round for lookup by symbol.
struct HuffTable {
    uint8_t bits[16];
    uint8_t values[256];
    int count;
    uint16_t code[256];  // by symbol
    uint8_t size[256];   // 0: symbol not in the table
};

struct Encoder {
    HuffTable huff[4];  // luminance DC, luminance AC, chrominance DC, chrominance AC
    uint16_t quant[2][64];
    uint16_t reciprocal[2][64];
    uint16_t bias[2][64];
    int32_t width;
    int32_t height;
};
// The 16 extra bytes cover the up to 15 that JPGENC_Create skips to reach a 16-byte boundary.
static_assert(sizeof(Encoder) + 16 <= kMinWorkMemory, "encoder must fit the smallest work memory");

// Indexes into Encoder::huff. WriteHeader's kClassId lists its class and table numbers in this
// same order, so the two must change together.
enum { kLumaDc, kLumaAc, kChromaDc, kChromaAc };

// Code assignment of T.81 Annex C: sizes from BITS, codes counting up within each size.
void BuildHuff(HuffTable& t, const uint8_t* bits, const uint8_t* values)
{
    std::memcpy(t.bits, bits, 16);
    t.count = 0;
    for (int i = 0; i < 16; ++i)
        t.count += bits[i];
    std::memcpy(t.values, values, t.count);
    std::memset(t.code, 0, sizeof t.code);
    std::memset(t.size, 0, sizeof t.size);
    // With one 2-bit code and five 3-bit codes, the first symbol gets 00; code then goes to 1 and
    // is doubled to 2, so the next five get 010 to 110.
    uint32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < bits[len - 1]; ++i, ++k) {
            t.code[values[k]] = uint16_t(code++);
            t.size[values[k]] = uint8_t(len);
        }
        code <<= 1;
    }
}

// Percentage applied to the base tables: quality 25 gives 200, 50 gives 100, 90 gives 20. From 100
// up it is 0, which BuildQuant turns into divisors of 1.
int QualityScale(int quality)
{
    if (quality <= 0)
        return 5000;
    if (quality > 100)
        return 0;
    if (quality < 50)
        return 5000 / quality;
    return 200 - 2 * quality;
}

void BuildQuant(Encoder& e, int table, const uint8_t* base, int scale)
{
    for (int i = 0; i < 64; ++i) {
        int q = (base[i] * scale + 50) / 100;
        // Zero cannot be a divisor, and the header stores each entry in one byte, hence 255. A
        // base of 16 at scale 20 gives (320 + 50) / 100 = 3.
        q = q < 1 ? 1 : (q > 255 ? 255 : q);
        e.quant[table][i] = uint16_t(q);
        // The general formula would give 65537 here, too big for 16 bits. The pair 1 and 65535
        // still gives v back, as (v + 1) * 65535 >> 16 is v for v from 0 to 65535.
        if (q == 1) {
            e.bias[table][i] = 1;
            e.reciprocal[table][i] = 65535;
        } else {
            e.bias[table][i] = uint16_t(q / 2);
            // The division is replaced by a multiplication: q = 3 gives 21846, just above 65536 /
            // 3, with a bias of 1 for rounding.
            e.reciprocal[table][i] = uint16_t(65536 / q + 1);
        }
    }
}

class ByteWriter {
public:
    ByteWriter(uint8_t* out, int32_t capacity) : m_out(out), m_capacity(capacity) {}
    bool Put(uint8_t b)
    {
        if (m_pos >= m_capacity)
            return false;
        m_out[m_pos++] = b;
        return true;
    }
    // High byte first, as JPEG markers and lengths need. If only one byte is left, that byte is
    // written before the call fails.
    bool Put16(int v) { return Put(uint8_t(v >> 8)) && Put(uint8_t(v)); }
    bool PutBytes(const void* p, int n)
    {
        // All or nothing: on failure neither the buffer nor the position changes.
        if (n > m_capacity - m_pos)
            return false;
        std::memcpy(m_out + m_pos, p, n);
        m_pos += n;
        return true;
    }
    // Only where the room was checked beforehand.
    void PutUnchecked(uint8_t b) { m_out[m_pos++] = b; }
    int32_t Position() const { return m_pos; }
    int32_t Room() const { return m_capacity - m_pos; }

private:
    uint8_t* m_out;
    int32_t m_capacity;
    int32_t m_pos = 0;
};

// Once a write fails, ok stops all later ones. With 12 values in each DC table and 162 in each AC
// table the header takes 618 bytes, so it fits any capacity that JPGENC_Encode lets through.
bool WriteHeader(const Encoder& e, ByteWriter& w)
{
    bool ok = w.Put16(0xFFD8);
    ok = ok && w.Put16(0xFFFE) && w.Put16(2 + 9) && w.PutBytes(kComment, 9);
    for (int t = 0; t < 2 && ok; ++t) {
        ok = w.Put16(0xFFDB) && w.Put16(67) && w.Put(uint8_t(t));
        // The tables are held in natural order but the file wants them in zig-zag order.
        for (int k = 0; k < 64 && ok; ++k)
            ok = w.Put(uint8_t(e.quant[t][jpeg_tables::kZigZag[k]]));
    }
    // The true size is written, not the one rounded up to 16, so a decoder crops the padding.
    ok = ok && w.Put16(0xFFC0) && w.Put16(17) && w.Put(8) && w.Put16(e.height) && w.Put16(e.width) &&
         w.Put(3);
    // Component 0 is sampled 2x2 and the two chrominance components 1x1, which is 4:2:0 and fixes
    // the order of four luminance blocks, Cb, Cr in each macroblock.
    ok = ok && w.Put(0) && w.Put(0x22) && w.Put(0);
    ok = ok && w.Put(1) && w.Put(0x11) && w.Put(1);
    ok = ok && w.Put(2) && w.Put(0x11) && w.Put(1);
    static const uint8_t kClassId[4] = {0x00, 0x10, 0x01, 0x11};
    for (int t = 0; t < 4 && ok; ++t) {
        const HuffTable& h = e.huff[t];
        ok = w.Put16(0xFFC4) && w.Put16(2 + 1 + 16 + h.count) && w.Put(kClassId[t]) &&
             w.PutBytes(h.bits, 16) && w.PutBytes(h.values, h.count);
    }
    ok = ok && w.Put16(0xFFDA) && w.Put16(12) && w.Put(3);
    ok = ok && w.Put(0) && w.Put(0x00) && w.Put(1) && w.Put(0x11) && w.Put(2) && w.Put(0x11);
    ok = ok && w.Put(0) && w.Put(63) && w.Put(0);
    return ok;
}

// Entropy-coded bits, most significant first, with 0xFF followed by 0x00. The caller
// checks the room before each block, so single bytes are written without checks.
class BitWriter {
public:
    explicit BitWriter(ByteWriter& w) : m_w(w) {}
    void Put(uint32_t bits, int count)
    {
        // The mask matters for negative values, whose upper bits are ones. Bits already written
        // stay in m_acc above m_count and are dropped by the byte cast. Putting 101 and then
        // 1111100 emits 0xBF and keeps two zero bits.
        m_acc = (m_acc << count) | (bits & ((1u << count) - 1));
        m_count += count;
        while (m_count >= 8) {
            const uint8_t b = uint8_t(m_acc >> (m_count - 8));
            m_count -= 8;
            Emit(b);
        }
    }
    void Flush()
    {
        // At most 7 bits are waiting, so 0x7F has enough ones. The padded byte can be 0xFF and
        // take a stuffed zero, so this writes up to two bytes.
        if (m_count > 0)
            Put(0x7F, 8 - m_count);  // pad with 1-bits
    }

private:
    void Emit(uint8_t b)
    {
        m_w.PutUnchecked(b);
        if (b == 0xFF)
            m_w.PutUnchecked(0);
    }
    ByteWriter& m_w;
    uint64_t m_acc = 0;
    int m_count = 0;
};

// Number of magnitude bits: 0 gives 0, 5 and -5 both give 3.
inline int Category(int v)
{
    unsigned a = unsigned(v < 0 ? -v : v);
    int n = 0;
    while (a) {
        ++n;
        a >>= 1;
    }
    return n;
}

// zz is in zig-zag order. predictor is the last DC value of the same component and is updated
// here, so blocks must be coded in file order.
void CodeBlock(const Encoder& e, const int16_t* zz, int& predictor, int dcTable, int acTable,
               BitWriter& bw, jpeg_dsp::NonZeroMaskFn maskFn)
{
    const HuffTable& dc = e.huff[dcTable];
    const HuffTable& ac = e.huff[acTable];
    const int diff = zz[0] - predictor;
    predictor = zz[0];
    int n = Category(diff);
    bw.Put(dc.code[n], dc.size[n]);
    if (n)
        bw.Put(uint32_t(diff < 0 ? diff - 1 : diff), n);

    // Bit k stands for a non-zero zz[k]. Bit 0 is cleared because the DC value is already coded.
    uint64_t mask = maskFn(zz) & ~uint64_t(1);
    int last = 0;
    while (mask) {
        const int k = __builtin_ctzll(mask);
        mask &= mask - 1;
        int run = k - last - 1;
        // A symbol holds a run of at most 15, so longer ones first use up 16 zeros per 0xF0 code.
        // With last 0, k 20 and value -2, the run of 19 gives one 0xF0 and then symbol 0x32.
        while (run >= 16) {
            bw.Put(ac.code[0xF0], ac.size[0xF0]);
            run -= 16;
        }
        const int v = zz[k];
        n = Category(v);
        const int sym = (run << 4) | n;
        bw.Put(ac.code[sym], ac.size[sym]);
        bw.Put(uint32_t(v < 0 ? v - 1 : v), n);
        last = k;
    }
    // The end-of-block code is left out when coefficient 63 was coded, since the block is then
    // full. An all-zero block gets it right after the DC.
    if (last != 63)
        bw.Put(ac.code[0x00], ac.size[0x00]);
}

// Hides four bits in one group of 15 coefficient low bits (Hamming syndrome coding).
void EmbedNibble(int16_t* const* coef, int nibble)
{
    // The syndrome is the XOR of the positions, counted from 1, that hold odd coefficients.
    // Flipping position p changes it by exactly p, so one flip reaches any nibble: odd positions 3
    // and 5 give 6, and for nibble 9 position 6 ^ 9 = 15 is flipped.
    int syndrome = 0;
    for (int pos = 1; pos <= 15; ++pos)
        if (*coef[pos - 1] & 1)
            syndrome ^= pos;
    const int flip = syndrome ^ nibble;
    if (flip == 0)
        return;
    int16_t& c = *coef[flip - 1];
    c = int16_t(c ^ 1);
    // Flipping -1023 gives -1024, which needs eleven bits. -1022 is even too, so the syndrome
    // still holds.
    if (c < -1023)  // keep AC codes within the baseline's ten magnitude bits
        c = -1022;
}

// The low nibble uses luminance blocks 0 and 1, the high one blocks 2 and 3, from the first AC
// positions: eight in the first block of a pair, seven in the second. A reader must gather them in
// this same order.
void EmbedByte(int16_t zz[4][64], uint8_t byte)
{
    int16_t* low[15];
    int16_t* high[15];
    for (int k = 0; k < 8; ++k) {
        low[k] = &zz[0][1 + k];
        high[k] = &zz[2][1 + k];
    }
    for (int k = 0; k < 7; ++k) {
        low[8 + k] = &zz[1][1 + k];
        high[8 + k] = &zz[3][1 + k];
    }
    EmbedNibble(low, byte & 0x0F);
    EmbedNibble(high, byte >> 4);
}

void LoadBlock(const uint8_t* p, int stride, int16_t* out)
{
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            out[8 * r + c] = int16_t(p[r * stride + c] - 128);
}

void TransformBlock(const Encoder& e, int table, const int16_t* samples, int16_t* zz)
{
    int16_t coef[64], quant[64];
    jpeg_dsp::g_routines.forwardDct.load(std::memory_order_relaxed)(samples, coef);
    jpeg_dsp::g_routines.quantise.load(std::memory_order_relaxed)(coef, e.reciprocal[table],
                                                                  e.bias[table], quant);
    for (int k = 0; k < 64; ++k) {
        int v = quant[jpeg_tables::kZigZag[k]];
        // An AC magnitude above 1023 would need a symbol that the AC tables lack, with a code size
        // of 0.
        if (k > 0)
            v = v > 1023 ? 1023 : (v < -1023 ? -1023 : v);
        zz[k] = int16_t(v);
    }
}

}  // namespace

uint32_t JPGENC_GetMemSize(JPGENC_PARAM* param)
{
    if (!param)
        return JPGENC_ERR_NULL;
    param->memorySize = kWorkMemorySize;
    return JPGENC_OK;
}

uint32_t JPGENC_Create(JPGENC_PARAM* param, void** encoder)
{
    if (!param || !encoder || !param->memory || !param->quality)
        return JPGENC_ERR_NULL;
    if (param->memorySize < kMinWorkMemory)
        return JPGENC_ERR_BUFFER;
    // The handle may lie up to 15 bytes into the block, so the caller must free param->memory and
    // not the handle.
    const uintptr_t base = reinterpret_cast<uintptr_t>(param->memory);
    Encoder* e = reinterpret_cast<Encoder*>((base + 15) & ~uintptr_t(15));
    std::memset(e, 0, sizeof *e);

    jpeg_dsp::SelectRoutines(CPU_GetFeatures());

    using namespace jpeg_tables;
    BuildHuff(e->huff[kLumaDc], kLumaDcBits, kLumaDcValues);
    BuildHuff(e->huff[kLumaAc], kLumaAcBits, kLumaAcValues);
    BuildHuff(e->huff[kChromaDc], kChromaDcBits, kChromaDcValues);
    BuildHuff(e->huff[kChromaAc], kChromaAcBits, kChromaAcValues);
    // Quality is read only here; a later change to it has no effect on this encoder.
    const int scale = QualityScale(*param->quality);
    BuildQuant(*e, 0, kLumaQuant, scale);
    BuildQuant(*e, 1, kChromaQuant, scale);
    e->width = param->width;
    e->height = param->height;
    *encoder = e;
    return JPGENC_OK;
}

uint32_t JPGENC_Encode(void* encoder, JPGENC_FRAME* frame)
{
    if (!encoder || !frame || !frame->picture || !frame->planes || !frame->output ||
        !frame->planes->y || !frame->planes->cb || !frame->planes->cr)
        return JPGENC_ERR_NULL;
    Encoder& e = *static_cast<Encoder*>(encoder);
    const JPGENC_PICTURE& pic = *frame->picture;
    if (pic.width <= 0 || pic.height <= 0 || pic.width > 65535 || pic.height > 65535)
        return JPGENC_ERR_SIZE;
    // Set before the buffer checks, so failures from here on leave a size of 0.
    frame->outputSize = 0;
    if (frame->capacity <= kMinCapacity)
        return JPGENC_ERR_BUFFER;

    e.width = pic.width;
    e.height = pic.height;
    // The planes must be padded to these sizes: a 100x50 picture is read as 112x64 with a
    // luminance stride of 112 and a chrominance stride of 56.
    const int w16 = (pic.width + 15) & ~15;
    const int h16 = (pic.height + 15) & ~15;
    const int lumaStride = w16, chromaStride = w16 / 2;

    ByteWriter out(frame->output, frame->capacity);
    if (!WriteHeader(e, out)) {
        std::printf("\nERROR: in JPGENC_write_fileheader !\n");
        // This code is 0 and JPGENC_OK is 1, so callers must compare with JPGENC_OK.
        return JPGENC_ERR_HEADER;
    }

    const jpeg_dsp::NonZeroMaskFn maskFn = jpeg_dsp::g_routines.nonZeroMask.load(std::memory_order_relaxed);
    const jpeg_dsp::PrefetchFn prefetch = jpeg_dsp::g_routines.prefetch.load(std::memory_order_relaxed);
    const uint8_t* payload = pic.payload;
    int payloadLeft = payload ? pic.payloadLength : 0;
    int predictor[3] = {0, 0, 0};
    BitWriter bits(out);
    int16_t samples[64];
    int16_t luma[4][64], cb[64], cr[64];

    for (int my = 0; my < h16; my += 16) {
        for (int mx = 0; mx < w16; mx += 16) {
            const uint8_t* y = frame->planes->y + (long)my * lumaStride + mx;
            prefetch(y);
            for (int b = 0; b < 4; ++b) {
                // Blocks run top left, top right, bottom left, bottom right, the order in which
                // the file needs them.
                LoadBlock(y + (b >> 1) * 8 * lumaStride + (b & 1) * 8, lumaStride, samples);
                TransformBlock(e, 0, samples, luma[b]);
            }
            const long chromaOffset = (long)(my / 2) * chromaStride + mx / 2;
            LoadBlock(frame->planes->cb + chromaOffset, chromaStride, samples);
            TransformBlock(e, 1, samples, cb);
            LoadBlock(frame->planes->cr + chromaOffset, chromaStride, samples);
            TransformBlock(e, 1, samples, cr);
            // Embedding has to come after quantising and before coding, as it can turn a zero
            // coefficient into a non-zero one. Payload bytes beyond the number of macroblocks are
            // dropped without an error.
            if (payloadLeft > 0) {
                EmbedByte(luma, *payload++);
                --payloadLeft;
            }

            const int16_t* blocks[6] = {luma[0], luma[1], luma[2], luma[3], cb, cr};
            for (int b = 0; b < 6; ++b) {
                // Checked per block: one macroblock of noise can code to more than the reserve.
                if (out.Room() < kBlockReserve)
                    return JPGENC_ERR_BUFFER;
                // Blocks 4 and 5 become components 1 and 2: they share the chrominance tables but
                // keep separate predictors.
                const int comp = b < 4 ? 0 : b - 3;
                CodeBlock(e, blocks[b], predictor[comp], comp ? kChromaDc : kLumaDc,
                          comp ? kChromaAc : kLumaAc, bits, maskFn);
            }
            // This also runs after the last macroblock, so a picture succeeds only with 512 bytes
            // still free at that point.
            if (out.Position() > frame->capacity - kMacroblockReserve)
                return JPGENC_ERR_BUFFER;
        }
    }
    // Flush writes up to two bytes unchecked; the end marker after it checks for itself.
    if (out.Room() < 3)
        return JPGENC_ERR_BUFFER;
    bits.Flush();
    if (!out.Put16(0xFFD9))
        return JPGENC_ERR_BUFFER;
    frame->outputSize = out.Position();
    return JPGENC_OK;
}
