#include "h264/H264DecContext.h"

#include <cstring>

namespace {

// One walk over the regions of the block. Without a context it only sizes;
// with one it also stores each region's address.
class Walk {
public:
    Walk(H264DEC_CONTEXT* ctx, uint64_t limit) : ctx_(ctx), limit_(limit) {}

    uint8_t* Take(uint64_t size)
    {
        if (!ok_)
            return nullptr;
        uint64_t next = cursor_ + H264R64(size);
        if (size >= limit_ || next >= limit_) {
            ok_ = false;
            return nullptr;
        }
        uint8_t* p = ctx_ ? ctx_->base + cursor_ : nullptr;
        cursor_ = next;
        return p;
    }

    bool ok() const { return ok_; }
    uint64_t cursor() const { return cursor_; }
    void Start(uint64_t at) { cursor_ = at; ok_ = at < limit_; }

private:
    H264DEC_CONTEXT* ctx_;
    uint64_t limit_;
    uint64_t cursor_ = 0;
    bool ok_ = true;
};

struct Geometry {
    uint64_t W, H, MW, MH, MBS, S4;
    int R;
};

Geometry MakeGeometry(uint64_t W, uint64_t H, int R)
{
    Geometry g;
    g.W = W;
    g.H = H;
    g.MW = W / 16;
    g.MH = H / 16;
    g.MBS = g.MW * g.MH;
    g.S4 = (W / 4) | 1;
    g.R = R;
    return g;
}

// The regions in their fixed order. `ctx` null: sizing only.
bool RunWalk(Walk& w, const Geometry& g, H264DEC_CONTEXT* ctx)
{
    // Every product below stays far from overflow once both sides are below the limit.
    if (g.W == 0 || g.H == 0 || g.W >= kH264MemoryLimit || g.H >= kH264MemoryLimit)
        return false;
    const uint64_t pitch = g.W + 64;

    uint8_t* avail = w.Take(2 * g.MW);
    uint8_t* rows[4];
    for (auto& r : rows)
        r = w.Take(g.W);
    uint8_t* left = w.Take(32);
    uint8_t* mbRows[2];
    for (auto& r : mbRows)
        r = w.Take(kH264MbInfoSize * g.MW);
    if (!w.ok())
        return false;
    if (ctx) {
        ctx->availability[0] = avail;
        ctx->availability[1] = avail + g.MW;
        for (int i = 0; i < 4; ++i)
            ctx->rowCache[i] = rows[i];
        ctx->leftCache = left;
        ctx->mbRows[0] = mbRows[0];
        ctx->mbRows[1] = mbRows[1];
    }

    if (pitch >= kH264MemoryLimit || (g.H + 80) >= kH264MemoryLimit / pitch)
        return false;
    for (int i = 0; i < g.R + 2; ++i) {
        uint8_t* luma = w.Take(pitch * (g.H + 80));
        uint8_t* chroma = w.Take(pitch * (g.H + 80) / 2);
        uint8_t* refs = w.Take(4 * g.MBS);
        uint8_t* vecs = w.Take(64 * g.MBS);
        uint8_t* shapes = w.Take(g.MBS);
        if (!w.ok())
            return false;
        if (ctx) {
            H264DEC_PICTURE& p = ctx->pictures[i];
            p.luma = luma;
            p.chroma = chroma;
            p.refBytes = reinterpret_cast<int8_t*>(refs);
            p.vectors = reinterpret_cast<int16_t*>(vecs);
            p.shapes = shapes;
        }
    }

    uint8_t* cabac = w.Take(kH264CabacCtxBytes);
    uint8_t* cols[4];
    for (auto& c : cols)
        c = w.Take(16 * g.S4);
    uint8_t* wmCoeff = w.Take(4 * g.MBS);
    uint64_t modeSize = (g.MW - 1) * (g.MH - 1);
    // Room for the tag word even when the picture is one macroblock wide or
    // high, so clearing and testing the tag stays inside the region.
    uint8_t* wmMode = w.Take(modeSize < 4 ? 4 : modeSize);
    uint8_t* den[2];
    for (auto& d : den)
        d = w.Take(g.H * pitch);
    uint64_t mapSize = (g.H / 4 + 4) * (g.W / 4 + 2) * 2;
    uint8_t* map = w.Take(mapSize);
    uint8_t* statics = w.Take(16 * g.MBS);
    uint8_t* qp = w.Take(g.MBS);
    if (!w.ok())
        return false;
    if (ctx) {
        ctx->cabacContexts = cabac;
        for (int i = 0; i < 4; ++i)
            ctx->cabacColumns[i] = cols[i] + 4;
        ctx->wmCoeff = wmCoeff;
        ctx->wmCoeffLast = uint32_t(4 * g.MBS - 1);
        ctx->wmMode = wmMode;
        ctx->wmModeLast = modeSize ? uint32_t(modeSize - 1) : 0;
        ctx->denoiseLuma[0] = den[0];
        ctx->denoiseLuma[1] = den[1];
        ctx->denoiseMap = map;
        ctx->denoiseMapSize = uint32_t(mapSize);
        ctx->staticFlags = statics;
        ctx->mbQp = qp;
    }
    return true;
}

}  // namespace

