/*
 * Runs the decoder inside caller-owned memory: the context sits at its start, and planes and
 * tables are carved from the rest. Input is split at its 00 00 01 prefixes; headers update the
 * context, and a VOP is decoded into c->cur, optionally deblocked, and copied to a caller slot.
 * Unless it is a B-VOP, the picture then rotates into the reference role, so VOPs must arrive in
 * coding order and one handle cannot serve two calls at once. The single-buffer and multi-slot
 * calls share this path and differ in how slot and return value are chosen.
 */
#include "codecs/mpeg4/Mpeg4Dec.h"

#include <cstddef>
#include <cstring>

#include "codecs/mpeg4/Mpeg4Context.h"
#include "codecs/mpeg4/Mpeg4Headers.h"
#include "codecs/mpeg4/Mpeg4Macroblock.h"
#include "codecs/mpeg4/Mpeg4Tables.h"
#include "codecs/mpeg4/Mpeg4Texture.h"
#include "codecs/mpeg4/Mpeg4Watermark.h"

using namespace mpeg4;

namespace {

// Cannot collide with a real offset, because FindPrefix returns positions at least four bytes
// before the end.
constexpr size_t kNoPrefix = static_cast<size_t>(-1);

// Sizes are in luma samples except cols and rows, which count macroblocks; the block sizes are
// bytes for one plane with its border.
struct Geometry {
  int32_t cols, rows, stride, padded;
  uint32_t lumaBlock, chromaBlock;
};

// Rounds up to whole macroblocks and adds a 16-sample border on each side. For 176x144: cols 11,
// rows 9, stride 208, padded 176, lumaBlock 208 * 177 + 64 = 36880, chromaBlock 104 * 88 + 64 =
// 9216.
Geometry GeometryOf(int32_t width, int32_t height) {
  Geometry g;
  g.cols = (width + 15) / 16;
  g.rows = (height + 15) / 16;
  g.stride = (g.cols + 2) * 16;
  g.padded = (g.rows + 2) * 16;
  g.lumaBlock = static_cast<uint32_t>(g.stride) * static_cast<uint32_t>(g.padded + 1) + 64u;
  g.chromaBlock = static_cast<uint32_t>(g.stride / 2) * static_cast<uint32_t>(g.padded / 2) + 64u;
  return g;
}

// Bump allocation inside the arena; null when the request does not fit.
void* Carve(MPEG4DEC_CONTEXT* c, uint32_t size, uint32_t align = 64) {
  // Alignment applies to the offset within the arena, not to the address; with arenaUsed 100 and
  // align 64 the block starts at 128. The 64-bit sums keep a large request from wrapping past the
  // check below.
  const uint64_t start = (uint64_t(c->arenaUsed) + align - 1) / align * align;
  const uint64_t end = start + size;
  // A block that would end exactly at the arena's end is refused too, and arenaUsed is then left
  // as it was.
  if (end >= c->arenaSize) return nullptr;
  c->arenaUsed = static_cast<uint32_t>(end);
  return c->arena + start;
}

// The start of a picture's blocks, from its plane origins.
uint8_t* LumaBlock(const MPEG4DEC_CONTEXT* c, const Mpeg4Picture& p) {
  return p.y - static_cast<ptrdiff_t>(c->stride) * 16 - 16;
}
// The chroma border is half of luma's, 8 rows and 8 columns; the offset must mirror the one
// MPEG4DEC_Create adds.
uint8_t* ChromaBlock(const MPEG4DEC_CONTEXT* c, uint8_t* origin) {
  return origin - static_cast<ptrdiff_t>(c->stride / 2) * 8 - 8;
}

// Needs four bytes from the match, so callers may read the code byte at d[i + 3] without another
// bounds check.
size_t FindPrefix(const uint8_t* d, size_t size, size_t from) {
  for (size_t i = from; i + 4 <= size; ++i)
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) return i;
  return kNoPrefix;
}

