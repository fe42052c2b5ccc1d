// Shared helpers of the H.264 decoder tests: an instance in a heap block,
// aligned output planes, and writers of sequence and picture parameter sets.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "H264BitWriter.h"
#include "h264/H264Dec.h"
#include "h264/H264DecContext.h"

using Bytes = std::vector<uint8_t>;

// Both std::malloc and std::aligned_alloc memory must go back through std::free, so the two
// buffers below carry this deleter; the default delete would be undefined on them.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// An instance in caller memory, as the engine's adapter makes one.
struct TestDecoder {
    // Holds the memory that `handle` and `ctx` refer to, so neither may be used once this is reset
    // or the TestDecoder is gone.
    std::unique_ptr<uint8_t, FreeDeleter> block;
    H264DEC_HANDLE handle = nullptr;
    H264DEC_CONTEXT* ctx = nullptr;
    std::unique_ptr<uint8_t, FreeDeleter> planes;
    int width = 0, height = 0;
    H264DEC_FRAME_INFO info{};
    H264DEC_IO io{};

    // Must succeed before Decode is called. H264DEC_GetMemSize leaves the block size in `p`, and
    // the same `p`, now with its memory set, goes on to H264DEC_Create, so the order of the steps
    // is fixed. `count` is a local that `p` points to and lives through both calls.
    bool Make(int w, int h, int refs)
    {
        width = w;
        height = h;
        int32_t count = refs;
        H264DEC_PARAM p{};
        p.width = w;
        p.height = h;
        p.refCount = &count;
        if (H264DEC_GetMemSize(&p) != H264DEC_OK)
            return false;
        block.reset(static_cast<uint8_t*>(std::malloc(p.memorySize)));
        p.memory = block.get();
        if (H264DEC_Create(&p, &handle) != H264DEC_OK)
            return false;
        ctx = static_cast<H264DEC_CONTEXT*>(handle);
        // Both sides are rounded up to whole macroblocks: 176x144 stays as it is and gives 25344,
        // while a height of 1080 would count as 1088.
        size_t luma = size_t((w + 15) & ~15) * size_t((h + 15) & ~15);
        // std::aligned_alloc wants a size that is a multiple of the alignment. For 176x144 the
        // 4:2:0 picture takes 38016 bytes, and with the spare 64 and the rounding 38080 are
        // allocated.
        planes.reset(static_cast<uint8_t*>(std::aligned_alloc(64, (luma * 3 / 2 + 64 + 63) & ~size_t(63))));
        return true;
    }

    // Takes the access unit by value and moves it into `input`, so the address in `io` stays valid
    // after the return, until the next call replaces it. The decoder's status is passed on
    // unchanged.
    uint32_t Decode(Bytes au)
    {
        size_t luma = size_t((width + 15) & ~15) * size_t((height + 15) & ~15);
        io = H264DEC_IO{};
        io.y = planes.get();
        io.cr = planes.get() + luma;
        // The planes lie in the order y, cr, cb. For 176x144, cr starts at 25344 and cb at 25344 +
        // 6336 = 31680.
        io.cb = planes.get() + luma + ((luma / 4 + 15) & ~size_t(15));
        input = std::move(au);
        input.reserve(1);  // an empty access unit still has an address
        io.input = input.data();
        io.inputLength = uint32_t(input.size());
        io.frameInfo = &info;
        return H264DEC_Decode(handle, &io);
    }

    Bytes input;
};

// Joins the parts in the order given and puts nothing between them; an empty part adds nothing.
inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Fields of a sequence parameter set to write; defaults make a 176x144
// Main-profile set.
struct SpsSpec {
    int profile = 77;
    int constraintBits = 0;  // constraint_set0..5 flags and the two reserved bits
    int level = 30;
    uint64_t id = 0;
    uint64_t chromaFormat = 1, bitDepthLuma = 0, bitDepthChroma = 0;
    int bypass = 0;
    std::function<void(H264BitWriter&)> seqScaling;  // writes the matrix; null: flag 0
    uint64_t log2MaxFrameNumMinus4 = 0;
    uint64_t pocType = 0;
    uint64_t log2MaxPocLsbMinus4 = 2;
    int deltaPicOrderAlwaysZero = 0;
    int64_t offsetForNonRef = 0, offsetTopToBottom = 0;
    std::vector<int64_t> cycle;
    // All ones means "write the real size of `cycle`". Another value is written as the count while
    // the entries stay those of `cycle`, so a test can make the two disagree.
    uint64_t cycleCountOverride = ~0ull;
    uint64_t maxRefs = 1;
    int gapsAllowed = 0;
    // Counted in macroblocks less one: (10 + 1) * 16 = 176 and (8 + 1) * 16 = 144.
    uint64_t widthMbsMinus1 = 10, heightMapUnitsMinus1 = 8;
    int frameMbsOnly = 1, mbaff = 0, direct8x8 = 1;
    bool crop = false;
    uint64_t cropL = 0, cropR = 0, cropT = 0, cropB = 0;
    bool vui = false;
    int fullRange = 0;
    int sar255 = 0;
};

