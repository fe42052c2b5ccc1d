// Motion information and inter prediction against FFmpeg's decode: streams
// of P and B pictures whose macroblocks carry motion and no residual (every
// partition shape, sub-partitions, skips, spatial and temporal direct,
// I_PCM among them), written here and decoded by FFmpeg. A small test loop
// drives the motion routines and the prediction drivers over the same bits;
// with deblocking off every sample is the prediction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "H264TestUtil.h"
#include "h264/H264Bitstream.h"
#include "h264/H264InterPred.h"
#include "h264/H264Motion.h"
#include "h264/H264PictureBorder.h"
#include "h264/H264SliceHeader.h"
#include "h264/H264Weight.h"

namespace {

constexpr int kMbW = 4, kMbH = 4, kW = 16 * kMbW, kH = 16 * kMbH, kMbs = kMbW * kMbH;

Bytes FfmpegYuv(const Bytes& stream, const std::string& name)
{
    std::string base = "/tmp/h264motion_" + std::to_string(getpid()) + "_" + name;
    {
        std::ofstream f(base + ".264", std::ios::binary);
        f.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    }
    std::string cmd = "ffmpeg -nostdin -v error -threads 1 -i " + base + ".264 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -y " +
                      base + ".yuv";
    Bytes out;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(base + ".yuv", std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::remove((base + ".264").c_str());
    std::remove((base + ".yuv").c_str());
    return out;
}

// Macroblock types of CAVLC P and B slices as type words (mb_type order).
const uint32_t kPTypes[5] = {0x1000, 0x3001, 0x3002, 0x3003, 0x3203};
const uint32_t kBTypes[23] = {0x800,  0x1000, 0x4000, 0x5000, 0x3001, 0x3002, 0xC001, 0xC002,
                              0x9001, 0x9002, 0x6001, 0x6002, 0xB001, 0xB002, 0xE001, 0xE002,
                              0x7001, 0x7002, 0xD001, 0xD002, 0xF001, 0xF002, 0xF003};

struct PictureSpec {
    int type;      // 0 P, 1 B, 2 I
    int refIdc;
    int frameNum, poc;
    int direct;    // direct_spatial_mv_pred_flag
    int active[2];
    std::vector<int> lists[2];  // decoded-picture indices of the list entries
    bool calm = false;          // small vectors: co-located blocks of spatial direct stay still
    // Weighted prediction: 0 none, 1 explicit (P or B), 2 implicit (B); the
    // explicit table is drawn by the writer.
    int weighting = 0;
    int denom[2] = {0, 0};             // luma, chroma
    int weight[2][3][3] = {}, offset[2][3][3] = {};  // list, index, Y Cb Cr
    // Field pictures: 1 top, 2 bottom, 3 frame; the pool picture of its frame
    // (-1: its own index). List entries of field pictures are
    // 4 x pool picture + parity.
    int structure = 3;
    int frame = -1;
};

// The picture parameter set a slice names: 0 no weighting, 1 explicit
// P and B weighting, 2 implicit B weighting.
int PpsOf(const PictureSpec& p) { return p.weighting == 2 ? 2 : p.weighting; }

// One coded picture: its slice bits, and where its slice data starts.
struct Coded {
    Bytes rbsp;
    uint32_t dataBit = 0;
    Bytes nal;
};

// A slice covering part of a picture, with list-0 modification commands
// (modification_of_pic_nums_idc, value). With `l0Map` every list-0 index
// drawn is written as l0Map[index], and no macroblock takes reference 0
// unwritten (no skips, no P_8x8ref0): the slice then predicts from the same
// pictures as one with the initial list whose modification l0Map undoes.
struct SliceCut {
    int firstMb = 0;
    int count = -1;  // up to the end of the picture
    std::vector<std::pair<int, int>> l0Mods;
    std::vector<int> l0Map;
};

// Writes a slice of random macroblocks of the picture's type.
Coded WriteSlice(PictureSpec& p, bool fieldStream, std::mt19937& rng, const SliceCut& cut = SliceCut())
{
    const int picMbs = p.structure == 3 ? kMbs : kMbs / 2;
    const int mbs = cut.count < 0 ? picMbs - cut.firstMb : cut.count;
    const bool mapped = !cut.l0Map.empty();
    H264BitWriter w;
    w.ue(uint64_t(cut.firstMb));
    w.ue(uint64_t(p.type + 5));
    w.ue(uint64_t(PpsOf(p)));
    w.u(4, uint64_t(p.frameNum));
    if (fieldStream) {
        w.u(1, p.structure != 3 ? 1 : 0);
        if (p.structure != 3)
            w.u(1, p.structure == 2 ? 1 : 0);
    }
    if (p.type == 2)
        w.ue(0);  // idr_pic_id
    w.u(6, uint64_t(p.poc));
    if (p.type == 1)
        w.u(1, uint64_t(p.direct));
    if (p.type != 2) {
        w.u(1, 1);  // num_ref_idx_active_override_flag
        w.ue(uint64_t(p.active[0] - 1));
        if (p.type == 1)
            w.ue(uint64_t(p.active[1] - 1));
        w.u(1, cut.l0Mods.empty() ? 0 : 1);
        if (!cut.l0Mods.empty()) {
            for (const auto& m : cut.l0Mods) {
                w.ue(uint64_t(m.first));
                w.ue(uint64_t(m.second));
            }
            w.ue(3);
        }
        if (p.type == 1)
            w.u(1, 0);
    }
    if (p.weighting == 1) {
        // pred_weight_table. Weights within -64..63, and in B pictures
        // denominators up to 6 (an uncoded weight is 1 << denominator), keep
        // the sum of every pair's weights within the standard's bound.
        const unsigned denoms = p.type == 1 ? 7 : 8;
        p.denom[0] = int(rng() % denoms);
        p.denom[1] = int(rng() % denoms);
        w.ue(uint64_t(p.denom[0]));
        w.ue(uint64_t(p.denom[1]));
        for (int l = 0; l < (p.type == 1 ? 2 : 1); ++l)
            for (int i = 0; i < p.active[l]; ++i)
                for (int part = 0; part < 2; ++part) {
                    const bool coded = rng() % 4 != 0;
                    w.u(1, coded ? 1 : 0);
                    for (int c = part; c < (part ? 3 : 1); ++c) {
                        p.weight[l][i][c] = coded ? int(rng() % 128) - 64 : 1 << p.denom[part];
                        p.offset[l][i][c] = coded ? int(rng() % 256) - 128 : 0;
                        if (coded) {
                            w.se(p.weight[l][i][c]);
                            w.se(p.offset[l][i][c]);
                        }
                    }
                }
    }
    if (p.refIdc) {
        w.u(1, 0);
        if (p.type == 2)
            w.u(1, 0);
    }
    w.se(0);  // slice_qp_delta
    w.ue(1);  // no deblocking
    Coded c;
    c.dataBit = uint32_t(w.size());

    auto mvd = [&] {
        int r = int(rng() % 16);
        int range = p.calm ? (r == 0 ? 12 : r < 6 ? 1 : 0) : r == 0 ? 400 : r < 3 ? 64 : r < 8 ? 12 : 1;
        w.se(int(rng() % unsigned(2 * range + 1)) - range);
        w.se(int(rng() % unsigned(2 * range + 1)) - range);
    };
    auto refIdx = [&](int active, int l) {
        if (active == 1)
            return;
        int v = int(rng() % unsigned(active));
        if (mapped && l == 0)
            v = cut.l0Map[size_t(v)];
        if (active == 2)
            w.u(1, uint64_t(1 - v));
        else
            w.ue(uint64_t(v));
    };
    auto pcm = [&] {
        w.ue(uint64_t(p.type == 0 ? 5 + 25 : p.type == 1 ? 23 + 25 : 25));
        while (w.size() % 8)
            w.u(1, 0);
        for (int i = 0; i < 384; ++i)
            w.u(8, rng() & 0xFF);
    };
    if (p.type == 2) {
        for (int m = 0; m < mbs; ++m)
            pcm();
    } else {
        int run = 0;
        for (int m = 0; m < mbs; ++m) {
            const unsigned pick = rng() % 10;
            if (pick < 2 && !mapped) {  // skipped
                ++run;
                continue;
            }
            w.ue(uint64_t(run));
            run = 0;
            if (pick == 2 && rng() % 2 == 0) {
                pcm();
                continue;
            }
            const bool b = p.type == 1;
            // 8x8 macroblocks a quarter of the time: their sub-partitions and direct quarters.
            int mbType = rng() % 4 == 0 ? (b ? 22 : 3) : int(rng() % (b ? 23u : 5u));
            if (mapped && !b && mbType == 4)
                mbType = 3;  // P_8x8 in place of P_8x8ref0
            w.ue(uint64_t(mbType));
            const uint32_t type = b ? kBTypes[mbType] : kPTypes[mbType];
            const int lists = b ? 2 : 1;
            if ((type & 3) == 3) {
                uint32_t sub[4];
                for (uint32_t& s : sub) {
                    // B: often whole quarters, so that direct quarters decide the shape.
                    const int t = int(rng() % (b ? (rng() % 2 ? 4u : 13u) : 4u));
                    w.ue(uint64_t(t));
                    s = H264DEC_SubMbTypeWord(t, b);
                }
                for (int l = 0; l < lists; ++l)
                    for (uint32_t s : sub)
                        if (!(s & kH264SubDirect) && (s & (l ? kH264SubL1 : kH264SubL0)) && !(type & kH264MbRef0))
                            refIdx(p.active[l], l);
                for (int l = 0; l < lists; ++l)
                    for (uint32_t s : sub)
                        if (!(s & kH264SubDirect) && (s & (l ? kH264SubL1 : kH264SubL0))) {
                            const int count = (s & 0xF) == 0 ? 1 : (s & 0xF) == 3 ? 4 : 2;
                            for (int i = 0; i < count; ++i)
                                mvd();
                        }
            } else if (type != 0x800) {
                const int parts = (type & 3) ? 2 : 1;
                for (int l = 0; l < lists; ++l)
                    for (int q = 0; q < parts; ++q)
                        if (type & (0x1000u << (2 * l + q)))
                            refIdx(p.active[l], l);
                for (int l = 0; l < lists; ++l)
                    for (int q = 0; q < parts; ++q)
                        if (type & (0x1000u << (2 * l + q)))
                            mvd();
            }
            w.ue(0);  // coded_block_pattern 0
        }
        if (run)
            w.ue(uint64_t(run));
    }
    w.trailing();
    c.rbsp = w.bytes();
    c.nal = w.nal(p.refIdc, p.type == 2 ? 5 : 1);
    return c;
}

// The test loop over one slice: macroblock by macroblock, neighbours from
// the cache and a record per macroblock, motion, prediction, co-located
// store for reference pictures.
class Loop {
public:
    explicit Loop(TestDecoder& d) : d_(d), ctx_(d.ctx) {}

    void Decode(const PictureSpec& p, const Coded& c, int index, H264DEC_SPS* sps,
                const std::vector<PictureSpec>& specs, bool fieldStream)
    {
        H264DEC_CONTEXT* ctx = ctx_;
        H264DEC_PICTURE* cur = &ctx->pictures[p.frame < 0 ? index : p.frame];
        const bool field = p.structure != 3;
        ctx->curPic = cur;
        ctx->picStructure = uint8_t(p.structure);
        ctx->fieldPic = field ? 1 : 0;
        ctx->curStride = field ? 2 * ctx->lumaPitch : ctx->lumaPitch;
        parity_ = p.structure == 2 ? 1 : 0;
        ctx->curSps = sps;
        ctx->numLists = uint8_t(p.type == 2 ? 0 : p.type == 0 ? 1 : 2);
        ctx->directSpatial = uint8_t(p.direct);
        ctx->curPoc = p.poc;
        for (int l = 0; l < 2; ++l) {
            ctx->numRefIdxActive[l] = p.active[l];
            for (size_t i = 0; i < p.lists[l].size(); ++i) {
                H264DEC_PICTURE& e = ctx->refList[l][i];
                const int entry = p.lists[l][i];
                if (field) {
                    H264DEC_CopyFieldEntry(ctx, &ctx->pictures[entry / 4], entry % 4, &e);
                } else {
                    H264DEC_CopyFrameEntry(&ctx->pictures[entry], &e);
                    e.structure = 3;
                }
                e.longTermMark = 0;
            }
        }
        if (p.type == 1 && !p.direct) {
            // Temporal direct: scale factors and the co-located picture's lists in our list 0.
            // The co-located picture's spec: a frame by its index, a field by its code.
            int col = p.lists[1][0];
            if (field)
                for (size_t j = 0; j < specs.size(); ++j)
                    if (specs[j].frame * 4 + specs[j].structure == col)
                        col = int(j);
            for (int i = 0; i < p.active[0]; ++i)
                ctx->distScale[i] = H264DEC_DistScaleFactor(p.poc, ctx->refList[0][i].poc, ctx->refList[1][0].poc);
            for (int l = 0; l < 2; ++l) {
                const std::vector<int>& colList = specs[size_t(col)].lists[l];
                uint8_t* map = ctx->colocMap[0][l];
                for (size_t j = 0; j < colList.size(); ++j)
                    for (int i = 0; i < p.active[0]; ++i)
                        if (p.lists[0][i] == colList[j]) {
                            map[j] = uint8_t(i);
                            break;
                        }
            }
        }
        ctx->weighted = uint8_t(p.weighting != 0);
        if (p.weighting)
            SetWeights(p);
        H264DEC_InitBitReaderAt(&ctx->bs, c.rbsp.data(), uint32_t(c.rbsp.size()));
        ctx->bs.pos = c.dataBit;

        const int mbs = field ? kMbs / 2 : kMbs;
        std::vector<uint8_t> records(size_t(kMbs) * kH264MbInfoSize, 0);
        auto rec = [&](int x, int y) -> uint8_t* {
            return x < 0 || x >= kMbW || y < 0 ? nullptr : &records[size_t(y * kMbW + x) * kH264MbInfoSize];
        };
        H264DEC_MOTION_CACHE& cache = ctx->motionCache;
        int m = 0;
        while (m < mbs) {
            int run = p.type == 2 ? 0 : H264DEC_ReadUe(&ctx->bs);
            for (; run > 0 && m < mbs; --run, ++m)
                Macroblock(p, cache, m, true, rec);
            if (m < mbs)
                Macroblock(p, cache, m++, false, rec);
        }
        // Order counts the lists of later pictures take, and the borders:
        // field-wise for pictures that fields refer to.
        if (field) {
            cur->fieldPoc[parity_] = p.poc;
            cur->poc = parity_ ? std::min(cur->fieldPoc[0], p.poc) : p.poc;
        } else {
            cur->poc = cur->fieldPoc[0] = cur->fieldPoc[1] = p.poc;
        }
        if (!p.refIdc)
            return;
        const int pitch = ctx->lumaPitch;
        if (!fieldStream) {
            H264DEC_PadReferenceColumns(cur->luma, kW, kH, 0);
            H264DEC_PadReferenceRows(cur->luma, kW, kH, pitch, 0);
            H264DEC_PadReferenceColumnsChroma(cur->chroma, kW, kH / 2, 0);
            H264DEC_PadReferenceRowsChroma(cur->chroma, kW, kH / 2, pitch, 0);
            return;
        }
        for (int f = 0; f < 2; ++f) {
            if (field && f != parity_)
                continue;
            H264DEC_PadReferenceColumns(cur->luma + f * pitch, kW, kH, 1);
            H264DEC_PadReferenceRows(cur->luma + f * pitch, kW, kH / 2, pitch, 1);
            H264DEC_PadReferenceColumnsChroma(cur->chroma + f * pitch, kW, kH / 2, 1);
            H264DEC_PadReferenceRowsChroma(cur->chroma + f * pitch, kW, kH / 4, pitch, 1);
        }
    }

    // The picture as yuv420p.
    Bytes Picture(int index) const
    {
        const H264DEC_CONTEXT* ctx = ctx_;
        uint8_t* plane = ctx->pictures[index].luma;
        const uint8_t* l = H264LumaOrigin(ctx, plane);
        const uint8_t* c = H264ChromaOrigin(ctx, ctx->pictures[index].chroma);
        Bytes out;
        for (int y = 0; y < kH; ++y)
            out.insert(out.end(), l + y * ctx->lumaPitch, l + y * ctx->lumaPitch + kW);
        for (int comp = 0; comp < 2; ++comp)
            for (int y = 0; y < kH / 2; ++y)
                for (int x = 0; x < kW / 2; ++x)
                    out.push_back(c[y * ctx->lumaPitch + 2 * x + comp]);
        return out;
    }

    bool failed = false;

private:
    void SetWeights(const PictureSpec& p)
    {
        H264DEC_CONTEXT* ctx = ctx_;
        const bool implicit = p.weighting == 2;
        ctx->lumaLog2Denom = implicit ? 5 : p.denom[0];
        ctx->chromaLog2Denom = implicit ? 5 : p.denom[1];
        for (int l = 0; l < 2; ++l)
            for (int i = 0; i < p.active[l]; ++i)
                for (int c = 0; c < 3; ++c) {
                    ctx->weight[l][i][c] = implicit ? 32 : p.weight[l][i][c];
                    ctx->offset[l][i][c] = implicit ? 0 : p.offset[l][i][c];
                }
        if (p.type != 1)
            return;
        for (int i = 0; i < p.active[0]; ++i)
            for (int j = 0; j < p.active[1]; ++j)
                for (int c = 0; c < 3; ++c) {
                    int w0 = p.weight[0][i][c], w1 = p.weight[1][j][c];
                    if (implicit)
                        H264DEC_ImplicitPairWeight(p.poc, ctx->refList[0][i].poc, ctx->refList[1][j].poc, false,
                                                   false, &w0, &w1);
                    ctx->pairWeight[i][j][c][0] = int16_t(w0);
                    ctx->pairWeight[i][j][c][1] = int16_t(w1);
                }
    }

    template <typename Rec>
    void Macroblock(const PictureSpec& p, H264DEC_MOTION_CACHE& cache, int m, bool skipped, Rec rec)
    {
        H264DEC_CONTEXT* ctx = ctx_;
        H264DEC_BITSTREAM* bs = &ctx->bs;
        const int x = m % kMbW, y = m / kMbW;
        uint32_t avail = 0;
        if (x > 0)
            avail |= kH264AvailA;
        if (y > 0) {
            avail |= kH264AvailB;
            if (x > 0)
                avail |= kH264AvailD;
            if (x < kMbW - 1)
                avail |= kH264AvailC;
        }
        uint8_t* record = rec(x, y);
        const int lists = p.type == 1 ? 2 : 1;
        uint32_t type;
        if (skipped) {
            type = p.type == 0 ? 0x1400 : 0x800;
        } else {
            const int32_t v = H264DEC_ReadUe(bs);
            const int intraBase = p.type == 0 ? 5 : p.type == 1 ? 23 : 0;
            if (v == intraBase + 25) {
                Pcm(x, y);
                const uint16_t pcm = 0x80;
                std::memcpy(record + kH264MbInfoType, &pcm, 2);
                if (p.refIdc) {
                    const int at = Stored(x, y);
                    H264DEC_StoreColocatedMotion(&cache, 0x80, 0, &ctx->curPic->shapes[at],
                                                 &ctx->curPic->refBytes[4 * at], &ctx->curPic->vectors[32 * at]);
                }
                return;
            }
            type = p.type == 0 ? kPTypes[v] : kBTypes[v];
        }
        H264DEC_LoadMotionNeighbours(&cache, lists, avail, rec(x - 1, y), rec(x, y - 1), rec(x + 1, y - 1),
                                     rec(x - 1, y - 1));
        const int32_t final = H264DEC_MotionInfo(ctx, &cache, type, avail, H264DEC_ColocatedAddress(ctx, x, y), record);
        if (final < 0) {
            failed = true;
            return;
        }
        if (!skipped && H264DEC_ReadUe(bs) != 0)
            failed = true;  // coded_block_pattern
        const uint16_t t16 = uint16_t(final);
        std::memcpy(record + kH264MbInfoType, &t16, 2);
        H264DEC_INTER_MB mb{x, y, cache.RefOrigin(0), cache.MvOrigin(0)};
        const int shape = (final & 4) ? 4 : (final & 3);
        (ctx->weighted ? kH264InterWeighted : kH264InterPlain)[shape](ctx, &mb);
        if (p.refIdc) {
            const int at = Stored(x, y);
            H264DEC_StoreColocatedMotion(&cache, uint32_t(final), 0, &ctx->curPic->shapes[at],
                                         &ctx->curPic->refBytes[4 * at], &ctx->curPic->vectors[32 * at]);
        }
    }

    // Where a macroblock's co-located record goes: field rows interleave.
    int Stored(int x, int y) const
    {
        return ctx_->fieldPic ? 2 * kMbW * y + x + parity_ * kMbW : kMbW * y + x;
    }

    void Pcm(int x, int y)
    {
        H264DEC_CONTEXT* ctx = ctx_;
        H264DEC_AlignToByte(&ctx->bs);
        const int pitch = ctx->curStride, shift = parity_ * ctx->lumaPitch;
        uint8_t* l = H264LumaOrigin(ctx, ctx->curPic->luma) + shift + 16 * y * pitch + 16 * x;
        uint8_t* c = H264ChromaOrigin(ctx, ctx->curPic->chroma) + shift + 8 * y * pitch + 16 * x;
        for (int i = 0; i < 256; ++i)
            l[(i / 16) * pitch + i % 16] = uint8_t(H264DEC_ReadBits(&ctx->bs, 8));
        for (int comp = 0; comp < 2; ++comp)
            for (int i = 0; i < 64; ++i)
                c[(i / 8) * pitch + 2 * (i % 8) + comp] = uint8_t(H264DEC_ReadBits(&ctx->bs, 8));
    }

    TestDecoder& d_;
    H264DEC_CONTEXT* ctx_;
    int parity_ = 0;  // 1 while decoding a bottom field
};

// The stream through the whole decoder, an access unit per frame or field
// pair, against FFmpeg's frames. Field pairs come out stacked (the top
// field above the bottom field) and are interleaved again here.
// `shown` gives FFmpeg's (display) position of each decoded frame when it
// differs from the decoding order.
// With `damage`, every access unit after the first is decoded with flipped
// bits first (each call must end with a defined result); the intact stream
// then decodes exactly from its IDR picture on the same instance.
void DecodeWhole(const Bytes& paramSets, const std::vector<PictureSpec>& specs, const std::vector<Coded>& coded,
                 const Bytes& ff, int refs, const std::string& what, const std::vector<int>& shown = {},
                 bool damage = false)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(kW, kH, refs));
    std::vector<Bytes> units;
    Bytes au = paramSets;
    for (size_t i = 0; i < specs.size(); ++i) {
        au.insert(au.end(), coded[i].nal.begin(), coded[i].nal.end());
        if (specs[i].structure == 1)
            continue;  // the bottom field follows in the same access unit
        units.push_back(au);
        au.clear();
    }
    uint32_t seed = 99;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; damage && round < 6; ++round)
        for (size_t u = 0; u < units.size(); ++u) {
            Bytes bad = units[u];
            for (int k = 0; u > 0 && k < 1 + int(next() % 3); ++k) {
                const size_t at = 8 + next() % (bad.size() - 8);
                bad[at] = uint8_t(bad[at] ^ (1u << (next() % 8)));
            }
            const uint32_t r = d.Decode(bad);
            EXPECT_TRUE(r == H264DEC_OK || r == H264DEC_NO_OUTPUT || r == H264DEC_ERR_BROKEN) << what << " " << r;
        }
    const size_t size = size_t(kW) * kH * 3 / 2;
    for (size_t frame = 0; frame < units.size(); ++frame) {
        ASSERT_EQ(d.Decode(units[frame]), uint32_t(H264DEC_OK)) << what << " frame " << frame;
        ASSERT_EQ(d.io.outWidth, kW);
        ASSERT_EQ(d.io.outHeight, kH);
        Bytes ours(size);
        const bool stacked = d.info.fieldCoded != 0;
        auto copyPlane = [&](const uint8_t* src, uint8_t* dst, int w, int h) {
            for (int y = 0; y < h; ++y) {
                const int from = stacked ? (y & 1) * (h / 2) + y / 2 : y;
                std::memcpy(dst + size_t(y) * size_t(w), src + size_t(from) * size_t(w), size_t(w));
            }
        };
        copyPlane(d.io.y, ours.data(), kW, kH);
        copyPlane(d.io.cb, ours.data() + kW * kH, kW / 2, kH / 2);
        copyPlane(d.io.cr, ours.data() + kW * kH * 5 / 4, kW / 2, kH / 2);
        const size_t at0 = frame < shown.size() ? size_t(shown[frame]) : frame;
        ASSERT_LE((at0 + 1) * size, ff.size());
        const Bytes want(ff.begin() + long(at0 * size), ff.begin() + long((at0 + 1) * size));
        size_t at = 0;
        while (at < size && ours[at] == want[at])
            ++at;
        EXPECT_EQ(at, size) << what << " frame " << frame << " first difference at byte " << at;
    }
    EXPECT_EQ(units.size() * size, ff.size()) << what;
}