// The post-filter over a picture's planes.
void PostFilter(MPEG4DEC_CONTEXT* c, const Mpeg4Picture& p) {
  // One quantiser serves the whole picture: the value the context holds once the VOP has been
  // decoded.
  const int32_t qp = c->quant;
  const int32_t smooth = (c->postFlags & kPostSmooth) ? 1 : 0;
  const DeblockFn hor = Slot(g_mpeg4Dsp.DeblockHorEdge);
  const DeblockFn ver = Slot(g_mpeg4Dsp.DeblockVerEdge);
  const int32_t s = c->stride, cs = s / 2;
  const int32_t r = c->mbRows, col = c->mbCols;
  if (c->postFlags & kPostLuma) {
    // Edges lie on the 8x8 block grid and the picture's outer borders are left out: with 9
    // macroblock rows y runs from 8 to 136. The whole plane gets this pass before the vertical
    // edges, which read its output, so swapping the passes changes the result.
    for (int32_t y = 8; y <= 8 * (2 * r - 1); y += 8)
      for (int32_t bx = 0; bx < 2 * col; ++bx) hor(p.y + static_cast<ptrdiff_t>(y) * s + 8 * bx, s, qp, smooth);
    for (int32_t by = 0; by < 2 * r; ++by)
      for (int32_t x = 8; x <= 8 * (2 * col - 1); x += 8) ver(p.y + static_cast<ptrdiff_t>(8 * by) * s + x, s, qp, smooth);
  }
  if (c->postFlags & kPostChroma) {
    // Chroma has one 8x8 block per macroblock, so the edge count follows r and col instead of
    // twice these; a single row or column has no inner edge.
    for (int32_t y = 8; y <= 8 * (r - 1); y += 8)
      for (int32_t bx = 0; bx < col; ++bx) {
        const ptrdiff_t off = static_cast<ptrdiff_t>(y) * cs + 8 * bx;
        hor(p.cb + off, cs, qp, smooth);
        hor(p.cr + off, cs, qp, smooth);
      }
    for (int32_t by = 0; by < r; ++by)
      for (int32_t x = 8; x <= 8 * (col - 1); x += 8) {
        const ptrdiff_t off = static_cast<ptrdiff_t>(8 * by) * cs + x;
        ver(p.cb + off, cs, qp, smooth);
        ver(p.cr + off, cs, qp, smooth);
      }
  }
}

// Writes the decoded VOP into one output slot (three plane pointers).
void WriteOutput(MPEG4DEC_CONTEXT* c, uint8_t* const* slot) {
  Mpeg4Picture src = c->cur;
  const int32_t s = c->stride, cs = s / 2;
  if (c->postFlags & (kPostLuma | kPostChroma)) {
    if (c->vopType != kVopB) {
      // References stay unfiltered: filter a copy.
      std::memcpy(c->scratch.y, c->cur.y, static_cast<size_t>(s) * c->heightR);
      // A quarter of the luma byte count equals half the stride times half the rows: 208 * 144 / 4
      // = 104 * 72 = 7488.
      std::memcpy(c->scratch.cb, c->cur.cb, static_cast<size_t>(s) * c->heightR / 4);
      std::memcpy(c->scratch.cr, c->cur.cr, static_cast<size_t>(s) * c->heightR / 4);
      src = c->scratch;
    }
    // A B-VOP is filtered in place, since Rotate is not called for it and no later VOP predicts
    // from it.
    PostFilter(c, src);
  }
  const int32_t w = c->width, h = c->height;
  // Output rows are packed at the coded width without padding, which crops the macroblock
  // rounding; chroma halves round down for odd sizes.
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(slot[0] + static_cast<ptrdiff_t>(y) * w, src.y + static_cast<ptrdiff_t>(y) * s, static_cast<size_t>(w));
  for (int32_t y = 0; y < h / 2; ++y) {
    std::memcpy(slot[1] + static_cast<ptrdiff_t>(y) * (w / 2), src.cb + static_cast<ptrdiff_t>(y) * cs,
                static_cast<size_t>(w / 2));
    std::memcpy(slot[2] + static_cast<ptrdiff_t>(y) * (w / 2), src.cr + static_cast<ptrdiff_t>(y) * cs,
                static_cast<size_t>(w / 2));
  }
}

