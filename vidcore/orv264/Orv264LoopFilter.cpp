// Loop-filter control: boundary strengths of a macroblock and the
// per-macroblock pass over a field or frame with its threshold tables.
#include <cstdlib>
#include <cstring>

#include "h264/H264Tables.h"
#include "orv264/Orv264Internal.h"
#include "orv264/dsp/OrvDeblockTables.h"
#include "orv264/dsp/OrvDsp.h"

namespace {

// Works out how strongly the edges of each macroblock are smoothed and runs that filter over the
// current field or frame. ORV264_LoopFilter either hands the picture to DeblockPicture or picks
// one set of thresholds from the QP, then walks the macroblocks in raster order, refilling the
// same 32 strength bytes for the Deblock routine. The strengths are derived from the kinds, coded
// bits and vectors that parsing left in the context, so the pass has to follow the macroblock loop
// of the same field.
inline bool IsIntra(uint16_t kind) { return kind == ORV_MB_INTRA4 || kind == ORV_MB_INTRA16; }

inline bool Far(ORV264_MV a, ORV264_MV b, int limitY)
{
    return std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= limitY;
}

// Whether the motion of macroblocks p (neighbour) and q (current) differs.
bool MotionDiffers(const ORV264DEC_CONTEXT* ctx, int p, int q)
{
    // Lines of a field lie twice as far apart as lines of a frame, so a vertical difference of 2
    // in a field covers the same distance as 4 in a frame.
    const bool field90 = ctx->level == 90 && ctx->interlaced;
    const int limitY = field90 ? 2 : 4;
    if (ctx->sliceType != ORV_SLICE_B) {
        // Intra macroblocks do not get here, because the caller gives their edges a strength
        // before asking about motion.
        const ORV264_MV* col = ctx->curSet->colMv;
        return Far(col[p], col[q], limitY);
    }
    if (ctx->level == 90) {
        // A list unused on both sides compares equal: DecodeField clears the vectors and sets the
        // flags to 0xFF before a B field is parsed.
        for (int l = 0; l < 2; ++l)
            if (Far(ctx->listMv[l][p], ctx->listMv[l][q], limitY) || ctx->refFlag[l][p] != ctx->refFlag[l][q])
                return true;
        return false;
    }
    // Level 20: the lists the current macroblock reads, from the fields it reads them in.
    const bool direct = ctx->mbInfo[q].kind == ORV_MB_SKIP_DIRECT;
    // Level-20 direct vectors live in directMv and not in listMv. The neighbour is read from the
    // same array as the current macroblock, so beside a direct macroblock an explicitly coded
    // neighbour counts as having a zero vector.
    const ORV264_MV* const* fields = direct ? ctx->directMv : ctx->listMv;
    int lists = 3;
    if (!direct) {
        const uint8_t f0 = ctx->refFlag[0][q], f1 = ctx->refFlag[1][q];
        // Bit l is set when list l is in use. A macroblock with direction 1 has only refFlag[1] at
        // 0, which gives 2, and then just list 1 is compared.
        lists = (f0 == 0 ? 1 : 0) | (f1 == 0 ? 2 : 0);
    }
    for (int l = 0; l < 2; ++l)
        if ((lists & (1 << l)) && Far(fields[l][p], fields[l][q], 4))
            return true;
    return false;
}

}  // namespace