// Writes the fields in bitstream order without checking ranges, so a test can also write values a
// decoder must reject. Optional groups appear only when their governing field says so; values set
// for an absent group have no effect.
inline void WriteSps(H264BitWriter& w, const SpsSpec& s)
{
    w.u(8, uint64_t(s.profile));
    w.u(8, uint64_t(s.constraintBits));
    w.u(8, uint64_t(s.level));
    w.ue(s.id);
    int p = s.profile;
    // Only these profiles carry the chroma format, bit depths, bypass flag and scaling matrix.
    // With the default profile 77 those SpsSpec fields are ignored.
    if (p == 100 || p == 110 || p == 122 || p == 244 || p == 44 || p == 118) {
        w.ue(s.chromaFormat);
        w.ue(s.bitDepthLuma);
        w.ue(s.bitDepthChroma);
        w.u(1, uint64_t(s.bypass));
        if (s.seqScaling) {
            w.u(1, 1);
            s.seqScaling(w);
        } else {
            w.u(1, 0);
        }
    }
    w.ue(s.log2MaxFrameNumMinus4);
    w.ue(s.pocType);
    if (s.pocType == 0) {
        w.ue(s.log2MaxPocLsbMinus4);
    } else if (s.pocType == 1) {
        w.u(1, uint64_t(s.deltaPicOrderAlwaysZero));
        w.se(s.offsetForNonRef);
        w.se(s.offsetTopToBottom);
        w.ue(s.cycleCountOverride != ~0ull ? s.cycleCountOverride : s.cycle.size());
        for (int64_t v : s.cycle)
            w.se(v);
    }
    w.ue(s.maxRefs);
    w.u(1, uint64_t(s.gapsAllowed));
    w.ue(s.widthMbsMinus1);
    w.ue(s.heightMapUnitsMinus1);
    w.u(1, uint64_t(s.frameMbsOnly));
    if (!s.frameMbsOnly)
        w.u(1, uint64_t(s.mbaff));
    w.u(1, uint64_t(s.direct8x8));
    w.u(1, s.crop);
    if (s.crop) {
        w.ue(s.cropL);
        w.ue(s.cropR);
        w.ue(s.cropT);
        w.ue(s.cropB);
    }
    w.u(1, s.vui);
    if (s.vui) {
        w.u(1, 1);  // aspect_ratio_info_present_flag
        w.u(8, s.sar255 ? 255 : 1);
        if (s.sar255) {
            // An aspect ratio code of 255 is followed by an explicit width and height. Both values
            // have the top bit set, so reading them as signed 16-bit numbers would show.
            w.u(16, 0xFFFF);
            w.u(16, 0x8001);
        }
        w.u(1, 1);  // overscan_info_present_flag
        w.u(1, 1);
        w.u(1, 1);  // video_signal_type_present_flag
        w.u(3, 5);
        w.u(1, uint64_t(s.fullRange));
        w.u(1, 1);  // colour_description_present_flag
        w.u(24, 0x010101);
        w.u(1, 0);  // chroma_loc_info_present_flag
        w.u(1, 1);  // timing_info_present_flag
        // One unit per tick and a time scale of 50: with two ticks to a frame this is 25 frames a
        // second.
        w.u(32, 1);
        w.u(32, 50);
        w.u(1, 1);
        w.u(5, 0);  // the rest of the VUI, not read
    }
    w.trailing();
}

inline Bytes SpsNal(const SpsSpec& s)
{
    H264BitWriter w;
    WriteSps(w, s);
    return w.nal(3, 7);
}

// Counts and quantisers are stored as coded, so initQpMinus26 = 0 means a starting QP of 26.
struct PpsSpec {
    uint64_t id = 0, spsId = 0;
    int cabac = 0, bottomFieldPoc = 0;
    uint64_t sliceGroupsMinus1 = 0, l0Minus1 = 0, l1Minus1 = 0;
    int weightedPred = 0, weightedBipred = 0;
    int64_t initQpMinus26 = 0, initQsMinus26 = 0, chromaOffset = 0;
    int deblockControl = 1, constrainedIntra = 0, redundant = 0;
    bool extension = false;  // transform_8x8_mode_flag and what follows
    int transform8x8 = 0;
    std::function<void(H264BitWriter&)> picScaling;  // null: flag 0
    int64_t secondChromaOffset = 0;
};

inline Bytes PpsNal(const PpsSpec& s)
{
    H264BitWriter w;
    w.ue(s.id);
    w.ue(s.spsId);
    w.u(1, uint64_t(s.cabac));
    w.u(1, uint64_t(s.bottomFieldPoc));
    w.ue(s.sliceGroupsMinus1);
    w.ue(s.l0Minus1);
    w.ue(s.l1Minus1);
    w.u(1, uint64_t(s.weightedPred));
    w.u(2, uint64_t(s.weightedBipred));
    w.se(s.initQpMinus26);
    w.se(s.initQsMinus26);
    w.se(s.chromaOffset);
    w.u(1, uint64_t(s.deblockControl));
    w.u(1, uint64_t(s.constrainedIntra));
    w.u(1, uint64_t(s.redundant));
    // The group is optional at the end of the set; without `extension` the values of transform8x8,
    // picScaling and secondChromaOffset never reach the stream.
    if (s.extension) {
        w.u(1, uint64_t(s.transform8x8));
        if (s.picScaling) {
            w.u(1, 1);
            s.picScaling(w);
        } else {
            w.u(1, 0);
        }
        w.se(s.secondChromaOffset);
    }
    w.trailing();
    return w.nal(3, 8);
}

// Column-order list from rows of the block (row i, column j at i * n + j).
inline std::vector<uint8_t> ColumnsFromRows(const std::vector<int>& rows, int n)
{
    // Expects n * n entries. With n = 4, row 1, column 2 is read at 1 * 4 + 2 = 6 and stored at 2
    // * 4 + 1 = 9.
    std::vector<uint8_t> out(size_t(n * n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            out[size_t(j * n + i)] = uint8_t(rows[size_t(i * n + j)]);
    return out;
}