// Makes the finished picture the newest reference. Padding comes first, while the picture is still
// c->cur; the pointers then move cur to ref, ref to old, and the oldest buffers become the next
// decoding target, with no samples copied.
void Rotate(MPEG4DEC_CONTEXT* c) {
  PadPictureEdges(c);
  const Mpeg4Picture older = c->old;
  c->old = c->ref;
  c->ref = c->cur;
  c->cur = older;
  // Vectors and macroblock info keep two generations, so a swap is enough; they must move together
  // with the picture they describe.
  Mpeg4MbVectors* mv = c->mvCur;
  c->mvCur = c->mvRef;
  c->mvRef = mv;
  Mpeg4MbInfo* mb = c->mbCur;
  c->mbCur = c->mbRef;
  c->mbRef = mb;
}

// Collapses the VOP decoders' failures to kErrStream, letting kErrUnsupported through so that
// callers can tell it apart.
int32_t DecodeVopBody(MPEG4DEC_CONTEXT* c) {
  int32_t r;
  switch (c->vopType) {
    case kVopI: r = DecodeIVop(c); break;
    case kVopP: r = DecodePVop(c); break;
    default: r = DecodeBVop(c); break;
  }
  if (r == kOk || r == kErrUnsupported) return r;
  return kErrStream;
}

// Slot and tag of a VOP in the multi-slot variants; slot -1 for none.
void ChooseSlot(const MPEG4DEC_CONTEXT* c, int32_t mode, int32_t* slot, int32_t* tag) {
  const uint32_t m = c->outputMode;
  const int32_t t = c->vopType;
  *slot = 0;
  *tag = 1;
  // An I-VOP goes to slot 0 with tag 1 whatever the output mode.
  if (mode == 0 || t == kVopI) return;
  if (mode == 1) {
    if (t == kVopP) {
      *slot = (m & 1) ? 1 : 0;
      *tag = (m & 1) ? 0 : 1;
    } else {
      *slot = (m & 1) ? 0 : -1;
      *tag = (m & 1) ? 2 : 0;
    }
    return;
  }
  // In mode 2 with outputMode 3, a P-VOP followed by two B-VOPs fills slots 2, 0 and 1, which puts
  // the slots in display order; the tags are 0, 0 and 3, so the call returns 3 once the second
  // B-VOP is written.
  if (t == kVopP) {
    if (m == 0) *slot = 0, *tag = 1;
    else if (m == 3) *slot = 2, *tag = 0;
    else *slot = 1, *tag = 0;
    return;
  }
  if (c->bCount <= 2) {
    if (m == 1) *slot = 0, *tag = 2;
    else if (m == 3) *slot = 0, *tag = 0;
    else *slot = -1, *tag = 0;
  } else {
    if (m == 2) *slot = 0, *tag = 2;
    else if (m == 3) *slot = 1, *tag = 3;
    else *slot = -1, *tag = 0;
  }
}

// Carries one API call's progress across its units; a slot n uses planes[3 * n] to planes[3 * n +
// 2].
struct CallState {
  uint8_t* const* planes;  // nine plane pointers
  int32_t mode;            // -1: MPEG4DEC_Decode
  int32_t result;          // last non-zero tag (multi-slot)
  bool decoded;
};