// Byte 4 * e + k is the strength of row k on vertical edge e, and byte 16 + 4 * e + k that of
// column k on horizontal edge e. Edge 0 is the border with the left or upper neighbour.
void ORV264_BoundaryStrengths(const ORV264DEC_CONTEXT* ctx, int mbX, int mbY, uint8_t bs[32])
{
    const int w = ctx->mbWidth;
    const int q = mbY * w + mbX;
    const ORV264_MB_INFO* info = ctx->mbInfo;
    const bool field90 = ctx->level == 90 && ctx->interlaced;
    const uint16_t bits = info[q].codedBits;
    auto coded = [](uint16_t b, int x, int y) { return (b >> (4 * y + x)) & 1; };
    if (IsIntra(info[q].kind)) {
        std::memset(bs, 3, 32);
        std::memset(bs, 4, 4);
        std::memset(bs + 16, field90 ? 3 : 4, 4);
    } else {
        // Left edge.
        if (mbX > 0) {
            const int p = q - 1;
            if (IsIntra(info[p].kind)) {
                std::memset(bs, 4, 4);
            } else {
                const bool moved = MotionDiffers(ctx, p, q);
                // A coded block on either side outranks motion: the condition covers both coded()
                // tests, so motion decides between 1 and 0 only when neither block has levels.
                for (int k = 0; k < 4; ++k)
                    bs[k] = coded(bits, 0, k) || coded(info[p].codedBits, 3, k) ? 2 : moved ? 1 : 0;
            }
        }
        if (mbY > 0) {
            const int p = q - w;
            if (IsIntra(info[p].kind)) {
                std::memset(bs + 16, field90 ? 3 : 4, 4);
            } else {
                const bool moved = MotionDiffers(ctx, p, q);
                for (int k = 0; k < 4; ++k)
                    bs[16 + k] = coded(bits, k, 0) || coded(info[p].codedBits, k, 3) ? 2 : moved ? 1 : 0;
            }
        }
        // One set of vectors serves the whole macroblock, so motion cannot differ across inner
        // edges and coded levels alone decide.
        for (int e = 1; e < 4; ++e)
            for (int k = 0; k < 4; ++k) {
                bs[4 * e + k] = coded(bits, e, k) || coded(bits, e - 1, k) ? 2 : 0;
                bs[16 + 4 * e + k] = coded(bits, k, e) || coded(bits, k, e - 1) ? 2 : 0;
            }
    }
    // Needed for inter macroblocks too: the branch above leaves these bytes unwritten at the
    // picture border, and the caller's buffer still holds the strengths of the macroblock before.
    if (mbX == 0)
        std::memset(bs, 0, 4);
    if (mbY == 0)
        std::memset(bs + 16, 0, 4);
    // With the 8x8 transform, edges 1 and 3 run through the inside of a transform block, so they
    // are switched off in both directions.
    if (ctx->flags & ORV_FLAG_8X8) {
        std::memset(bs + 4, 0, 4);
        std::memset(bs + 12, 0, 4);
        std::memset(bs + 20, 0, 4);
        std::memset(bs + 28, 0, 4);
    }
}

void ORV264_LoopFilter(ORV264DEC_CONTEXT* ctx)
{
    if (ctx->deblockMode == 0) {
        ORVDSP(DeblockPicture)(ctx);
        return;
    }
    int alpha, beta, alphaC, betaC;
    const uint8_t* tc0;
    const uint8_t* tc0C;
    if (ctx->deblockMode == 1) {
        // The early tables have 40 rows; other QPs use the nearest row.
        const int q = OrvDeblock_Row40(ctx->qp), qc = ORV264_CHROMA_QP40[q];
        alpha = ORV264_ALPHA40[q];
        beta = ORV264_BETA40[q];
        tc0 = ORV264_TC0_40[q];
        alphaC = ORV264_ALPHA40[qc];
        betaC = ORV264_BETA40[qc];
        tc0C = ORV264_TC0_40[qc];
    } else {
        // Level 20 moves its QP up by 12 for this table, so QP 20 looks up row 32. The chroma row
        // follows from the luma row already chosen, not from the raw QP.
        const int q = OrvDeblock_Row52(ctx->qp + (ctx->level == 20 ? 12 : 0)), qc = kH264ChromaQp[q];
        alpha = ORV264_ALPHA52[q];
        beta = ORV264_BETA52[q];
        tc0 = ORV264_TC0_52[q];
        alphaC = ORV264_ALPHA52[qc];
        betaC = ORV264_BETA52[qc];
        tc0C = ORV264_TC0_52[qc];
    }
    const int W = ctx->codedWidth;
    const OrvDeblockFn deblock = ORVDSP(Deblock);
    // Eight words of four strengths, one word per edge: words 0 to 3 for vertical edges, 4 to 7
    // for horizontal ones.
    alignas(16) uint32_t words[8];
    for (int my = 0; my < ctx->mbHeight; ++my)
        for (int mx = 0; mx < ctx->mbWidth; ++mx) {
            ORV264_BoundaryStrengths(ctx, mx, my, reinterpret_cast<uint8_t*>(words));
            uint8_t* y = ctx->curY + size_t(16 * my) * size_t(W) + size_t(16 * mx);
            const size_t c = size_t(8 * my) * size_t(W / 2) + size_t(8 * mx);
            uint8_t* const uv[2] = {ctx->curU + c, ctx->curV + c};
            deblock(y, uv, words, W, alpha, beta, tc0, alphaC, betaC, tc0C);
        }
}