void RunStream(int direct8x8, unsigned seed, bool weighted)
{
    SpsSpec spsSpec;
    spsSpec.widthMbsMinus1 = kMbW - 1;
    spsSpec.heightMapUnitsMinus1 = kMbH - 1;
    spsSpec.maxRefs = 3;
    spsSpec.direct8x8 = direct8x8;
    PpsSpec pps, explicitPps, implicitPps;
    explicitPps.id = 1;
    explicitPps.weightedPred = 1;
    explicitPps.weightedBipred = 1;
    implicitPps.id = 2;
    implicitPps.weightedBipred = 2;
    // Decoding order is display order: each B picture follows its
    // references, its list 1 is list 0 with the first two entries switched.
    std::vector<PictureSpec> specs = {
        {2, 3, 0, 0, 0, {0, 0}, {{}, {}}},
        {0, 2, 1, 2, 0, {1, 0}, {{0}, {}}},
        {0, 2, 2, 4, 0, {1, 0}, {{1}, {}}, true},
        {1, 0, 3, 6, 0, {3, 2}, {{2, 1, 0}, {1, 2}}},        // temporal direct, co-located picture 1
        {0, 2, 3, 8, 0, {2, 0}, {{2, 1}, {}}, true},
        {1, 0, 4, 10, 1, {3, 2}, {{4, 2, 1}, {2, 4}}},       // spatial direct, co-located picture 2
        {1, 0, 4, 12, 0, {3, 3}, {{4, 2, 1}, {2, 4, 1}}},    // temporal direct, co-located picture 2
        {0, 2, 4, 14, 0, {3, 0}, {{4, 2, 1}, {}}},
        {1, 0, 5, 16, 1, {2, 2}, {{7, 4}, {4, 7}}},          // spatial direct, co-located picture 4
    };
    if (weighted) {
        // Explicit P pictures, explicit and implicit B pictures.
        const int modes[] = {0, 1, 0, 2, 1, 1, 2, 0, 2};
        for (size_t i = 0; i < specs.size(); ++i)
            specs[i].weighting = modes[i];
    }
    std::mt19937 rng(seed);
    std::vector<Coded> coded;
    const Bytes paramSets = Concat({SpsNal(spsSpec), PpsNal(pps), PpsNal(explicitPps), PpsNal(implicitPps)});
    Bytes stream = paramSets;
    for (PictureSpec& p : specs) {
        coded.push_back(WriteSlice(p, false, rng));
        stream.insert(stream.end(), coded.back().nal.begin(), coded.back().nal.end());
    }
    const Bytes ff = FfmpegYuv(stream, std::to_string(direct8x8) + "_" + std::to_string(seed) + "_" + std::to_string(weighted));
    const size_t size = size_t(kW) * kH * 3 / 2;
    ASSERT_EQ(ff.size(), specs.size() * size);
    DecodeWhole(paramSets, specs, coded, ff, spsSpec.maxRefs, "seed " + std::to_string(seed));

    TestDecoder d;
    ASSERT_TRUE(d.Make(kW, kH, 16));  // a pool picture for every picture of the stream
    H264DEC_SPS sps{};
    sps.direct_8x8_inference_flag = uint8_t(direct8x8);
    Loop loop(d);
    for (size_t i = 0; i < specs.size(); ++i) {
        loop.Decode(specs[i], coded[i], int(i), &sps, specs, false);
        ASSERT_FALSE(loop.failed) << "picture " << i;
        const Bytes ours = loop.Picture(int(i));
        const Bytes want(ff.begin() + long(i * size), ff.begin() + long((i + 1) * size));
        if (ours != want) {
            size_t at = 0;
            while (ours[at] == want[at])
                ++at;
            const char* plane = at < size_t(kW * kH) ? "Y" : at < size_t(kW * kH * 5 / 4) ? "Cb" : "Cr";
            const size_t off = at < size_t(kW * kH) ? at : (at - kW * kH) % size_t(kW * kH / 4);
            const int pw = at < size_t(kW * kH) ? kW : kW / 2;
            ADD_FAILURE() << "picture " << i << " (type " << specs[i].type << ") " << plane << " sample ("
                          << off % size_t(pw) << ", " << off / size_t(pw) << "): " << int(ours[at]) << " want "
                          << int(want[at]);
            return;
        }
    }
}

}  // namespace