// Acts on the unit at [start, start + len) of the reader's input.
int32_t ActOnUnit(MPEG4DEC_CONTEXT* c, size_t start, size_t len, CallState* st) {
  Mpeg4BitReader* br = &c->br;
  BrSetUnit(br, start, len);
  const uint32_t code = BrRead(br, 32);
  if (code == 0x1B0) return kOk;  // visual object sequence: profile only
  if (code == 0x1B5) return ReadVisualObjectHeader(br);
  if (code >= 0x120 && code <= 0x12F) return ReadVolHeader(c);
  if (code != 0x1B6) return kOk;  // group of VOPs and everything else
  int32_t r = ReadVopHeader(c);
  if (r != kOk) return r;
  int32_t slot = 0, tag = 1;
  if (st->mode >= 0) {
    // Counted before the slot is chosen, so a skipped B-VOP still advances the position of the
    // next one.
    if (c->vopType == kVopB) c->bCount += 2;
    else c->bCount = 0;
    ChooseSlot(c, st->mode, &slot, &tag);
    if (slot < 0) return kOk;
  }
  if (c->vopType == kVopI && c->userDataOn) WatermarkRestart(c);
  r = DecodeVopBody(c);
  if (r != kOk) return r;
  // Must precede Rotate, which replaces c->cur with the oldest buffer.
  WriteOutput(c, st->planes + 3 * slot);
  st->decoded = true;
  if (tag) st->result = tag;
  if (c->vopType != kVopB) Rotate(c);
  return kOk;
}

// Every start-code unit of one input buffer.
int32_t ActOnInput(MPEG4DEC_CONTEXT* c, const uint8_t* data, size_t size, CallState* st) {
  BrInit(&c->br, data, size);
  size_t p = FindPrefix(data, size, 0);
  while (p != kNoPrefix) {
    // Searching resumes after the three prefix bytes. With prefixes at 0 and 20 in 50 bytes, the
    // units are [0, 20) and [20, 50). Input without a prefix does nothing and gives kOk.
    const size_t next = FindPrefix(data, size, p + 3);
    const size_t end = next == kNoPrefix ? size : next;
    BrInit(&c->br, data, size);
    const int32_t r = ActOnUnit(c, p, end - p, st);
    if (r != kOk) return r;
    p = next;
  }
  return kOk;
}

MPEG4DEC_CONTEXT* Ctx(void* h) { return static_cast<MPEG4DEC_CONTEXT*>(h); }

// Nine non-null, 16-byte aligned planes are demanded even when the chosen mode writes fewer slots.
bool PlanesOk(uint8_t* const* planes) {
  for (int i = 0; i < 9; ++i)
    if (!planes[i] || (reinterpret_cast<uintptr_t>(planes[i]) & 15)) return false;
  return true;
}

}  // namespace

// Stores the work memory size in param->workSize, replacing what was there; width and height must
// be set first.
int32_t MPEG4DEC_GetMemSize(MPEG4DEC_PARAM* param) {
  if (!param) return kErrNull;
  const Geometry g = GeometryOf(param->width, param->height);
  const int64_t s = g.stride, p = g.padded, cols = g.cols, rows = g.rows;
  // MPEG4DEC_Create carves four pictures, so the fifth is slack, which also covers fieldPred, as
  // that has no term here. For 176x144: 5 * 55120 + 10560 + 24 + 5616 = 291800.
  const int64_t size = 5 * ((p + 1) * s + 2 * (p / 2) * (s / 2)) + 2 * (cols * 192 + cols * rows * 32) +
                       (cols * rows) / 4 + 5616;
  param->workSize = static_cast<int32_t>(size);
  return kOk;
}

