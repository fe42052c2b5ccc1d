// Writes small MPEG-2 streams of field pictures, which neither FFmpeg's nor
// mjpegtools' encoder makes here: random but valid syntax (intra, field,
// 16x8 and dual-prime motion, skipped macroblocks, both field orders) whose
// decode FFmpeg then gives as the reference.
//
// Usage: Mpeg2FieldStreamWriter <output.m2v> <tff|bff|dualprime>
#include "Mpeg2BitWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

using mpeg2test::BitWriter;

namespace {

const int kWidth = 176, kHeight = 128;  // field pictures of 176 x 64
// A field macroblock covers 16 lines of its field, so 32 lines of the frame: 128 / 32 gives 4 rows
// of 11 macroblocks in each field picture.
const int kCols = kWidth / 16, kFieldRows = kHeight / 32;

// These values and those of TOP and BOTTOM go into the picture headers as they are, so they must
// keep the standard's numbering. The MB_ flags stay internal and are turned into codes in
// Macroblock.
enum { I = 1, P = 2, B = 3 };
enum { TOP = 1, BOTTOM = 2 };
enum { MB_INTRA = 1, MB_PATTERN = 2, MB_BACKWARD = 4, MB_FORWARD = 8, MB_QUANT = 16 };

// Indexed by the magnitude of motion_code, 0 to 16. The sign is a separate bit that
// MotionComponent writes.
const char* kMotionCode[17] = {"1", "01", "001", "0001", "0000 11", "0000 101", "0000 100", "0000 011",
                               "0000 0101 1", "0000 0101 0", "0000 0100 1", "0000 0100 01", "0000 0100 00",
                               "0000 0011 11", "0000 0011 10", "0000 0011 01", "0000 0011 00"};
const char* kDcLuma[12] = {"100", "00", "01", "101", "110", "1110", "1111 0", "1111 10", "1111 110",
                           "1111 1110", "1111 1111 0", "1111 1111 1"};
const char* kDcChroma[12] = {"00", "01", "10", "110", "1110", "1111 0", "1111 10", "1111 110", "1111 1110",
                             "1111 1111 0", "1111 1111 10", "1111 1111 11"};
struct Cbp { int value; const char* code; };
// A subset of the coded block patterns. Bit 32 stands for the first luma block and bit 1 for the
// last chroma block; 0 is left out because a macroblock with MB_PATTERN must code at least one
// block.
const Cbp kCbp[] = {{60, "111"}, {4, "1101"}, {8, "1100"}, {16, "1011"}, {32, "1010"}, {12, "1001 1"},
                    {48, "1001 0"}, {1, "0101 1"}, {2, "0100 1"}, {3, "0011 01"}, {63, "0011 00"}};

// Mirrors the predictors a decoder would hold while it reads the stream. Each reset or update here
// has to happen exactly where the decoder does it, or later vectors and DC values decode to
// something other than what was chosen.
struct Writer {
    BitWriter w;
    std::mt19937 rng;
    bool dualPrimeStream;

    // picture state
    int type = I, structure = TOP, dcPrecision = 0, intraVlc = 0;
    // Frame sets both and FieldAvailable reads them. firstFrame stays true through both fields of
    // the first frame.
    bool secondField = false, firstFrame = true;
    // macroblock state
    int pmv[2][2][2] = {};
    // Held as offsets from the decoder's reset value, so 0 means mid-grey at any DC precision.
    int dcPred[3] = {};
    // Flags of the last coded macroblock in the slice; skipped ones leave it alone, since a
    // skipped B macroblock repeats that prediction.
    int prevFlags = 0;

    explicit Writer(unsigned seed, bool dp) : rng(seed), dualPrimeStream(dp) {}

    // Plain modulo on mt19937 gives the same numbers with every standard library, which the
    // standard distributions do not promise. Adding, removing or reordering a call changes all of
    // the stream after it.
    int Rand(int n) { return int(rng() % unsigned(n)); }