int H264DEC_SizeMemory(H264DEC_SIZING* s)
{
    if (s->refCount < 0 || s->refCount > kH264MaxRefFrames)
        return 0;
    Walk w(nullptr, s->limit);
    w.Start(H264R64(sizeof(H264DEC_CONTEXT)));
    if (!RunWalk(w, MakeGeometry(s->width, s->height, s->refCount), nullptr))
        return 0;
    s->total = w.cursor();
    return 1;
}

uint8_t* H264DEC_BlockAlloc(H264DEC_CONTEXT* ctx, uint64_t size)
{
    uint64_t next = ctx->cursor + H264R64(size);
    if (size >= ctx->limit || next >= ctx->limit)
        return nullptr;
    uint8_t* p = ctx->base + ctx->cursor;
    ctx->cursor = next;
    return p;
}

int H264DEC_CarveMemory(H264DEC_CONTEXT* ctx)
{
    Walk w(ctx, ctx->limit);
    w.Start(H264R64(sizeof(H264DEC_CONTEXT)));
    Geometry g = MakeGeometry(uint64_t(ctx->padWidth), uint64_t(ctx->padHeight), ctx->refCount);
    if (!RunWalk(w, g, ctx))
        return 0;
    ctx->cursor = w.cursor();
    return H264DEC_CarvePictures(ctx);
}

int H264DEC_CarvePictures(H264DEC_CONTEXT* ctx)
{
    // Records past the pool share picture 1's arrays; they are never handed out.
    for (int i = ctx->refCount + 2; i < kH264PictureRecords; ++i) {
        H264DEC_PICTURE& p = ctx->pictures[i];
        const H264DEC_PICTURE& src = ctx->pictures[1];
        p.luma = src.luma;
        p.chroma = src.chroma;
        p.refBytes = src.refBytes;
        p.vectors = src.vectors;
        p.shapes = src.shapes;
    }
    for (int i = 0; i < kH264PictureRecords; ++i) {
        H264DEC_PICTURE& p = ctx->pictures[i];
        p.pool = uint8_t(i);
        p.frameNum = -1;
        p.poc = -1;
        p.refMark = p.longTermMark = p.structure = p.nalRefIdc = 0;
    }
    return 1;
}

void H264DEC_InitRefLists(H264DEC_CONTEXT* ctx)
{
    for (auto& list : ctx->refList)
        for (H264DEC_PICTURE& e : list)
            e = ctx->pictures[0];
    ctx->curMb = ctx->mbRows[0];
}