// The handle is the context itself, inside param->workMemory, so the caller must keep that memory
// in place while using it. *handle is written only on success.
int32_t MPEG4DEC_Create(MPEG4DEC_PARAM* param, void** handle) {
  if (!param || !handle) return kErrNull;
  if (!param->workMemory) return kErrMemory;
  // MPEG4DEC_GetMemSize overwrites workSize, so the caller's value is kept for the comparison and
  // restored afterwards. If the memory is too small, param->workSize is left holding the required
  // size.
  const int32_t kept = param->workSize;
  if (param->width <= 0 || param->height <= 0) return kErrMemory;
  MPEG4DEC_GetMemSize(param);
  if (static_cast<uint32_t>(kept) < static_cast<uint32_t>(param->workSize)) return kErrMemory;
  param->workSize = kept;
  Mpeg4DspSetup();
  uint8_t* mem = static_cast<uint8_t*>(param->workMemory);
  const uint32_t size = static_cast<uint32_t>(kept);
  // Clearing comes before the context is set up; fields not assigned below, such as postFlags and
  // userDataOn, rely on starting at zero.
  std::memset(mem, 0, size);
  // Bytes to the next 64-byte boundary: an address ending in 0x10 gives 48, an aligned one gives
  // 0.
  const uint32_t lead = static_cast<uint32_t>((64 - (reinterpret_cast<uintptr_t>(mem) & 63)) & 63);
  if (uint64_t(lead) + sizeof(MPEG4DEC_CONTEXT) >= size) return kErrMemory;
  MPEG4DEC_CONTEXT* c = reinterpret_cast<MPEG4DEC_CONTEXT*>(mem + lead);
  c->arena = mem + lead + sizeof(MPEG4DEC_CONTEXT);
  c->arenaSize = size - lead - static_cast<uint32_t>(sizeof(MPEG4DEC_CONTEXT));
  c->arenaUsed = 0;

  const Geometry g = GeometryOf(param->width, param->height);
  c->outputMode = 3;
  c->width = param->width;
  c->height = param->height;
  c->mbCols = g.cols;
  c->mbRows = g.rows;
  c->widthR = g.cols * 16;
  c->heightR = g.rows * 16;
  c->stride = g.stride;
  c->paddedRows = g.padded;
  c->timeResolution = 1;
  c->dequantIntra = Slot(g_mpeg4Dsp.DequantIntraH263);
  c->textureInter = TextureInterH263;

  Mpeg4Picture* pics[4] = {&c->cur, &c->ref, &c->old, &c->scratch};
  for (Mpeg4Picture* p : pics) {
    uint8_t* y = static_cast<uint8_t*>(Carve(c, g.lumaBlock));
    uint8_t* cb = static_cast<uint8_t*>(Carve(c, g.chromaBlock));
    uint8_t* cr = static_cast<uint8_t*>(Carve(c, g.chromaBlock));
    if (!y || !cb || !cr) return kErrMemory;
    // Plane pointers address the first picture sample, past the border, so negative offsets reach
    // the padding. At stride 208 the origin is 208 * 16 + 16 = 3344 bytes into the block.
    p->y = y + static_cast<ptrdiff_t>(g.stride) * 16 + 16;
    p->cb = cb + static_cast<ptrdiff_t>(g.stride / 2) * 8 + 8;
    p->cr = cr + static_cast<ptrdiff_t>(g.stride / 2) * 8 + 8;
  }
  const uint32_t count = static_cast<uint32_t>(g.cols * g.rows);
  c->matrices = static_cast<int16_t*>(Carve(c, 256));
  // Six blocks of 64 16-bit coefficients make 768 bytes.
  c->coeffs = static_cast<int16_t*>(Carve(c, 768, 128));
  c->mbCur = static_cast<Mpeg4MbInfo*>(Carve(c, 16 * count));
  c->mbRef = static_cast<Mpeg4MbInfo*>(Carve(c, 16 * count));
  c->mvCur = static_cast<Mpeg4MbVectors*>(Carve(c, 16 * count));
  c->fieldPred = static_cast<uint8_t*>(Carve(c, count));
  c->mvRef = static_cast<Mpeg4MbVectors*>(Carve(c, 16 * count));
  c->predRows[0] = static_cast<int16_t*>(Carve(c, 192 * static_cast<uint32_t>(g.cols)));
  c->predRows[1] = static_cast<int16_t*>(Carve(c, 192 * static_cast<uint32_t>(g.cols)));
  // Pictures under four macroblocks still get one byte.
  c->wmBuffer = static_cast<uint8_t*>(Carve(c, count >> 2 ? count >> 2 : 1));
  if (!c->matrices || !c->coeffs || !c->mbCur || !c->mbRef || !c->mvCur || !c->fieldPred || !c->mvRef ||
      !c->predRows[0] || !c->predRows[1] || !c->wmBuffer)
    return kErrMemory;
  // The intra matrix takes entries 0 to 63 and the non-intra matrix starts at 64; code using
  // c->matrices depends on this split.
  std::memcpy(c->matrices, kDefaultIntraMatrix, sizeof kDefaultIntraMatrix);
  std::memcpy(c->matrices + 64, kDefaultNonIntraMatrix, sizeof kDefaultNonIntraMatrix);
  *handle = c;
  return kOk;
}