    void Sequence()
    {
        w.StartCode(0xB3);
        w.Put(kWidth, 12);
        w.Put(kHeight, 12);
        w.Put(1, 4);       // aspect ratio
        w.Put(3, 4);       // 25 Hz
        w.Put(10000, 18);  // bit rate
        w.Put(1, 1);
        w.Put(112, 10);  // vbv buffer
        w.Put(0, 1);
        w.Put(0, 1);  // default intra matrix
        w.Put(0, 1);  // default non-intra matrix
        w.StartCode(0xB5);
        w.Put(1, 4);
        w.Put(0x48, 8);  // main profile, main level
        w.Put(0, 1);     // interlaced sequence
        w.Put(1, 2);     // 4:2:0
        w.Put(0, 4);
        w.Put(0, 12);
        w.Put(1, 1);
        w.Put(0, 8);
        w.Put(0, 1);
        w.Put(0, 7);
        // quantiser matrix extension: a non-intra matrix
        w.StartCode(0xB5);
        w.Put(3, 4);
        w.Put(0, 1);
        w.Put(1, 1);
        // Values run from 16 to 24 and repeat, so none is zero, which the syntax forbids.
        for (int i = 0; i < 64; ++i)
            w.Put(uint32_t(16 + (i % 9)), 8);
        w.Put(0, 2);
        w.StartCode(0xB8);
        w.Put(0, 13);
        w.Put(1, 1);  // marker
        w.Put(0, 12);
        w.Put(1, 1);  // closed GOP
        w.Put(0, 1);
    }

    void Picture(int pictureType, int pictureStructure, int temporalReference)
    {
        type = pictureType;
        structure = pictureStructure;
        w.StartCode(0x00);
        w.Put(uint32_t(temporalReference), 10);
        w.Put(uint32_t(type), 3);
        w.Put(0xFFFF, 16);
        // The MPEG-1 vector fields must hold 0 and 7 in MPEG-2; the real ranges follow in the
        // picture coding extension.
        if (type != I) {
            w.Put(0, 1);
            w.Put(7, 3);
        }
        if (type == B) {
            w.Put(0, 1);
            w.Put(7, 3);
        }
        w.Put(0, 1);
        dcPrecision = Rand(4);
        intraVlc = Rand(2);
        const int qScaleType = Rand(2);
        w.StartCode(0xB5);
        w.Put(8, 4);
        // f_code 2 allows vectors from -32 to 31 half samples and gives one residual bit, which
        // MotionComponent and PickVector rely on. 15 marks a direction that is not used.
        const int fwd = type == I ? 15 : 2, bwd = type == B ? 2 : 15;
        w.Put(uint32_t(fwd), 4);
        w.Put(uint32_t(fwd), 4);
        w.Put(uint32_t(bwd), 4);
        w.Put(uint32_t(bwd), 4);
        w.Put(uint32_t(dcPrecision), 2);
        w.Put(uint32_t(structure), 2);
        w.Put(0, 1);  // top_field_first
        w.Put(0, 1);  // frame_pred_frame_dct
        w.Put(0, 1);  // concealment
        w.Put(uint32_t(qScaleType), 1);
        w.Put(uint32_t(intraVlc), 1);
        w.Put(uint32_t(Rand(2)), 1);  // alternate scan
        w.Put(0, 5);  // repeat_first_field .. composite_display_flag
        for (int row = 0; row < kFieldRows; ++row)
            Slice(row);
    }

    int Parity() const { return structure == BOTTOM ? 1 : 0; }

    // Whether the field of this parity in the previous frame exists.
    bool FieldAvailable(int select) const
    {
        // B fields come after two complete reference frames, and a later P field finds one field
        // of each parity among the earlier ones.
        if (type != P || !firstFrame)
            return true;
        return secondField && select != Parity();  // only the current frame's first field
    }

    // Checks that a prediction stays inside the reference field, for luma and for 4:2:0 chroma.
    // Vectors are in half samples, and an odd one needs one more column or row. With x = 16 and
    // mvx = -3, luma reads columns 14 to 30; the chroma vector is -3 / 2 = -1, which reads columns
    // 7 to 15.
    bool InBounds(int x, int y, int rows, int mvx, int mvy) const
    {
        const int sx = x + (mvx >> 1), sy = y + (mvy >> 1);
        if (sx < 0 || sy < 0 || sx + 16 + (mvx & 1) > kWidth || sy + rows + (mvy & 1) > kHeight / 2)
            return false;
        const int cx = mvx / 2, cy = mvy / 2;
        const int csx = x / 2 + (cx >> 1), csy = y / 2 + (cy >> 1);
        return csx >= 0 && csy >= 0 && csx + 8 + (cx & 1) <= kWidth / 2 && csy + rows / 2 + (cy & 1) <= kHeight / 4;
    }

    void MotionComponent(int* pred, int target)
    {
        // The difference is wrapped into -32..31, and the decoder wraps the sum back. From 20 to
        // -20, d is -40 and becomes 24, written as code 12, sign 0, residual 1; the decoder gets
        // 20 + 24 = 44, then 44 - 64 = -20.
        int d = target - *pred;
        if (d > 31)
            d -= 64;
        if (d < -32)
            d += 64;
        // A zero difference carries neither sign nor residual.
        if (d == 0) {
            w.Code(kMotionCode[0]);
        } else {
            const int code = (std::abs(d) - 1) / 2 + 1, residual = (std::abs(d) - 1) % 2;
            w.Code(kMotionCode[code]);
            w.Put(d < 0 ? 1 : 0, 1);
            w.Put(uint32_t(residual), 1);
        }
        *pred = target;
    }

