/*
 * Decodes the macroblocks of I-, P- and B-pictures: reads modes, quantisers and vectors, builds
 * the motion-compensated prediction and hands textures to the intra or residual decoder. Each
 * picture loop keeps a Walk, and NextPosition moves it before a macroblock is read, following
 * video packet headers. Vectors go into mvCur as they are decoded, because later macroblocks and
 * blocks predict from them; B-pictures read the stored modes and vectors of their reference
 * instead. PadPictureEdges extends a picture's borders so that vectors may point outside it.
 */
#include "codecs/mpeg4/Mpeg4Macroblock.h"

#include <cstddef>
#include <cstring>

#include "codecs/mpeg4/Mpeg4Headers.h"
#include "codecs/mpeg4/Mpeg4QpelPredict.h"
#include "codecs/mpeg4/Mpeg4Texture.h"
#include "codecs/mpeg4/Mpeg4Vlc.h"
#include "codecs/mpeg4/Mpeg4HalfPel.h"

namespace mpeg4 {
namespace {

// Change of quantiser for the two-bit code, in code order: code 1 lowers it by 2.
const int32_t kDquant[4] = {-1, -2, 1, 2};
// Rounding added after halving, by the two low bits of the vector; fractions of a chroma half
// sample go to the half-sample position.
const int32_t kT4[4] = {0, 1, 0, 0};
// The same for a sum of four vectors, by its low four bits: remainders 0..2 round down, 3..13 to
// the half sample, 14 and 15 up.
const int32_t kT16[16] = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1};

inline int32_t ClampQ(int32_t q) { return q < 1 ? 1 : (q > 31 ? 31 : q); }
inline int32_t Clip(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Equals c held between the smaller and larger of a and b: 3, 9, 5 gives 5.
inline int32_t Median(int32_t a, int32_t b, int32_t c) {
  const int32_t mx = a > b ? a : b, mn = a > b ? b : a;
  return c > mx ? mx : (c < mn ? mn : c);
}

// The running macroblock position and video packet of one loop.
struct Walk {
  // Both the loop counter and the current macroblock; a video packet header can move it.
  int32_t n = 0;
  int32_t col = 0, row = 0;
  int32_t first = 0;   // first macroblock of the video packet
  int32_t quant = 0;   // running quantiser
  // -1 means no row has been started, so the first row does not swap the prediction stores.
  int32_t lastRow = -1;
  bool newPacket = false;
};

// Before each macroblock: the video packet reader and the row bookkeeping.
void NextPosition(MPEG4DEC_CONTEXT* c, Walk* w, bool swapRows) {
  w->newPacket = false;
  // Zero means the position simply runs on. Otherwise decoding resumes at the returned macroblock,
  // and prediction may not reach back before it.
  const int32_t mbn = ReadVideoPacketHeader(c);
  if (mbn) {
    w->n = mbn;
    w->first = mbn;
    w->quant = c->quant;
    w->newPacket = true;
  }
  w->col = w->n % c->mbCols;
  w->row = w->n / c->mbCols;
  if (w->row != w->lastRow) {
    // The finished row becomes the row above, and the older store is reused for the new row. If a
    // packet skips rows there is still one swap; the stale store is not read, since the
    // macroblocks above then lie before the packet's first one.
    if (swapRows && w->lastRow >= 0) {
      int16_t* t = c->predRows[0];
      c->predRows[0] = c->predRows[1];
      c->predRows[1] = t;
    }
    w->lastRow = w->row;
  }
}

// The clamp keeps the running quantiser usable as a divisor: 31 with a change of +2 stays 31.
int32_t ReadDquant(Mpeg4BitReader* br, int32_t q) { return ClampQ(q + kDquant[BrRead(br, 2)]); }

// One vector component: predictor plus the decoded difference, in range.
int32_t ReadVectorComponent(Mpeg4BitReader* br, int32_t fcode, int32_t pred) {
  const int32_t code = ReadMotionCode(br);
  int32_t diff = code;
  // A zero code has no residual bits in the stream, and neither has fcode 1; reading some here
  // would put the reader out of step.
  if (fcode > 1 && code != 0) {
    const int32_t f = 1 << (fcode - 1);
    const int32_t residual = static_cast<int32_t>(BrRead(br, fcode - 1));
    // The code selects a group of f magnitudes and the residual one within it: fcode 3, code -5,
    // residual 2 gives 4 * 4 + 2 + 1 = 19, so the difference is -19.
    const int32_t mag = ((code < 0 ? -code : code) - 1) * f + residual + 1;
    diff = code < 0 ? -mag : mag;
  }
  return WrapVector(pred + diff, fcode);
}

// Candidate vector of block `blk` of the macroblock at (col, row), or
// nothing when that macroblock is outside the picture or the video packet.
bool Candidate(const MPEG4DEC_CONTEXT* c, int32_t col, int32_t row, int32_t blk, int32_t first, bool combineFields,
               Mpeg4Mv* out) {
  if (col < 0 || row < 0 || col >= c->mbCols) return false;
  const int32_t n = row * c->mbCols + col;
  // Macroblocks before the packet's first one are unusable, even if decoded, so that packets stay
  // independent.
  if (n < first) return false;
  const Mpeg4MbVectors& v = c->mvCur[n];
  if (combineFields && c->fieldPred[n]) {
    // Elements 0 and 2 are the vectors of the two fields. Their average puts a half on the odd
    // neighbour: a sum of 5 gives 3, and 7 also gives 3.
    const int32_t sx = v.v[0].x + v.v[2].x, sy = v.v[0].y + v.v[2].y;
    out->x = static_cast<int16_t>((sx >> 1) | (sx & 1));
    out->y = static_cast<int16_t>((sy >> 1) | (sy & 1));
  } else {
    *out = v.v[blk];
  }
  return true;
}

// Median predictor of block `blk` (0 for one-vector and field vectors).
Mpeg4Mv PredictVector(const MPEG4DEC_CONTEXT* c, int32_t col, int32_t row, int32_t blk, int32_t first,
                      bool fourVector) {
  struct Src {
    int32_t dc, dr, b;
  };
  // Indexed by block, then left, above and above-right (or its substitute), as column offset, row
  // offset and block number. Block 3 finds all three inside its own macroblock.
  static const Src kTable[4][3] = {
      {{-1, 0, 1}, {0, -1, 2}, {1, -1, 2}},
      {{0, 0, 0}, {0, -1, 3}, {1, -1, 2}},
      {{-1, 0, 3}, {0, 0, 0}, {0, 0, 1}},
      {{0, 0, 2}, {0, 0, 0}, {0, 0, 1}},
  };
  Mpeg4Mv cand[3] = {};
  int avail = 0, last = 0;
  for (int i = 0; i < 3; ++i) {
    const Src& s = kTable[blk][i];
    const bool self = s.dc == 0 && s.dr == 0;
    bool ok;
    if (self) {
      // Reads vectors of the macroblock being decoded, so the caller must have stored the earlier
      // blocks in mvCur first.
      cand[i] = c->mvCur[row * c->mbCols + col].v[s.b];
      ok = true;
    } else {
      // One-vector and field macroblocks see a field neighbour as its averaged vector; four-vector
      // blocks take that neighbour's block vector unchanged.
      ok = Candidate(c, col + s.dc, row + s.dr, s.b, first, !fourVector, &cand[i]);
      if (!ok) cand[i] = {0, 0};
    }
    if (ok) {
      ++avail;
      last = i;
    }
  }
  // A single usable candidate is taken as it is. With two, the missing one takes part as zero: 4,
  // 10 and 0 give 4.
  if (avail == 0) return {0, 0};
  if (avail == 1) return cand[last];
  return {static_cast<int16_t>(Median(cand[0].x, cand[1].x, cand[2].x)),
          static_cast<int16_t>(Median(cand[0].y, cand[1].y, cand[2].y))};
}

// Limits of the vectors used for prediction, so that no reference block
// starts more than 16 luma samples outside the picture.
struct Limits {
  int32_t lx, hx, ly, hy, h;
};
Limits LimitsOf(const MPEG4DEC_CONTEXT* c, int32_t col, int32_t row) {
  // Sixteen luma samples in vector units: 64 quarter samples or 32 half samples.
  const int32_t u = c->quarterSample ? 64 : 32;
  // In half samples with col = 2 and 10 columns, x is held to -96..256: the block at 32 may start
  // from -16 up to 160, the picture width.
  return {-(col + 1) * u, (c->mbCols - col) * u, -(row + 1) * u, (c->mbRows - row) * u, u / 2};
}
Mpeg4Mv LimitOne(const Limits& l, Mpeg4Mv v) {
  return {static_cast<int16_t>(Clip(v.x, l.lx, l.hx)), static_cast<int16_t>(Clip(v.y, l.ly, l.hy))};
}
Mpeg4Mv LimitBlock(const Limits& l, Mpeg4Mv v, int32_t blk) {
  // An 8x8 block starts or ends 8 samples inside its macroblock, so it may go h further on the
  // side away from its own position.
  const int32_t x = (blk & 1) ? Clip(v.x, l.lx - l.h, l.hx) : Clip(v.x, l.lx, l.hx + l.h);
  const int32_t y = (blk & 2) ? Clip(v.y, l.ly - l.h, l.hy) : Clip(v.y, l.ly, l.hy + l.h);
  return {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

// Division truncates, so -3 gives -1, where a right shift would give -2.
inline int32_t HalveTowardZero(int32_t v) { return v / 2; }

// Luma and chroma prediction of a one-vector block from `ref`.
void PredictOne(MPEG4DEC_CONTEXT* c, const Mpeg4Picture& ref, int32_t col, int32_t row, Mpeg4Mv v, bool avg,
                uint32_t rnd) {
  const int32_t s = c->stride, cs = s / 2;
  // Limited before the chroma vector is derived, so that chroma also stays within its narrower
  // margin. The caller's vector is a copy and keeps its decoded value for prediction.
  v = LimitOne(LimitsOf(c, col, row), v);
  const int32_t x = 16 * col, y = 16 * row;
  int32_t cvx = v.x, cvy = v.y;
  if (c->quarterSample) {
    (avg ? QpelMcAvg16x16 : QpelMcPut16x16)(c->cur.y, ref.y, c->scratch.y, x, y, v.x, v.y, s, rnd);
    // Brings quarter samples to half samples, the unit ChromaFromOne expects.
    cvx = HalveTowardZero(cvx);
    cvy = HalveTowardZero(cvy);
  } else {
    Slot(avg ? g_mpeg4Dsp.McAvg16x16 : g_mpeg4Dsp.McPut16x16)(c->cur.y, ref.y, x, y, v.x, v.y, s, rnd);
  }
  const McFn chroma = Slot(avg ? g_mpeg4Dsp.McAvg8x8 : g_mpeg4Dsp.McPut8x8);
  cvx = ChromaFromOne(cvx);
  cvy = ChromaFromOne(cvy);
  chroma(c->cur.cb, ref.cb, 8 * col, 8 * row, cvx, cvy, cs, rnd);
  chroma(c->cur.cr, ref.cr, 8 * col, 8 * row, cvx, cvy, cs, rnd);
}

// Luma of four 8x8 blocks and chroma from the four vectors. `halveSum`
// selects the quarter-sample chroma rule of direct mode.
void PredictFour(MPEG4DEC_CONTEXT* c, const Mpeg4Picture& ref, int32_t col, int32_t row, const Mpeg4Mv* vin,
                 bool avg, uint32_t rnd, bool halveSum) {
  const int32_t s = c->stride, cs = s / 2;
  const Limits l = LimitsOf(c, col, row);
  int32_t sx = 0, sy = 0;
  for (int32_t i = 0; i < 4; ++i) {
    // Chroma is built from the limited vectors too, not from those in vin.
    const Mpeg4Mv v = LimitBlock(l, vin[i], i);
    const int32_t x = 16 * col + 8 * (i & 1), y = 16 * row + 8 * (i >> 1);
    if (c->quarterSample) {
      (avg ? QpelMcAvg8x8 : QpelMcPut8x8)(c->cur.y, ref.y, c->scratch.y, x, y, v.x, v.y, s, rnd);
      // The order of halving matters: four components of 3 sum to 4 when halved one by one, but to
      // 6 when the sum is halved afterwards.
      sx += halveSum ? v.x : HalveTowardZero(v.x);
      sy += halveSum ? v.y : HalveTowardZero(v.y);
    } else {
      Slot(avg ? g_mpeg4Dsp.McAvg8x8 : g_mpeg4Dsp.McPut8x8)(c->cur.y, ref.y, x, y, v.x, v.y, s, rnd);
      sx += v.x;
      sy += v.y;
    }
  }
  if (c->quarterSample && halveSum) {
    sx = HalveTowardZero(sx);
    sy = HalveTowardZero(sy);
  }
  // The sum of four half-sample vectors becomes one chroma vector for the whole 8x8 chroma block.
  const int32_t cvx = ChromaFromFour(sx), cvy = ChromaFromFour(sy);
  const McFn chroma = Slot(avg ? g_mpeg4Dsp.McAvg8x8 : g_mpeg4Dsp.McPut8x8);
  chroma(c->cur.cb, ref.cb, 8 * col, 8 * row, cvx, cvy, cs, rnd);
  chroma(c->cur.cr, ref.cr, 8 * col, 8 * row, cvx, cvy, cs, rnd);
}

// The source of a field block: `lines` + 1 lines two rows apart and `w` + 1
// columns from (x, y) of a plane padded by `margin`. Vectors are held to the
// frame's limits, which a field block, reaching twice as many rows, can still
// leave; its lines are then read from the nearest padded sample (what the
// padding repeats) into `tmp`. *step is the distance between its lines.
const uint8_t* FieldSource(const uint8_t* plane, int32_t stride, int32_t width, int32_t height, int32_t margin,
                           int32_t x, int32_t y, int32_t w, int32_t lines, uint8_t* tmp, int32_t* step) {
  // Tests the last column and line that will be read, x + w and y + 2 * lines, so the direct
  // pointer is used just when the whole block lies in the padded plane.
  if (x >= -margin && x + w < width + margin && y >= -margin && y + 2 * lines < height + margin) {
    *step = 2 * stride;
    return plane + static_cast<ptrdiff_t>(y) * stride + x;
  }
  for (int32_t k = 0; k <= lines; ++k) {
    // Coordinates are held one by one, so tmp must have room for (lines + 1) * (w + 1) bytes.
    const int32_t r = Clip(y + 2 * k, -margin, height + margin - 1);
    for (int32_t j = 0; j <= w; ++j) {
      tmp[k * (w + 1) + j] = plane[static_cast<ptrdiff_t>(r) * stride + Clip(x + j, -margin, width + margin - 1)];
    }
  }
  *step = w + 1;
  return tmp;
}

// Field prediction of a P macroblock: each field of the macroblock from the
// chosen reference field, half samples only.
void PredictFields(MPEG4DEC_CONTEXT* c, int32_t col, int32_t row, const Mpeg4Mv* vin, uint32_t rnd) {
  const int32_t s = c->stride, cs = s / 2;
  const Limits l = LimitsOf(c, col, row);
  Mpeg4Mv v[4];
  for (int32_t i = 0; i < 4; ++i) v[i] = LimitBlock(l, vin[i], i);
  const Mpeg4Picture& ref = c->ref;
  for (int32_t f = 0; f < 2; ++f) {
    // Selects the first reference line, 0 or 1; steps of two lines then stay within that field.
    const int32_t sel = f == 0 ? c->topFieldRef : c->bottomFieldRef;
    for (int32_t half = 0; half < 2; ++half) {
      const Mpeg4Mv mv = v[2 * f + half];
      const int32_t vy = mv.y;
      // One line and one column more than the block, needed to interpolate half samples.
      uint8_t tmp[9 * 9];
      int32_t step = 0;
      // The vertical component is twice a field vector in half samples. For vy = 6 the field
      // vector is 3: one whole field line, which is two frame lines, plus a half sample flagged by
      // (vy >> 1) & 1.
      const uint8_t* src = FieldSource(ref.y, s, c->widthR, c->heightR, 16, 16 * col + 8 * half + (mv.x >> 1),
                                       16 * row + sel + (vy >> 2) * 2, 8, 8, tmp, &step);
      // Starts on line f of the macroblock, so the two passes fill alternate lines.
      uint8_t* dst = c->cur.y + static_cast<ptrdiff_t>(16 * row + f) * s + 16 * col + 8 * half;
      FieldMcPut8x8(src, dst, 0, 0, mv.x, (vy >> 1) & 1, step, rnd);
    }
    const Mpeg4Mv mv = v[2 * f];
    // Back to field units before halving for chroma: mv.y = 6 gives fy = 3 and cy = 1, a half
    // sample and no whole line.
    const int32_t fy = mv.y >> 1;
    const int32_t cy = (fy >> 1) + kT4[fy & 3];
    const int32_t cx = (mv.x >> 1) + kT4[mv.x & 3];
    // Clearing the low bit of cy leaves whole field lines counted in frame lines, (cy >> 1) * 2;
    // the bit itself is passed on as the half-sample flag.
    const int32_t sx = 8 * col + (cx >> 1), sy = 8 * row + sel + (cy & ~1);
    const ptrdiff_t dstOff = static_cast<ptrdiff_t>(8 * row + f) * cs + 8 * col;
    uint8_t tmpB[9 * 5], tmpR[9 * 5];
    int32_t stepB = 0, stepR = 0;
    const uint8_t* cb = FieldSource(ref.cb, cs, c->widthR / 2, c->heightR / 2, 8, sx, sy, 8, 4, tmpB, &stepB);
    const uint8_t* cr = FieldSource(ref.cr, cs, c->widthR / 2, c->heightR / 2, 8, sx, sy, 8, 4, tmpR, &stepR);
    FieldMcPut8x4(cb, c->cur.cb + dstOff, 0, 0, cx, cy & 1, stepB, rnd);
    FieldMcPut8x4(cr, c->cur.cr + dstOff, 0, 0, cx, cy & 1, stepR, rnd);
  }
}

}  // namespace

// Brings a vector into -32f..32f-1 by one step of the range size 64f. With fcode 1, 40 becomes -24
// and -35 becomes 29. fcode must be at least 1, or the shift count is negative.
int32_t WrapVector(int32_t v, int32_t fcode) {
  const int32_t f = 1 << (fcode - 1);
  const int32_t low = -32 * f, high = 32 * f - 1;
  if (v < low) v += 64 * f;
  if (v > high) v -= 64 * f;
  return v;
}

// A luma vector of 5 half samples gives 2 + 1 = 3 chroma half samples.
int32_t ChromaFromOne(int32_t v) { return (v >> 1) + kT4[v & 3]; }
// The shift by 3 averages four vectors and halves for chroma: a sum of 14 gives 1 + 1 = 2.
int32_t ChromaFromFour(int32_t sum) { return (sum >> 3) + kT16[sum & 15]; }

int32_t DecodeIVop(MPEG4DEC_CONTEXT* c) {
  Mpeg4BitReader* br = &c->br;
  const int32_t count = c->mbCols * c->mbRows;
  // Intra macroblocks have no motion, so whatever reads this picture's vectors finds zeros instead
  // of those of an earlier picture.
  std::memset(c->mvCur, 0, sizeof(Mpeg4MbVectors) * static_cast<size_t>(count));
  Walk w;
  w.quant = c->quant;
  for (w.n = 0; w.n < count; ++w.n) {
    // Runs before any macroblock bits are read, since a packet header may stand there and change
    // position and quantiser.
    NextPosition(c, &w, true);
    if (BrBeyondUnit(br)) return kErrStream;
    const int32_t v = ReadMcbpcIntra(br);
    if (v < 0 || v == kMcbpcStuffing) return kErrStream;
    Mpeg4MbInfo& mb = c->mbCur[w.n];
    // The low three bits hold the macroblock type, and the bits from 4 up the chroma pattern.
    mb.mode = v & 7;
    const int32_t acPred = static_cast<int32_t>(BrRead1(br));
    // Four luma bits above two chroma bits: a cbpy of 9 with chroma 2 gives 38.
    mb.cbp = ReadCbpy(br) * 4 + (v >> 4);
    // Updated before it is stored, and kept in the walk, so the following macroblocks inherit the
    // change.
    if (mb.mode == kMbIntraQ) w.quant = ReadDquant(br, w.quant);
    mb.quant = w.quant;
    mb.dctType = c->interlaced ? static_cast<int32_t>(BrRead1(br)) : 0;
    DecodeIntraTexture(c, &mb, w.col, w.row, acPred, w.first);
  }
  return kOk;
}

int32_t DecodePVop(MPEG4DEC_CONTEXT* c) {
  Mpeg4BitReader* br = &c->br;
  const int32_t count = c->mbCols * c->mbRows;
  const uint32_t rnd = static_cast<uint32_t>(c->roundingType);
  // The flag is set below just for field macroblocks, so flags left from an earlier picture would
  // make Candidate average the wrong vectors.
  std::memset(c->fieldPred, 0, static_cast<size_t>(count));
  Walk w;
  w.quant = c->quant;
  for (w.n = 0; w.n < count; ++w.n) {
    NextPosition(c, &w, true);
    if (BrBeyondUnit(br)) return kErrStream;
    Mpeg4MbInfo& mb = c->mbCur[w.n];
    Mpeg4MbVectors& mv = c->mvCur[w.n];
    if (BrRead1(br)) {  // not_coded
      mb = {kMbNotCoded, w.quant, 0, 0};
      // The macroblock still counts as a candidate for its neighbours, with a zero vector.
      std::memset(&mv, 0, sizeof mv);
      PredictOne(c, c->ref, w.col, w.row, {0, 0}, false, rnd);
      continue;
    }
    const int32_t v = ReadMcbpcInter(br);
    // Types above 4 are refused along with read failures and stuffing.
    if (v < 0 || v == kMcbpcStuffing || (v & 7) > 4) return kErrStream;
    mb.mode = v & 7;
    const bool intra = IsIntraMode(mb.mode);
    const int32_t acPred = intra ? static_cast<int32_t>(BrRead1(br)) : 0;
    const int32_t cbpy = ReadCbpy(br);
    // Inter macroblocks carry the luma pattern inverted: a cbpy of 4 means 11, so with chroma 1
    // the pattern is 45.
    mb.cbp = (intra ? cbpy : 15 - cbpy) * 4 + (v >> 4);
    if (mb.mode == kMbInterQ || mb.mode == kMbIntraQ) w.quant = ReadDquant(br, w.quant);
    mb.quant = w.quant;
    mb.dctType = 0;
    bool field = false;
    if (c->interlaced) {
      // The flag is in the stream just when there can be a texture to apply it to.
      if (intra || mb.cbp) mb.dctType = static_cast<int32_t>(BrRead1(br));
      if (mb.mode == kMbInter || mb.mode == kMbInterQ) {
        field = BrRead1(br) != 0;
        if (field) {
          c->topFieldRef = static_cast<int32_t>(BrRead1(br));
          c->bottomFieldRef = static_cast<int32_t>(BrRead1(br));
        }
      }
    }
    const int32_t fc = c->fcodeForward;
    if (intra) {
      // Later inter macroblocks may use this one as a candidate, so its vectors must not be left
      // over.
      std::memset(&mv, 0, sizeof mv);
      DecodeIntraTexture(c, &mb, w.col, w.row, acPred, w.first);
      continue;
    }
    if (mb.mode == kMbInter4v) {
      for (int32_t i = 0; i < 4; ++i) {
        // Each vector is written straight to mvCur before the next predictor is formed, because
        // blocks 1 to 3 use the earlier ones.
        const Mpeg4Mv p = PredictVector(c, w.col, w.row, i, w.first, true);
        mv.v[i].x = static_cast<int16_t>(ReadVectorComponent(br, fc, p.x));
        mv.v[i].y = static_cast<int16_t>(ReadVectorComponent(br, fc, p.y));
      }
      PredictFour(c, c->ref, w.col, w.row, mv.v, false, rnd, false);
    } else if (field) {
      // Both fields start from the same predictor; the first field's vector does not feed the
      // second.
      const Mpeg4Mv p = PredictVector(c, w.col, w.row, 0, w.first, false);
      for (int32_t f = 0; f < 2; ++f) {
        const int32_t x = ReadVectorComponent(br, fc, p.x);
        // The vertical field component wraps in field units, then is kept in
        // frame units.
        const int32_t y = 2 * ReadVectorComponent(br, fc, p.y / 2);
        // Stored for both 8-sample halves, giving elements 0 and 2 one vector per field, the
        // layout Candidate and PredictFields read.
        mv.v[2 * f] = mv.v[2 * f + 1] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
      }
      c->fieldPred[w.n] = 1;
      if (c->quarterSample)
        PredictFour(c, c->ref, w.col, w.row, mv.v, false, rnd, false);
      else
        PredictFields(c, w.col, w.row, mv.v, rnd);
    } else {
      const Mpeg4Mv p = PredictVector(c, w.col, w.row, 0, w.first, false);
      const int16_t x = static_cast<int16_t>(ReadVectorComponent(br, fc, p.x));
      const int16_t y = static_cast<int16_t>(ReadVectorComponent(br, fc, p.y));
      // All four entries are filled so that a neighbour's block lookup or direct mode can read
      // whichever block it needs.
      for (auto& e : mv.v) e = {x, y};
      PredictOne(c, c->ref, w.col, w.row, mv.v[0], false, rnd);
    }
    if (mb.cbp) DecodeInterResidual(c, w.col, w.row, &mb);
  }
  return kOk;
}

int32_t DecodeBVop(MPEG4DEC_CONTEXT* c) {
  Mpeg4BitReader* br = &c->br;
  const int32_t count = c->mbCols * c->mbRows;
  Walk w;
  w.quant = c->quant;
  // B-pictures predict each vector from the previous one of the same direction, not from a median.
  // A macroblock updates just the directions it uses, and direct mode changes neither.
  Mpeg4Mv fwdPred = {0, 0}, bwdPred = {0, 0};
  for (w.n = 0; w.n < count; ++w.n) {
    NextPosition(c, &w, false);
    if (w.newPacket || w.col == 0) fwdPred = bwdPred = {0, 0};
    const Mpeg4MbInfo& colocated = c->mbRef[w.n];
    // Such a macroblock has no bits in the B-picture, so this test must come before any are read.
    // It is copied with a zero vector from the old reference.
    if (colocated.mode == kMbNotCoded) {
      PredictOne(c, c->old, w.col, w.row, {0, 0}, false, 0);
      continue;
    }
    if (BrBeyondUnit(br)) return kErrStream;
    enum { kDirect, kInterpolate, kBackward, kForward } type = kDirect;
    int32_t cbp = 0;
    bool hasMvd = true;
    // A set first bit means direct mode with neither vector difference nor coefficients.
    if (BrRead1(br)) {
      hasMvd = false;
    } else {
      const bool withCbp = BrRead1(br) == 0;
      // The type is the count of zeros before a one: 1 direct, 01 interpolated, 001 backward, 0001
      // forward; four zeros are an error.
      if (BrRead1(br)) type = kDirect;
      else if (BrRead1(br)) type = kInterpolate;
      else if (BrRead1(br)) type = kBackward;
      else if (BrRead1(br)) type = kForward;
      else return kErrStream;
      if (withCbp) cbp = static_cast<int32_t>(BrRead(br, 6));
      if (type != kDirect && cbp) {
        // The first bit says whether the quantiser changes, the second gives +2 or -2; the clamp
        // below keeps it in 1..31.
        if (BrRead1(br)) w.quant += BrRead1(br) ? 2 : -2;
      }
    }
    w.quant = ClampQ(w.quant);
    Mpeg4MbInfo mb = {kMbInter, w.quant, cbp, 0};
    if (c->interlaced) {
      if (cbp) mb.dctType = static_cast<int32_t>(BrRead1(br));
      // Field prediction in B-VOPs is not decoded: refused rather than
      // shown wrong.
      if (type != kDirect && BrRead1(br)) return kErrUnsupported;
      // The mode test matters: an I-picture does not clear fieldPred, so a flag under an intra
      // macroblock may be old.
      if (type == kDirect && (colocated.mode == kMbInter || colocated.mode == kMbInterQ) && c->fieldPred[w.n])
        return kErrUnsupported;
    }
    switch (type) {
      case kDirect: {
        // Zero would be a divisor in the vector scaling below.
        if (c->trd == 0) return kErrStream;
        int32_t dx = 0, dy = 0;
        if (hasMvd) {
          dx = ReadVectorComponent(br, 1, 0);
          dy = ReadVectorComponent(br, 1, 0);
        }
        const int64_t trb = c->trb, trd = c->trd;
        Mpeg4Mv fwd[4], bwd[4];
        for (int32_t i = 0; i < 4; ++i) {
          const int64_t cx = c->mvRef[w.n].v[i].x, cy = c->mvRef[w.n].v[i].y;
          // Scales the colocated vector by the time distances, truncating toward zero: with trb =
          // 1, trd = 3 and cx = 10, fx is 3 and bx is -20 / 3 = -6. With dx = 1, fx is 4 and bx is
          // 4 - 10 = -6.
          const int64_t fx = trb * cx / trd + dx, fy = trb * cy / trd + dy;
          const int64_t bx = dx ? fx - cx : (trb - trd) * cx / trd;
          const int64_t by = dy ? fy - cy : (trb - trd) * cy / trd;
          fwd[i] = {static_cast<int16_t>(fx), static_cast<int16_t>(fy)};
          bwd[i] = {static_cast<int16_t>(bx), static_cast<int16_t>(by)};
        }
        // The forward block is written first and the backward one averaged into it, so these calls
        // cannot change places.
        PredictFour(c, c->old, w.col, w.row, fwd, false, 0, true);
        PredictFour(c, c->ref, w.col, w.row, bwd, true, 0, true);
        break;
      }
      case kInterpolate: {
        // The predictors keep the decoded vectors; PredictOne limits its own copy, so limiting
        // does not leak into later vectors.
        fwdPred.x = static_cast<int16_t>(ReadVectorComponent(br, c->fcodeForward, fwdPred.x));
        fwdPred.y = static_cast<int16_t>(ReadVectorComponent(br, c->fcodeForward, fwdPred.y));
        bwdPred.x = static_cast<int16_t>(ReadVectorComponent(br, c->fcodeBackward, bwdPred.x));
        bwdPred.y = static_cast<int16_t>(ReadVectorComponent(br, c->fcodeBackward, bwdPred.y));
        PredictOne(c, c->old, w.col, w.row, fwdPred, false, 0);
        PredictOne(c, c->ref, w.col, w.row, bwdPred, true, 0);
        break;
      }
      case kBackward:
        bwdPred.x = static_cast<int16_t>(ReadVectorComponent(br, c->fcodeBackward, bwdPred.x));
        bwdPred.y = static_cast<int16_t>(ReadVectorComponent(br, c->fcodeBackward, bwdPred.y));
        PredictOne(c, c->ref, w.col, w.row, bwdPred, false, 0);
        break;
      case kForward:
        fwdPred.x = static_cast<int16_t>(ReadVectorComponent(br, c->fcodeForward, fwdPred.x));
        fwdPred.y = static_cast<int16_t>(ReadVectorComponent(br, c->fcodeForward, fwdPred.y));
        PredictOne(c, c->old, w.col, w.row, fwdPred, false, 0);
        break;
    }
    if (cbp) DecodeInterResidual(c, w.col, w.row, &mb);
  }
  return kOk;
}

// Repeats the border samples 16 deep around luma and 8 around chroma. The planes must have that
// much room on all sides, and it must run after the picture is fully decoded, since it copies
// final samples.
void PadPictureEdges(MPEG4DEC_CONTEXT* c) {
  struct PlaneRef {
    uint8_t* origin;
    int32_t stride, width, height, margin;
  };
  const int32_t s = c->stride;
  const PlaneRef planes[3] = {{c->cur.y, s, c->widthR, c->heightR, 16},
                              {c->cur.cb, s / 2, c->widthR / 2, c->heightR / 2, 8},
                              {c->cur.cr, s / 2, c->widthR / 2, c->heightR / 2, 8}};
  for (const PlaneRef& p : planes) {
    for (int32_t y = 0; y < p.height; ++y) {
      uint8_t* row = p.origin + static_cast<ptrdiff_t>(y) * p.stride;
      // The sides come first, so that the full-width copies below also fill the corners.
      std::memset(row - p.margin, row[0], static_cast<size_t>(p.margin));
      std::memset(row + p.width, row[p.width - 1], static_cast<size_t>(p.margin));
    }
    const uint8_t* first = p.origin - p.margin;
    const uint8_t* last = p.origin + static_cast<ptrdiff_t>(p.height - 1) * p.stride - p.margin;
    // Covers both side margins: a width of 176 with margin 16 copies 208 bytes per line.
    const size_t len = static_cast<size_t>(p.width + 2 * p.margin);
    for (int32_t y = 1; y <= p.margin; ++y) {
      std::memcpy(p.origin - static_cast<ptrdiff_t>(y) * p.stride - p.margin, first, len);
      std::memcpy(p.origin + static_cast<ptrdiff_t>(p.height - 1 + y) * p.stride - p.margin, last, len);
    }
  }
}

}  // namespace mpeg4