int32_t MPEG4DEC_SetDeblock(void* handle, int32_t on) {
  if (!handle) return kErrNull;
  if (on) Ctx(handle)->postFlags |= kPostLuma | kPostChroma;
  else Ctx(handle)->postFlags &= ~(kPostLuma | kPostChroma);
  return kOk;
}

// Has no effect until MPEG4DEC_SetDeblock turns the filter on, because WriteOutput tests only the
// luma and chroma flags.
int32_t MPEG4DEC_SetDeblockSmoothing(void* handle, int32_t on) {
  if (!handle) return kErrNull;
  if (on) Ctx(handle)->postFlags |= kPostSmooth;
  else Ctx(handle)->postFlags &= ~static_cast<uint32_t>(kPostSmooth);
  return kOk;
}

// Bits above the lowest two are dropped. ChooseSlot uses the value to place VOPs, and
// MPEG4DEC_DecodeGroup uses its bits to pick units.
int32_t MPEG4DEC_SetOutputMode(void* handle, uint32_t mode) {
  if (!handle) return kErrMemory;
  Ctx(handle)->outputMode = mode & 3;
  return kOk;
}

int32_t MPEG4DEC_EnableUserData(void* handle, int32_t on) {
  if (!handle) return kErrNull;
  Ctx(handle)->userDataOn = on;
  return kOk;
}

// The payload pointer refers to the decoder's own buffer, not a copy, and is stored even when the
// length returned is 0.
int32_t MPEG4DEC_GetUserData(void* handle, uint8_t** payload) {
  if (!handle || !payload) return kErrNull;
  MPEG4DEC_CONTEXT* c = Ctx(handle);
  uint32_t len = c->wmExpected;
  // The collected bytes count only if they start with the expected head, fit the capacity and have
  // arrived in full.
  if (!c->userDataOn) len = 0;
  else if (c->wmBytes < 6 || std::memcmp(c->wmBuffer, "ZWMI", 4) != 0 || len > WatermarkCapacity(c) ||
           c->wmBytes < len)
    len = 0;
  // The verdict is written back, so a rejected length stays 0 for later calls until wmExpected is
  // set anew.
  c->wmExpected = len;
  *payload = c->wmBuffer + 6;
  // The pointer skips the 6-byte head; the length describes the same bytes.
  return len >= 6 ? static_cast<int32_t>(len - 6) : 0;
}

// Decodes every unit of one buffer into slot 0; if it holds several VOPs, the later ones overwrite
// the earlier.
int32_t MPEG4DEC_Decode(void* handle, MPEG4DEC_FRAME* frame) {
  if (!handle || !frame) return kErrNull;
  if (!frame->input) return kErrMemory;
  if (frame->inputLen < 4) return kErrLength;
  MPEG4DEC_CONTEXT* c = Ctx(handle);
  // These are the macroblock-rounded sizes, while rows in the planes are c->width apart: width 180
  // reports 192 but is packed at 180.
  frame->widthOut = c->widthR;
  frame->heightOut = c->heightR;
  CallState st = {frame->planes, -1, 0, false};
  const int32_t r = ActOnInput(c, frame->input, static_cast<size_t>(frame->inputLen), &st);
  if (r != kOk) return r;
  // A buffer holding just headers ends here with kErrStream, although its headers have been
  // processed.
  return st.decoded ? kOk : kErrStream;
}