TEST(H264MotionStream, PAndBPicturesMatchFfmpeg)
{
    for (unsigned seed : {1u, 2u, 3u, 4u})
        RunStream(1, seed, false);
}

TEST(H264MotionStream, DirectWithoutEightByEightInferenceMatchesFfmpeg)
{
    for (unsigned seed : {5u, 6u, 7u, 8u, 9u, 10u})
        RunStream(0, seed, false);
}

TEST(H264MotionStream, WeightedPredictionMatchesFfmpeg)
{
    for (unsigned seed : {11u, 12u, 13u, 14u})
        RunStream(1, seed, true);
}

TEST(H264MotionStream, TemporalDirectTakesEachColocatedSlicesOwnLists)
{
    // The co-located P picture comes in two slices: the upper one reorders
    // list 0 (the I picture first), the lower one keeps the initial list.
    // Its twin stream writes the upper slice with the initial list and the
    // indices swapped back: the same pictures, the same samples. A B picture
    // in temporal direct over either must come out the same; FFmpeg's decode
    // of the twin, whose slices agree on their lists, is the oracle (FFmpeg
    // maps the co-located indices of every slice through one slice's lists).
    SpsSpec spsSpec;
    spsSpec.widthMbsMinus1 = kMbW - 1;
    spsSpec.heightMapUnitsMinus1 = kMbH - 1;
    spsSpec.maxRefs = 3;
    PpsSpec pps;
    const Bytes paramSets = Concat({SpsNal(spsSpec), PpsNal(pps)});
    for (unsigned seed : {41u, 42u, 43u}) {
        std::vector<PictureSpec> specs = {
            {2, 3, 0, 0, 0, {0, 0}, {{}, {}}},
            {0, 2, 1, 4, 0, {1, 0}, {{}, {}}},
            {0, 2, 2, 8, 0, {2, 0}, {{}, {}}},
            {1, 0, 3, 6, 0, {3, 2}, {{}, {}}},  // lists (P1, I0, P2) and (P2, P1): co-located P2
        };
        Bytes streams[2];
        std::vector<Coded> coded[2];
        for (int twin = 0; twin < 2; ++twin) {
            std::mt19937 rng(seed);
            for (size_t i = 0; i < specs.size(); ++i) {
                if (i != 2) {
                    coded[twin].push_back(WriteSlice(specs[i], false, rng));
                    continue;
                }
                SliceCut upper, lower;
                upper.count = lower.firstMb = kMbs / 2;
                if (twin == 0) {
                    upper.l0Mods = {{0, 1}};  // picture number 2 - 2: the I picture
                    upper.l0Map = {1, 0};
                } else {
                    upper.l0Map = {0, 1};
                }
                std::mt19937 upperRng(seed * 7), lowerRng(seed * 11);
                Coded a = WriteSlice(specs[i], false, upperRng, upper);
                const Coded b = WriteSlice(specs[i], false, lowerRng, lower);
                a.nal.insert(a.nal.end(), b.nal.begin(), b.nal.end());
                coded[twin].push_back(a);
            }
            streams[twin] = paramSets;
            for (const Coded& c : coded[twin])
                streams[twin].insert(streams[twin].end(), c.nal.begin(), c.nal.end());
        }
        const Bytes ff = FfmpegYuv(streams[1], "slices_" + std::to_string(seed));
        const size_t size = size_t(kW) * kH * 3 / 2;
        ASSERT_EQ(ff.size(), 4 * size);
        // Decoded I, P1, P2, B; shown I, P1, B, P2.
        for (int twin = 0; twin < 2; ++twin)
            DecodeWhole(paramSets, specs, coded[twin], ff, spsSpec.maxRefs,
                        (twin ? "twin seed " : "reordered seed ") + std::to_string(seed), {0, 1, 3, 2});
    }
}