    void Dmv(int v) { w.Code(v == 0 ? "0" : (v > 0 ? "10" : "11")); }

    // A target vector for a region, near the predictor when possible.
    bool PickVector(int x, int y, int rows, const int* pred, int* mv)
    {
        // The first ten tries stay within 6 half samples of the predictor, the next ten within 6
        // of zero. After that the zero vector is used, which reads just the region's own position.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int base = attempt < 10;
            mv[0] = (base ? pred[0] : 0) + Rand(13) - 6;
            mv[1] = (base ? pred[1] : 0) + Rand(13) - 6;
            if (mv[0] >= -32 && mv[0] <= 31 && mv[1] >= -32 && mv[1] <= 31 && InBounds(x, y, rows, mv[0], mv[1]))
                return true;
        }
        mv[0] = mv[1] = 0;
        return InBounds(x, y, rows, 0, 0);
    }

    int PickSelect()
    {
        // Draws until an existing field comes up. In the second field of the first frame only the
        // opposite parity passes. The first frame must not open with a P field, as no parity would
        // pass and the loop would not end.
        for (;;) {
            const int s = Rand(2);
            if (FieldAvailable(s))
                return s;
        }
    }

    void IntraBlock(int component)
    {
        int diff = Rand(31) - 15;
        // The limit scales with the precision, so the block mean stays within 50 grey levels of
        // the middle. With a limit of 50, a predictor of 45 and a difference of 10, the sign flips
        // and the result is 35.
        const int limit = 50 << dcPrecision;
        if (std::abs(dcPred[component] + diff) > limit)
            diff = -diff;
        if (std::abs(dcPred[component] + diff) > limit)
            diff = dcPred[component] > 0 ? -15 : 15;
        dcPred[component] += diff;
        int size = 0;
        // Finds the number of bits in the magnitude. A difference of 5 has size 3 and is written
        // as 101; -5 also has size 3 and is written as -5 + 7 = 2, or 010.
        while ((1 << size) <= std::abs(diff))
            ++size;
        w.Code(component == 0 ? kDcLuma[size] : kDcChroma[size]);
        if (size)
            w.Put(uint32_t(diff >= 0 ? diff : diff + (1 << size) - 1), size);
        Coefficients(1, Rand(4));
        // End of block differs between the two intra coefficient tables.
        w.Code(intraVlc ? "0110" : "10");
    }

    void Coefficients(int pos, int count)
    {
        for (int k = 0; k < count; ++k) {
            const int run = Rand(6);
            if (pos + run > 63)
                break;
            pos += run + 1;
            int level = 1 + Rand(6);
            if (Rand(2))
                level = -level;
            // Every coefficient uses the escape code, which is the same in both tables: 6 bits of
            // run, then a 12-bit two's complement level. Level -3 becomes 0xFFD. Zero is not a
            // legal level, hence the magnitude of 1 to 6.
            w.Code("0000 01");
            w.Put(uint32_t(run), 6);
            w.Put(uint32_t(level & 0xFFF), 12);
        }
    }

    void InterBlock()
    {
        // At least one coefficient is needed: at the start of a non-intra block, the bits 10 mean
        // run 0, level 1 and not end of block.
        Coefficients(0, 1 + Rand(3));
        w.Code("10");
    }

    void ResetDc() { dcPred[0] = dcPred[1] = dcPred[2] = 0; }