// Works without a decoder handle and reads the first video object layer header. The caller must
// point info->interlaced at its own storage beforehand.
int32_t MPEG4DEC_ParseVOL(const uint8_t* data, int32_t length, MPEG4DEC_VOL_INFO* info) {
  if (!data) return kErrMemory;
  if (!info || !info->interlaced) return kErrNull;
  if (length < 4) return kErrLength;
  const size_t size = static_cast<size_t>(length);
  for (size_t p = FindPrefix(data, size, 0); p != kNoPrefix; p = FindPrefix(data, size, p + 3)) {
    if (data[p + 3] < 0x20 || data[p + 3] > 0x2F) continue;
    Mpeg4BitReader br;
    BrInit(&br, data, size);
    BrSetUnit(&br, p, size - p);
    BrSkip(&br, 32);
    return ParseVolSize(&br, &info->width, &info->height, info->interlaced);
  }
  return kErrUnsupported;
}

// Peeks at the first VOP without decoding: the coding type is the top two bits after the start
// code, so a byte 0x50 gives 1. An S-VOP returns kErrStream with *type still set.
int32_t MPEG4DEC_GetVopType(const uint8_t* data, int32_t length, int32_t* type) {
  if (!data) return kErrMemory;
  if (!type) return kErrNull;
  if (length < 4) return kErrLength;
  const size_t size = static_cast<size_t>(length);
  for (size_t p = FindPrefix(data, size, 0); p != kNoPrefix; p = FindPrefix(data, size, p + 3)) {
    if (data[p + 3] != 0xB6) continue;
    *type = p + 4 < size ? data[p + 4] >> 6 : 0;
    return *type == kVopS ? kErrStream : kOk;
  }
  return kErrStream;
}

// For 176x144 this gives 36816 + 18304 + 304 = 55424 bytes; CopyReference uses 36880 + 2 * 9216 +
// 48 = 55360 of them.
int32_t MPEG4DEC_GetReferenceSize(void* handle, int32_t* size) {
  if (!handle || !size) return kErrNull;
  const MPEG4DEC_CONTEXT* c = Ctx(handle);
  const int32_t w = c->widthR, h = c->heightR;
  *size = (w + 32) * (h + 33) + ((h + 32) / 2) * ((w + 32) / 2) * 2 + 304;
  return kOk;
}