// The initial list 0 of a P field of frame `frame` (frames 0..frame-1 are
// reference frames, frame_num equal to their index; the bottom field also
// has its own frame's top field): fields of the same parity first, then
// alternately, frames by descending frame_num. Field codes 4 x frame + parity.
std::vector<int> PFieldList(int frame, int parity)
{
    std::vector<int> same, other;
    for (int f = frame; f >= 0; --f) {
        if (f < frame || parity == 2)
            (parity == 1 ? same : other).push_back(4 * f + 1);
        if (f < frame)
            (parity == 2 ? same : other).push_back(4 * f + 2);
    }
    std::vector<int> out;
    for (size_t i = 0; i < std::max(same.size(), other.size()); ++i) {
        if (i < same.size())
            out.push_back(same[i]);
        if (i < other.size())
            out.push_back(other[i]);
    }
    return out;
}

TEST(H264MotionStream, FieldSlicesBeyondSixteenReferencesMatchFfmpeg)
{
    // Nine P field pairs over an I frame: the last fields have 18 and 19
    // active references, and indices of 16 and more name fields of their
    // own (not the index modulo 16).
    SpsSpec spsSpec;
    spsSpec.widthMbsMinus1 = kMbW - 1;
    spsSpec.heightMapUnitsMinus1 = kMbH / 2 - 1;
    spsSpec.frameMbsOnly = 0;
    spsSpec.maxRefs = 16;
    PpsSpec pps;
    const Bytes paramSets = Concat({SpsNal(spsSpec), PpsNal(pps)});
    for (unsigned seed : {51u, 52u}) {
        std::vector<PictureSpec> specs = {{2, 3, 0, 0, 0, {0, 0}, {{}, {}}}};
        specs[0].frame = 0;
        for (int f = 1; f <= 9; ++f)
            for (int parity = 1; parity <= 2; ++parity) {
                PictureSpec p{0, 2, f, 4 * f + parity - 1, 0, {0, 0}, {PFieldList(f, parity), {}}};
                p.active[0] = int(p.lists[0].size());
                p.structure = parity;
                p.frame = f;
                specs.push_back(p);
            }
        ASSERT_EQ(specs.back().active[0], 19);
        std::mt19937 rng(seed);
        std::vector<Coded> coded;
        Bytes stream = paramSets;
        for (PictureSpec& p : specs) {
            coded.push_back(WriteSlice(p, true, rng));
            stream.insert(stream.end(), coded.back().nal.begin(), coded.back().nal.end());
        }
        const Bytes ff = FfmpegYuv(stream, "manyrefs_" + std::to_string(seed));
        ASSERT_EQ(ff.size(), 10 * size_t(kW) * kH * 3 / 2);
        DecodeWhole(paramSets, specs, coded, ff, spsSpec.maxRefs, "many references seed " + std::to_string(seed));
    }
}