H264DEC_PICTURE* H264DEC_GetFreePicture(H264DEC_CONTEXT* ctx)
{
    for (int i = 0; i < ctx->refCount + 2; ++i) {
        H264DEC_PICTURE* p = &ctx->pictures[i];
        if (p->refMark == 0 && p->structure == 0) {
            p->longTermMark = 0;
            p->refMark = 0;
            p->structure = 0;
            p->nalRefIdc = 0;
            p->frameNum = 0;
            p->borderState = 0;
            // The co-located lists of its previous picture go with it.
            ctx->colocSets[i][0] = ctx->colocSets[i][1] = 0;
            return p;
        }
    }
    return nullptr;
}

void H264DEC_ReleasePicture(H264DEC_CONTEXT*, H264DEC_PICTURE* pic, int mask, int keep)
{
    pic->longTermMark &= uint8_t(mask);
    pic->refMark &= uint8_t(mask);
    if (pic->refMark == 0 && !keep) {
        pic->structure = 0;
        pic->frameNum = -1;
        pic->poc = -1;
        pic->nalRefIdc = 0;
        pic->borderState = 0;
    }
}

void H264DEC_DropShortTerm(H264DEC_CONTEXT* ctx, int index)
{
    if (index < 0 || index >= kH264MaxRefFrames)
        return;
    for (int i = index; i + 1 < kH264MaxRefFrames; ++i)
        ctx->shortTerm[i] = ctx->shortTerm[i + 1];
    ctx->shortTerm[kH264MaxRefFrames - 1] = nullptr;
    if (ctx->shortCount > 0)
        --ctx->shortCount;
    for (int i = ctx->shortCount; i < kH264MaxRefFrames; ++i)
        ctx->shortTerm[i] = nullptr;
}

void H264DEC_DropLongTerm(H264DEC_CONTEXT* ctx, int index)
{
    if (index < 0 || index >= kH264MaxRefFrames || !ctx->longTerm[index])
        return;
    ctx->longTerm[index] = nullptr;
    if (ctx->longCount > 0)
        --ctx->longCount;
}

void H264DEC_FlushReferences(H264DEC_CONTEXT* ctx)
{
    for (int i = 0; i < kH264MaxRefFrames; ++i) {
        if (ctx->shortTerm[i])
            H264DEC_ReleasePicture(ctx, ctx->shortTerm[i], 0, 0);
        if (ctx->longTerm[i])
            H264DEC_ReleasePicture(ctx, ctx->longTerm[i], 0, 0);
        ctx->shortTerm[i] = nullptr;
        ctx->longTerm[i] = nullptr;
    }
    ctx->shortCount = 0;
    ctx->longCount = 0;
}

int64_t H264DEC_FieldParity(H264DEC_CONTEXT* ctx, int64_t picNum, int* parity)
{
    if (ctx->picStructure == 3) {
        *parity = 3;
        return picNum;
    }
    int current = ctx->picStructure;  // 1 top, 2 bottom
    *parity = (picNum & 1) ? current : 3 - current;
    // Floor division: picture numbers of fields can be negative.
    return (picNum - (picNum & 1)) / 2;
}

H264DEC_PICTURE* H264DEC_FindShortTerm(H264DEC_CONTEXT* ctx, int32_t frameNum, int* index)
{
    for (int i = 0; i < ctx->shortCount && i < kH264MaxRefFrames; ++i) {
        H264DEC_PICTURE* p = ctx->shortTerm[i];
        if (p && p->frameNum == frameNum) {
            *index = i;
            return p;
        }
    }
    return nullptr;
}

void H264DEC_SwapList1(H264DEC_CONTEXT* ctx, int entries)
{
    // Only a list of more than one entry that equals list 0 as a whole is
    // switched; with one entry the switch would bring in a picture that is
    // not in the list at all.
    if (entries <= 1)
        return;
    if (entries > kH264ListEntries)
        entries = kH264ListEntries;
    for (int i = 0; i < entries; ++i)
        if (ctx->initList[0][i].luma != ctx->initList[1][i].luma ||
            ctx->initList[0][i].refMark != ctx->initList[1][i].refMark)
            return;
    H264DEC_PICTURE t = ctx->initList[1][0];
    ctx->initList[1][0] = ctx->initList[1][1];
    ctx->initList[1][1] = t;
}