namespace {

// The twelve 32-bit timing words, in instance order.
void TimingWords(MPEG4DEC_CONTEXT* c, uint32_t* w, bool load) {
  int64_t* times[4] = {&c->vopTime, &c->timeBase, &c->prevTimeBase, &c->refTime};
  int32_t* words[4] = {&c->trd, &c->trb, &c->timeResolution, &c->timeIncBits};
  for (int i = 0; i < 4; ++i) {
    if (load) {
      *times[i] = static_cast<int64_t>(uint64_t(w[2 * i]) | (uint64_t(w[2 * i + 1]) << 32));
    } else {
      // Low word first: 0x100000002 becomes 2, then 1. The load branch relies on the same order.
      w[2 * i] = static_cast<uint32_t>(*times[i]);
      w[2 * i + 1] = static_cast<uint32_t>(static_cast<uint64_t>(*times[i]) >> 32);
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (load) *words[i] = static_cast<int32_t>(w[8 + i]);
    else w[8 + i] = static_cast<uint32_t>(*words[i]);
  }
}

// Moves the newest reference with its borders, as luma, Cb, Cr and then 48 bytes of timing. Sizes
// come from this context, so a saved buffer fits only a decoder of the same macroblock dimensions.
// Vectors, macroblock info and c->old are not included.
int32_t CopyReference(void* handle, uint8_t* buf, bool load) {
  MPEG4DEC_CONTEXT* c = Ctx(handle);
  const Geometry g = GeometryOf(c->width, c->height);
  uint8_t* blocks[3] = {LumaBlock(c, c->ref), ChromaBlock(c, c->ref.cb), ChromaBlock(c, c->ref.cr)};
  const uint32_t sizes[3] = {g.lumaBlock, g.chromaBlock, g.chromaBlock};
  for (int i = 0; i < 3; ++i) {
    if (load) std::memcpy(blocks[i], buf, sizes[i]);
    else std::memcpy(buf, blocks[i], sizes[i]);
    buf += sizes[i];
  }
  // A local array is used because buf need not be aligned for 32-bit access.
  uint32_t w[12];
  if (load) {
    std::memcpy(w, buf, sizeof w);
    TimingWords(c, w, true);
  } else {
    TimingWords(c, w, false);
    std::memcpy(buf, w, sizeof w);
  }
  return kOk;
}

}  // namespace

int32_t MPEG4DEC_SaveReference(void* handle, uint8_t* dst) {
  if (!handle) return kErrNull;
  if (!dst) return kErrMemory;
  return CopyReference(handle, dst, false);
}

// The cast drops const for the shared helper, which only reads the buffer when loading.
int32_t MPEG4DEC_LoadReference(void* handle, const uint8_t* src) {
  if (!handle) return kErrNull;
  if (!src) return kErrMemory;
  return CopyReference(handle, const_cast<uint8_t*>(src), true);
}

// Returns the last non-zero tag, or an error code from the first failing unit; slots written
// before the failure keep their pictures.
int32_t MPEG4DEC_DecodeUnits(void* handle, const MPEG4DEC_UNIT* units, int32_t count, int32_t mode,
                             uint8_t* const* planes) {
  if (!handle || !units || !planes || !PlanesOk(planes)) return kErrMemory;
  if (mode < 0 || mode > 2 || count < 0) return kErrLength;
  MPEG4DEC_CONTEXT* c = Ctx(handle);
  CallState st = {planes, mode, 0, false};
  for (int32_t i = 0; i < count; ++i) {
    const MPEG4DEC_UNIT& u = units[i];
    if (!u.data || u.length < 4) return kErrStream;
    const size_t size = static_cast<size_t>(u.length);
    const size_t p = FindPrefix(u.data, size, 0);
    if (p == kNoPrefix) return kErrStream;
    // Only the first start-code unit of each entry is acted on; bytes from a second prefix onwards
    // are ignored.
    const size_t next = FindPrefix(u.data, size, p + 3);
    BrInit(&c->br, u.data, size);
    const int32_t r = ActOnUnit(c, p, (next == kNoPrefix ? size : next) - p, &st);
    if (r != kOk) return r;
  }
  return st.result;
}

// Unlike MPEG4DEC_DecodeUnits, it handles all start-code units in an entry. `units` must hold mode
// + 1 entries, and empty ones are skipped instead of failing the call.
int32_t MPEG4DEC_DecodeGroup(void* handle, const MPEG4DEC_UNIT* units, int32_t mode, uint8_t* const* planes) {
  if (!handle || !units || !planes || !PlanesOk(planes)) return kErrMemory;
  if (mode < 0 || mode > 2) return kErrLength;
  MPEG4DEC_CONTEXT* c = Ctx(handle);
  CallState st = {planes, mode, 0, false};
  for (int32_t i = 0; i <= mode; ++i) {
    // Entry 0 is always taken; bit 0 of outputMode admits entry 1 and bit 1 admits entry 2.
    if ((i == 1 && !(c->outputMode & 1)) || (i == 2 && !(c->outputMode & 2))) continue;
    const MPEG4DEC_UNIT& u = units[i];
    if (!u.data || u.length <= 0) continue;
    const int32_t r = ActOnInput(c, u.data, static_cast<size_t>(u.length), &st);
    if (r != kOk) return r;
  }
  return st.result;
}

int32_t MPEG4DEC_GetVersion() { return 0x0800185D; }

int32_t MPEG4DEC_InterpolateField(const uint8_t* fieldA, const uint8_t* fieldB, uint8_t* dst, int32_t width,
                                  int32_t lines, int32_t srcStride, int32_t dstStride, int32_t fieldChoice) {
  // Needs no decoder handle, so the function table may not have been filled by MPEG4DEC_Create
  // yet.
  if (!Slot(g_mpeg4Dsp.DeinterlaceLines)) Mpeg4DspSetup();
  Slot(g_mpeg4Dsp.DeinterlaceLines)(fieldA, fieldB, dst, width, lines, srcStride, dstStride, fieldChoice ? 1 : 0);
  return kOk;
}