TEST(H264MotionStream, FieldPicturesMatchFfmpeg)
{
    // An I_PCM frame, two frames of P field pairs whose lists mix both
    // parities (vertical chroma offsets between fields of opposite parity),
    // a B field pair with temporal and spatial direct, a reference B field
    // pair whose second field takes its first field as co-located field,
    // and a B field pair over the reference B fields (co-located blocks that
    // used list 1 only).
    SpsSpec spsSpec;
    spsSpec.widthMbsMinus1 = kMbW - 1;
    spsSpec.heightMapUnitsMinus1 = kMbH / 2 - 1;
    spsSpec.frameMbsOnly = 0;
    spsSpec.maxRefs = 4;
    PpsSpec pps;
    for (unsigned seed : {21u, 22u, 23u, 24u}) {
        const int dir = int(seed & 1);
        // Field codes: 4 x frame + parity (1 top, 2 bottom). The lists are
        // the initial ones, which the slices do not modify.
        std::vector<PictureSpec> specs = {
            {2, 3, 0, 0, 0, {0, 0}, {{}, {}}},
            {0, 2, 1, 4, 0, {2, 0}, {{1, 2}, {}}},
            {0, 2, 1, 5, 0, {3, 0}, {{2, 5, 1}, {}}},
            {0, 2, 2, 8, 0, {4, 0}, {{5, 6, 1, 2}, {}}},
            {0, 2, 2, 9, 0, {5, 0}, {{6, 9, 2, 5, 1}, {}}},
            // A B field pair after its references: list 1 is list 0 with the
            // first two fields switched; the top field's co-located field is
            // the bottom field of frame 2, the bottom field's the top field.
            {1, 0, 3, 12, 0, {6, 2}, {{9, 10, 5, 6, 1, 2}, {10, 9}}},
            {1, 0, 3, 13, 1, {6, 2}, {{10, 9, 6, 5, 2, 1}, {9, 10}}},
            {1, 0, 3, 14, 1, {6, 2}, {{9, 10, 5, 6, 1, 2}, {10, 9}}},
            {1, 0, 3, 15, 0, {6, 2}, {{10, 9, 6, 5, 2, 1}, {9, 10}}},
            // Reference B fields: the bottom field's lists start with the top
            // field of its own frame (list 1 entry 0: its co-located field).
            // FFmpeg tells a field from a frame co-located picture by the
            // macroblock type stored at the current macroblock's address,
            // which here is the bottom field's own, not yet decoded: in a
            // fresh picture buffer it reads as a frame macroblock, and the
            // lower half of every direct macroblock then comes from empty
            // motion data. The two B field pairs above are released before
            // this frame starts, so its buffer is one of theirs, holding
            // field macroblock types, and FFmpeg follows the standard.
            {1, 2, 3, 16, dir, {6, 2}, {{9, 10, 5, 6, 1, 2}, {10, 9}}},
            {1, 2, 3, 17, 1 - dir, {7, 2}, {{10, 21, 6, 9, 2, 5, 1}, {21, 10}}},
            // Over them: co-located fields of the reference B pair.
            {1, 0, 4, 20, 1 - dir, {8, 2}, {{21, 22, 9, 10, 5, 6, 1, 2}, {22, 21}}},
            {1, 0, 4, 21, dir, {8, 2}, {{22, 21, 10, 9, 6, 5, 2, 1}, {21, 22}}},
        };
        const int structures[] = {3, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, frames[] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
        for (size_t i = 0; i < specs.size(); ++i) {
            specs[i].structure = structures[i];
            specs[i].frame = frames[i];
        }
        std::mt19937 rng(seed);
        std::vector<Coded> coded;
        const Bytes paramSets = Concat({SpsNal(spsSpec), PpsNal(pps)});
        Bytes stream = paramSets;
        for (PictureSpec& p : specs) {
            coded.push_back(WriteSlice(p, true, rng));
            stream.insert(stream.end(), coded.back().nal.begin(), coded.back().nal.end());
        }
        const Bytes ff = FfmpegYuv(stream, "fields_" + std::to_string(seed));
        const size_t size = size_t(kW) * kH * 3 / 2;
        ASSERT_EQ(ff.size(), 7 * size);
        DecodeWhole(paramSets, specs, coded, ff, spsSpec.maxRefs, "fields seed " + std::to_string(seed));

        TestDecoder d;
        ASSERT_TRUE(d.Make(kW, kH, 16));
        H264DEC_SPS sps{};
        sps.direct_8x8_inference_flag = 1;
        Loop loop(d);
        for (size_t i = 0; i < specs.size(); ++i) {
            loop.Decode(specs[i], coded[i], int(i), &sps, specs, true);
            ASSERT_FALSE(loop.failed) << "picture " << i;
            if (specs[i].structure == 1)
                continue;  // the frame is complete after its bottom field
            const int f = frames[i];
            const Bytes want(ff.begin() + long(size_t(f) * size), ff.begin() + long(size_t(f + 1) * size));
            const Bytes ours = loop.Picture(f);
            size_t at = 0;
            while (at < size && ours[at] == want[at])
                ++at;
            EXPECT_EQ(at, size) << "seed " << seed << " frame " << f << " first difference at byte " << at << " ("
                                << (at < size ? int(ours[at]) : -1) << " want " << (at < size ? int(want[at]) : -1)
                                << ")";
        }
    }
}

TEST(H264MotionStream, FramesAndFieldsMixedMatchFfmpeg)
{
    // Frame and field pictures in one stream: a B frame whose co-located
    // picture is a field pair, and a B field pair whose co-located picture
    // was coded as a frame, with temporal and spatial direct.
    SpsSpec spsSpec;
    spsSpec.widthMbsMinus1 = kMbW - 1;
    spsSpec.heightMapUnitsMinus1 = kMbH / 2 - 1;
    spsSpec.frameMbsOnly = 0;
    spsSpec.maxRefs = 3;
    PpsSpec pps;
    for (unsigned seed : {31u, 32u, 33u, 34u}) {
        const int direct = int(seed & 1);
        std::vector<PictureSpec> specs = {
            {2, 3, 0, 0, 0, {0, 0}, {{}, {}}},
            {0, 2, 1, 4, 0, {2, 0}, {{}, {}}},
            {0, 2, 1, 5, 0, {3, 0}, {{}, {}}},
            {0, 2, 2, 8, 0, {2, 0}, {{}, {}}},
            {1, 0, 3, 2, direct, {1, 2}, {{}, {}}},      // co-located: the field pair of frame 1
            {1, 0, 3, 10, 1 - direct, {4, 2}, {{}, {}}}, // co-located: frame 2's fields
            {1, 0, 3, 11, direct, {4, 2}, {{}, {}}},
        };
        const int structures[] = {3, 1, 2, 3, 3, 1, 2};
        for (size_t i = 0; i < specs.size(); ++i)
            specs[i].structure = structures[i];
        std::mt19937 rng(seed);
        std::vector<Coded> coded;
        const Bytes paramSets = Concat({SpsNal(spsSpec), PpsNal(pps)});
        Bytes stream = paramSets;
        for (PictureSpec& p : specs) {
            coded.push_back(WriteSlice(p, true, rng));
            stream.insert(stream.end(), coded.back().nal.begin(), coded.back().nal.end());
        }
        const Bytes ff = FfmpegYuv(stream, "mixed_" + std::to_string(seed));
        const size_t size = size_t(kW) * kH * 3 / 2;
        ASSERT_EQ(ff.size(), 5 * size);
        // Decoded: I (shown 0), frame 1 (2), frame 2 (4), B frame (1), B fields (3).
        DecodeWhole(paramSets, specs, coded, ff, spsSpec.maxRefs, "mixed seed " + std::to_string(seed),
                    {0, 2, 3, 1, 4});
        // Damaged pictures of every kind here fail cleanly (ASan watches) and
        // leave the instance decoding exactly.
        if (seed == 31 || seed == 32)
            DecodeWhole(paramSets, specs, coded, ff, spsSpec.maxRefs, "damaged mixed seed " + std::to_string(seed),
                        {0, 2, 3, 1, 4}, true);
    }
}