    // One coded macroblock at column col; returns its type flags.
    void Macroblock(int col, int row)
    {
        const int x = 16 * col, y = 16 * row;
        int flags, motionType = 1;
        const int r = Rand(10);
        if (type == I || r == 0) {
            flags = MB_INTRA | (Rand(4) == 0 ? MB_QUANT : 0);
        } else if (type == P) {
            // A P macroblock without a vector is predicted from the same-parity field at zero
            // motion, so that field must exist.
            const bool sameParity = FieldAvailable(Parity());
            if (r == 1 && sameParity)
                flags = MB_PATTERN;
            else
                flags = MB_FORWARD | (r < 4 ? 0 : MB_PATTERN);
        } else {
            const int dir = 1 + Rand(3);  // forward, backward or both
            flags = (dir & 1 ? MB_FORWARD : 0) | (dir & 2 ? MB_BACKWARD : 0) | (r < 4 ? 0 : MB_PATTERN);
        }

        // motion type and vectors, chosen before writing
        int mv[2][2][2] = {}, sel[2][2] = {}, dmv[2] = {};
        const int m = Rand(dualPrimeStream ? 3 : 2);  // one motion type for both directions
        for (int s = 0; s < 2; ++s) {
            if (!(flags & (s == 0 ? MB_FORWARD : MB_BACKWARD)))
                continue;
            // The values match the 2-bit field_motion_type: 1 field, 2 16x8, 3 dual prime. When
            // dual prime is drawn but does not fit, 1 stays and the field branch below picks a
            // vector.
            motionType = m == 1 ? 2 : 1;
            if (m == 2 && type == P && FieldAvailable(0) && FieldAvailable(1)) {
                // dual prime: same-parity vector plus the derived opposite one
                int v[2];
                if (PickVector(x, y, 16, pmv[0][0], v)) {
                    // Corrects for the vertical offset between lines of opposite parity.
                    const int e = structure == TOP ? -1 : 1;
                    // Halves with ties away from zero: 3 gives 2 and -3 gives -2.
                    auto half = [](int a) { return (a + (a > 0 ? 1 : 0)) >> 1; };
                    dmv[0] = Rand(3) - 1;
                    dmv[1] = Rand(3) - 1;
                    // The derived vector must fit as well. In a top field, v[1] = 5 with dmv[1] =
                    // 1 gives 3 + 1 - 1 = 3.
                    if (InBounds(x, y, 16, half(v[0]) + dmv[0], half(v[1]) + dmv[1] + e)) {
                        motionType = 3;
                        mv[0][0][0] = v[0];
                        mv[0][0][1] = v[1];
                    }
                }
            }
            if (motionType == 1) {
                sel[0][s] = PickSelect();
                if (!PickVector(x, y, 16, pmv[0][s], mv[0][s]))
                    flags = MB_INTRA;
            } else if (motionType == 2) {
                sel[0][s] = PickSelect();
                sel[1][s] = PickSelect();
                if (!PickVector(x, y, 8, pmv[0][s], mv[0][s]) || !PickVector(x, y + 8, 8, pmv[1][s], mv[1][s]))
                    flags = MB_INTRA;
            }
            if (flags == MB_INTRA)
                break;
        }
        if (flags & MB_INTRA)
            flags &= MB_INTRA | MB_QUANT;

        // macroblock_type
        if (type == I) {
            w.Code(flags & MB_QUANT ? "01" : "1");
        } else if (flags & MB_INTRA) {
            w.Code(flags & MB_QUANT ? "0000 01" : "0001 1");
        } else if (type == P) {
            w.Code(flags == (MB_FORWARD | MB_PATTERN) ? "1" : flags == MB_PATTERN ? "01" : "001");
        } else {
            const bool f = flags & MB_FORWARD, b = flags & MB_BACKWARD, c = flags & MB_PATTERN;
            w.Code(f && b ? (c ? "11" : "10") : b ? (c ? "011" : "010") : (c ? "0011" : "0010"));
        }
        // No dct_type bit follows, since only frame pictures carry one.
        if (flags & (MB_FORWARD | MB_BACKWARD))
            w.Put(uint32_t(motionType), 2);
        if (flags & MB_QUANT)
            w.Put(uint32_t(1 + Rand(31)), 5);
        for (int s = 0; s < 2; ++s) {
            if (!(flags & (s == 0 ? MB_FORWARD : MB_BACKWARD)))
                continue;
            if (motionType == 3) {
                MotionComponent(&pmv[0][0][0], mv[0][0][0]);
                Dmv(dmv[0]);
                MotionComponent(&pmv[0][0][1], mv[0][0][1]);
                Dmv(dmv[1]);
                // Both predictors take the single vector, so that a later 16x8 macroblock predicts
                // its lower half from it.
                pmv[1][0][0] = pmv[0][0][0];
                pmv[1][0][1] = pmv[0][0][1];
            } else if (motionType == 1) {
                w.Put(uint32_t(sel[0][s]), 1);
                MotionComponent(&pmv[0][s][0], mv[0][s][0]);
                MotionComponent(&pmv[0][s][1], mv[0][s][1]);
                pmv[1][s][0] = pmv[0][s][0];
                pmv[1][s][1] = pmv[0][s][1];
            } else {
                for (int k = 0; k < 2; ++k) {
                    w.Put(uint32_t(sel[k][s]), 1);
                    MotionComponent(&pmv[k][s][0], mv[k][s][0]);
                    MotionComponent(&pmv[k][s][1], mv[k][s][1]);
                }
            }
        }
        if (flags & MB_INTRA) {
            // Without concealment vectors, an intra macroblock clears all motion predictors.
            std::memset(pmv, 0, sizeof pmv);
            for (int b = 0; b < 6; ++b)
                IntraBlock(b < 4 ? 0 : b - 3);
        } else {
            ResetDc();
            // A P macroblock without a vector also resets the forward predictors.
            if (type == P && !(flags & MB_FORWARD)) {
                pmv[0][0][0] = pmv[0][0][1] = pmv[1][0][0] = pmv[1][0][1] = 0;
            }
            if (flags & MB_PATTERN) {
                const Cbp& c = kCbp[Rand(int(sizeof kCbp / sizeof kCbp[0]))];
                w.Code(c.code);
                for (int b = 0; b < 6; ++b)
                    if (c.value & (32 >> b))
                        InterBlock();
            }
        }
        prevFlags = flags;
    }

    // Whether the macroblock at (col, row) may be skipped.
    bool MaySkip(int col, int row)
    {
        if (type == I || Rand(6) != 0)
            return false;
        // A skipped P macroblock copies the same-parity field at zero motion.
        if (type == P)
            return FieldAvailable(Parity());
        if (prevFlags & MB_INTRA)
            return false;
        // A skipped B macroblock reuses the previous directions and vectors as one 16x16
        // prediction, so they must also fit at this new column.
        for (int s = 0; s < 2; ++s)
            if ((prevFlags & (s == 0 ? MB_FORWARD : MB_BACKWARD)) &&
                !InBounds(16 * col, 16 * row, 16, pmv[0][s][0], pmv[0][s][1]))
                return false;
        return true;
    }

    void Slice(int row)
    {
        w.StartCode(uint8_t(1 + row));
        w.Put(uint32_t(1 + Rand(31)), 5);
        w.Put(0, 1);
        std::memset(pmv, 0, sizeof pmv);
        ResetDc();
        prevFlags = 0;
        int skipped = 0;
        for (int col = 0; col < kCols; ++col) {
            // The first and last macroblocks of a slice must be coded. The run stops at two
            // because only address increments 1 to 3 are written below.
            if (col > 0 && col < kCols - 1 && skipped < 2 && MaySkip(col, row)) {
                ++skipped;
                ResetDc();
                // A decoder clears the forward predictors at a skipped P macroblock but keeps them
                // in B pictures.
                if (type == P)
                    std::memset(pmv[0][0], 0, sizeof pmv[0][0]), std::memset(pmv[1][0], 0, sizeof pmv[1][0]);
                continue;
            }
            w.Code(skipped == 0 ? "1" : skipped == 1 ? "011" : "010");
            skipped = 0;
            Macroblock(col, row);
        }
    }

    void Frame(int firstType, int secondType, bool topFirst, int temporalReference)
    {
        secondField = false;
        Picture(firstType, topFirst ? TOP : BOTTOM, temporalReference);
        secondField = true;
        Picture(secondType, topFirst ? BOTTOM : TOP, temporalReference);
        firstFrame = false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s output.m2v tff|bff|dualprime\n", argv[0]);
        return 2;
    }
    const std::string variant = argv[2];
    Writer wr(variant == "tff" ? 1 : variant == "bff" ? 2 : 3, variant == "dualprime");
    const bool tff = variant != "bff";
    wr.Sequence();
    // Dual prime is only allowed without B pictures between a P picture and its reference, so this
    // stream has none.
    if (variant == "dualprime") {
        wr.Frame(I, P, tff, 0);
        for (int k = 1; k < 5; ++k)
            wr.Frame(P, P, tff, k);
    } else {
        // decoding order I P B P B, shown as I B P B P
        wr.Frame(I, P, tff, 0);
        wr.Frame(P, P, tff, 2);
        wr.Frame(B, B, tff, 1);
        // This frame swaps its field order, so that one stream holds both.
        wr.Frame(P, P, !tff, 4);
        wr.Frame(B, B, tff, 3);
        wr.Frame(I, I, tff, 5);
    }
    wr.w.StartCode(0xB7);
    FILE* f = std::fopen(argv[1], "wb");
    if (!f)
        return 1;
    const size_t n = std::fwrite(wr.w.bytes.data(), 1, wr.w.bytes.size(), f);
    // Buffered data may fail to reach the disk only at fclose, so its result counts too.
    return std::fclose(f) == 0 && n == wr.w.bytes.size() ? 0 : 1;
}
