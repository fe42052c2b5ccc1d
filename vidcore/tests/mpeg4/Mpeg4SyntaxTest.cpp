// Bitstream-level pieces of the decoder on hand-made bits: code tables and
// escapes, DC and AC prediction, inverse quantisation, matrices, header
// fields, time stamps, vector arithmetic and the bit reader's bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codecs/mpeg4/Mpeg4BitReader.h"
#include "codecs/mpeg4/Mpeg4Dec.h"
#include "codecs/mpeg4/Mpeg4Headers.h"
#include "codecs/mpeg4/Mpeg4IntraPred.h"
#include "codecs/mpeg4/Mpeg4Macroblock.h"
#include "codecs/mpeg4/Mpeg4Tables.h"
#include "codecs/mpeg4/Mpeg4Texture.h"
#include "codecs/mpeg4/Mpeg4Vlc.h"

using namespace mpeg4;

namespace {

// Bits given as text ("0101 1"), spaces ignored, packed into bytes.
std::vector<uint8_t> Bits(const char* text) {
  std::vector<uint8_t> out;
  int used = 8;
  for (; *text; ++text) {
    if (*text == ' ') continue;
    if (used == 8) {
      out.push_back(0);
      used = 0;
    }
    if (*text == '1') out.back() = static_cast<uint8_t>(out.back() | (0x80 >> used));
    ++used;
  }
  return out;
}

Mpeg4BitReader Reader(const std::vector<uint8_t>& b) {
  Mpeg4BitReader br;
  BrInit(&br, b.data(), b.size());
  return br;
}

// A decoder instance of the given size for internal calls.
struct Instance {
  std::vector<uint8_t> mem;
  MPEG4DEC_CONTEXT* c = nullptr;
  explicit Instance(int32_t w = 176, int32_t h = 144) {
    MPEG4DEC_PARAM p = {nullptr, 0, w, h};
    MPEG4DEC_GetMemSize(&p);
    mem.resize(static_cast<size_t>(p.workSize));
    p.workMemory = mem.data();
    void* handle = nullptr;
    if (MPEG4DEC_Create(&p, &handle) == 1) c = static_cast<MPEG4DEC_CONTEXT*>(handle);
  }
};

}  // namespace

TEST(Mpeg4Syntax, EscapeLimitsFollowTheStandardTables) {
  const int intraL0[15] = {27, 10, 5, 4, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1, 1};
  for (int r = 0; r < 15; ++r) EXPECT_EQ(intraL0[r], TcoefLmax(true, 0, r)) << r;
  EXPECT_EQ(0, TcoefLmax(true, 0, 15));
  const int intraL1[7] = {8, 3, 2, 2, 2, 2, 2};
  for (int r = 0; r < 7; ++r) EXPECT_EQ(intraL1[r], TcoefLmax(true, 1, r));
  for (int r = 7; r <= 20; ++r) EXPECT_EQ(1, TcoefLmax(true, 1, r));
  const int intraR0[10] = {14, 9, 7, 3, 2, 1, 1, 1, 1, 1};
  for (int l = 1; l <= 10; ++l) EXPECT_EQ(intraR0[l - 1], TcoefRmax(true, 0, l));
  EXPECT_EQ(20, TcoefRmax(true, 1, 1));
  EXPECT_EQ(6, TcoefRmax(true, 1, 2));
  EXPECT_EQ(1, TcoefRmax(true, 1, 3));
  EXPECT_EQ(0, TcoefRmax(true, 1, 4));
  const int interL0[27] = {12, 6, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (int r = 0; r < 27; ++r) EXPECT_EQ(interL0[r], TcoefLmax(false, 0, r));
  EXPECT_EQ(3, TcoefLmax(false, 1, 0));
  EXPECT_EQ(2, TcoefLmax(false, 1, 1));
  EXPECT_EQ(1, TcoefLmax(false, 1, 40));
  const int interR0[7] = {26, 10, 6, 2, 1, 1, 0};
  for (int l = 1; l <= 7; ++l) EXPECT_EQ(interR0[l - 1], TcoefRmax(false, 0, l));
  EXPECT_EQ(40, TcoefRmax(false, 1, 1));
  EXPECT_EQ(1, TcoefRmax(false, 1, 2));
  EXPECT_EQ(0, TcoefRmax(false, 1, 3));
}

TEST(Mpeg4Syntax, EscapeModes) {
  struct Case {
    const char* bits;
    bool intra;
    Tcoef want;
  } cases[] = {
      // Mode 3: last 0, run 5, level 0x800 gives -2048.
      {"0000011 11 0 000101 1 100000000000 1", true, {0, 5, -2048}},
      {"0000011 11 1 000000 1 000000000111 1", false, {1, 0, 7}},
      // Mode 1 with inter (0, 0, 1) "10s": level 1 + LMAX 12 = 13.
      {"0000011 0 10 1", false, {0, 0, -13}},
      // Mode 2 with inter (0, 0, 1): run 0 + RMAX 26 + 1 = 27.
      {"0000011 10 10 0", false, {0, 27, 1}},
      // Mode 1 with intra (0, 0, 1): 1 + 27.
      {"0000011 0 10 0", true, {0, 0, 28}},
  };
  for (const Case& c : cases) {
    const auto b = Bits(c.bits);
    Mpeg4BitReader br = Reader(b);
    Tcoef t;
    ASSERT_TRUE(ReadTcoef(&br, c.intra, &t)) << c.bits;
    EXPECT_EQ(c.want.last, t.last) << c.bits;
    EXPECT_EQ(c.want.run, t.run) << c.bits;
    EXPECT_EQ(c.want.level, t.level) << c.bits;
  }
}

TEST(Mpeg4Syntax, IntraCoefficientsStayInsideTheBlock) {
  // Mode 3 escapes: run 62 (position 63, not last), then run 3 carries the
  // position past the block: stored at (66 mod 64) and the block ends.
  const auto b = Bits("0000011 11 0 111110 1 000000000001 1  0000011 11 0 000011 1 000000000010 1");
  Mpeg4BitReader br = Reader(b);
  int16_t block[64] = {};
  DecodeIntraCoeffs(&br, block, 0, 1);
  EXPECT_EQ(1, block[kScans[0][63]]);
  EXPECT_EQ(2, block[kScans[0][3]]);
}

TEST(Mpeg4Syntax, DcScalersAndDcDifferentials) {
  EXPECT_EQ(8, LumaDcScaler(4));
  EXPECT_EQ(10, LumaDcScaler(5));
  EXPECT_EQ(8, ChromaDcScaler(4));
  EXPECT_EQ(9, ChromaDcScaler(5));
  EXPECT_EQ(34, LumaDcScaler(25));
  EXPECT_EQ(19, ChromaDcScaler(25));
  EXPECT_EQ(46, LumaDcScaler(31));
  EXPECT_EQ(25, ChromaDcScaler(31));
  // dct_dc_size 3 (luma "010") then 011: -4; then chroma size 3 ("001") 100: 4.
  const auto b = Bits("010 011 001 100");
  Mpeg4BitReader br = Reader(b);
  EXPECT_EQ(3, ReadDcSize(&br, true));
  EXPECT_EQ(3u, BrRead(&br, 3));
  EXPECT_EQ(3, ReadDcSize(&br, false));
}

TEST(Mpeg4Syntax, IntraPredictionDirectionsAndScaling) {
  Instance in;
  ASSERT_NE(nullptr, in.c);
  MPEG4DEC_CONTEXT* c = in.c;
  int16_t pred[8];
  // First macroblock of a packet: default records, prediction from the left.
  c->mbCur[0] = {kMbIntra, 8, 0, 0};
  PredictIntraDcAc(c, 0, 0, 0, 8, 8, pred, 0);
  EXPECT_EQ(128, pred[0]);
  EXPECT_EQ(2, IntraPredRecord(c, 0, 0)[15]);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(0, pred[i]);

  // Macroblock (1, 1) with intra neighbours; block 0 uses left block 1,
  // above-left block 3 and above block 2.
  const int32_t w = c->mbCols;
  for (int n : {w, 1, 0}) c->mbCur[n] = {kMbIntra, 10, 0, 0};
  c->mbCur[w + 1] = {kMbIntra, 5, 0, 0};
  int16_t* left = c->predRows[0] + 0 * kPredValuesPerMb + 1 * kPredRecordValues;
  int16_t* aboveLeft = c->predRows[1] + 0 * kPredValuesPerMb + 3 * kPredRecordValues;
  int16_t* above = c->predRows[1] + 1 * kPredValuesPerMb + 2 * kPredRecordValues;
  left[0] = 800, aboveLeft[0] = 800, above[0] = 400;
  above[1] = -3;
  PredictIntraDcAc(c, 1, 1, 0, 5, 10, pred, 0);
  EXPECT_EQ(1, IntraPredRecord(c, 1, 0)[15]);  // |0| < |-400|: from above
  EXPECT_EQ((400 + 5) / 10, pred[0]);
  EXPECT_EQ(-6, pred[1]);  // QPP 10, QP 5, value -3
  left[0] = 400, aboveLeft[0] = 800, above[0] = 800;
  PredictIntraDcAc(c, 1, 1, 0, 5, 10, pred, 0);
  EXPECT_EQ(2, IntraPredRecord(c, 1, 0)[15]);  // 400 is not below 0: from the left
  // A packet starting at (1, 1): no neighbour is used.
  PredictIntraDcAc(c, 1, 1, 0, 5, 10, pred, w + 1);
  EXPECT_EQ((1024 + 5) / 10, pred[0]);

  // The record keeps DC x scaler, clamped.
  int16_t rec[16] = {}, block[64] = {};
  const int16_t none[8] = {};
  block[0] = 255;
  ApplyIntraPrediction(rec, block, 8, none);
  EXPECT_EQ(2040, rec[0]);
  block[0] = 300;
  ApplyIntraPrediction(rec, block, 8, none);
  EXPECT_EQ(2047, rec[0]);
}

TEST(Mpeg4Syntax, InterInverseQuantisation) {
  // Inter (0, 0, 1) with sign 1 and last: "0111 1"... use (last 1, run 0, level 1) = "0111" + sign.
  const auto neg = Bits("0111 1");
  Mpeg4BitReader br = Reader(neg);
  int16_t blocks[64] = {};
  TextureInterH263(&br, blocks, 1, 0, 10, kDefaultNonIntraMatrix);
  EXPECT_EQ(-29, blocks[0]);  // -(3 x 10 - 1)
  // Level -3 with Q = 10: (last 1, run 0, level 3) "0000 0000 101" + sign.
  const auto three = Bits("00000000101 1");
  br = Reader(three);
  std::memset(blocks, 0, sizeof blocks);
  TextureInterH263(&br, blocks, 1, 0, 10, kDefaultNonIntraMatrix);
  EXPECT_EQ(-69, blocks[0]);
  // MPEG method, W = 16, Q = 8, level 1: 24, and the even sum flips
  // coefficient 63.
  const auto one = Bits("0111 0");
  br = Reader(one);
  std::memset(blocks, 0, sizeof blocks);
  TextureInterMpeg(&br, blocks, 1, 0, 8, kDefaultNonIntraMatrix);
  EXPECT_EQ(24, blocks[0]);
  EXPECT_EQ(1, blocks[63]);
}

TEST(Mpeg4Syntax, QuantMatrixReading) {
  const auto b = Bits("00001000 00010000 00000000");
  Mpeg4BitReader br = Reader(b);
  int16_t m[64];
  ReadQuantMatrix(&br, m);
  EXPECT_EQ(8, m[0]);
  for (int k = 1; k < 64; ++k) EXPECT_EQ(16, m[kScans[0][k]]);
  EXPECT_EQ(24u, BrUnitBitsUsed(&br));
}

TEST(Mpeg4Syntax, HeaderFieldHelpers) {
  EXPECT_EQ(32, IntraDcBound(0));
  EXPECT_EQ(13, IntraDcBound(1));
  EXPECT_EQ(1, IntraDcBound(7));
  EXPECT_EQ(0, BitLength(0));
  EXPECT_EQ(1, BitLength(1));
  EXPECT_EQ(2, BitLength(3));
  EXPECT_EQ(5, BitLength(24));
  EXPECT_EQ(15, BitLength(29999));
}

TEST(Mpeg4Syntax, VopTimeStampsAndQuantiser) {
  Instance in;
  MPEG4DEC_CONTEXT* c = in.c;
  c->timeResolution = 25;
  c->timeIncBits = 5;
  c->quantPrecision = 5;
  // type, modulo_time_base '0', marker, increment (5), marker, vop_coded,
  // [rounding], intra_dc_vlc_thr, quant (5), [fcodes].
  struct Vop {
    const char* bits;
    int32_t type;
  } vops[] = {{"00 0 1 00000 1 1 000 00000", kVopI},
              {"01 0 1 01010 1 1 0 000 00100 001", kVopP},
              {"10 0 1 00101 1 1 000 00100 001 001", kVopB}};
  for (const Vop& v : vops) {
    const auto b = Bits(v.bits);
    BrInit(&c->br, b.data(), b.size());
    ASSERT_EQ(1, ReadVopHeader(c));
    EXPECT_EQ(v.type, c->vopType);
  }
  EXPECT_EQ(10, c->trd);
  EXPECT_EQ(5, c->trb);
  // vop_quant 0 becomes 1; with precision 6, 40 becomes 31.
  const auto zero = Bits("00 0 1 00000 1 1 000 00000");
  BrInit(&c->br, zero.data(), zero.size());
  ReadVopHeader(c);
  EXPECT_EQ(1, c->quant);
  c->quantPrecision = 6;
  const auto forty = Bits("00 0 1 00000 1 1 000 101000");
  BrInit(&c->br, forty.data(), forty.size());
  ReadVopHeader(c);
  EXPECT_EQ(31, c->quant);
  // vop_coded 0 and S-VOPs are stream errors.
  const auto uncoded = Bits("00 0 1 00000 1 0");
  BrInit(&c->br, uncoded.data(), uncoded.size());
  EXPECT_EQ(static_cast<int32_t>(0x80000005u), ReadVopHeader(c));
  const auto svop = Bits("11 0 1 00000 1 1");
  BrInit(&c->br, svop.data(), svop.size());
  EXPECT_EQ(static_cast<int32_t>(0x80000005u), ReadVopHeader(c));
}

TEST(Mpeg4Syntax, VideoPacketMarker) {
  Instance in;
  MPEG4DEC_CONTEXT* c = in.c;
  c->vopType = kVopP;
  c->fcodeForward = 1;
  c->quantPrecision = 5;
  // Aligned: a full stuffing byte, 16 zeros and a 1, macroblock 42 (7 bits),
  // quant 9, no header extension.
  const auto b = Bits("01111111 0000000000000000 1 0101010 01001 0");
  BrInit(&c->br, b.data(), b.size());
  EXPECT_EQ(42, ReadVideoPacketHeader(c));
  EXPECT_EQ(9, c->quant);
  // Without the marker the position is unchanged.
  const auto none = Bits("01111111 0000000000000001 1");
  BrInit(&c->br, none.data(), none.size());
  EXPECT_EQ(0, ReadVideoPacketHeader(c));
  EXPECT_EQ(0u, BrUnitBitsUsed(&c->br));
}

TEST(Mpeg4Syntax, VectorArithmetic) {
  EXPECT_EQ(-29, WrapVector(35, 1));
  EXPECT_EQ(31, WrapVector(-33, 1));
  EXPECT_EQ(63, WrapVector(63, 2));
  EXPECT_EQ(-64, WrapVector(64, 2));
  EXPECT_EQ(1, ChromaFromOne(3));
  EXPECT_EQ(-1, ChromaFromOne(-3));
  EXPECT_EQ(1, ChromaFromOne(1));
  EXPECT_EQ(2, ChromaFromOne(4));
  // Four equal vectors give the one-vector chroma value.
  for (int v = -20; v <= 20; ++v) EXPECT_EQ(ChromaFromOne(v), ChromaFromFour(4 * v)) << v;
}

TEST(Mpeg4Syntax, ReaderYieldsZerosPastTheInput) {
  const std::vector<uint8_t> one = {0xFF};
  Mpeg4BitReader br = Reader(one);
  EXPECT_EQ(0xFF000000u, BrShow32(&br));
  BrSkip(&br, 4);
  EXPECT_EQ(0xF0000000u, BrShow32(&br));
  BrSkip(&br, 1000);
  EXPECT_EQ(0u, BrShow32(&br));
  EXPECT_TRUE(BrBeyondUnit(&br));
  EXPECT_EQ(0u, BrRead(&br, 0));
}

namespace {

// A VOL of 176x144 after its start code, with the chosen variations.
std::string VolBits(bool verid2, bool aspect15, bool vbv, const char* sprite, bool complexityDisabled,
                    bool qpel, bool partitioned) {
  std::string s = "0 00000001 ";
  s += verid2 ? "1 0010 001 " : "0 ";
  s += aspect15 ? "1111 00001010 00001011 " : "0001 ";
  if (vbv) s += "1 01 1 1 " + std::string(79, '0') + " ";
  else s += "0 ";
  s += "00 1 0000000000011001 1 0 1 0000010110000 1 0000010010000 1 0 1 ";
  s += sprite;
  s += " 0 0 ";  // not_8_bit, quant_type
  if (verid2) s += qpel ? "1 " : "0 ";
  s += complexityDisabled ? "1 " : "0 ";
  s += "1 ";  // resync_marker_disable
  s += partitioned ? "1 0 " : "0 ";
  if (verid2) s += "0 0 ";
  s += "0";
  return s;
}

int32_t ReadVol(MPEG4DEC_CONTEXT* c, const std::string& bits) {
  const auto b = Bits(bits.c_str());
  BrInit(&c->br, b.data(), b.size());
  return ReadVolHeader(c);
}

}  // namespace

TEST(Mpeg4Syntax, VolHeaderFields) {
  Instance in;
  MPEG4DEC_CONTEXT* c = in.c;
  const int32_t kUnsupported = static_cast<int32_t>(0x80000006u);
  ASSERT_EQ(1, ReadVol(c, VolBits(false, false, false, "0", true, false, false)));
  EXPECT_EQ(25, c->timeResolution);
  EXPECT_EQ(5, c->timeIncBits);
  EXPECT_EQ(5, c->quantPrecision);
  EXPECT_EQ(0, c->quarterSample);
  // Aspect ratio 15 and VBV parameters are skipped to the right fields;
  // verid 2 reads a 2-bit sprite_enable and quarter_sample.
  ASSERT_EQ(1, ReadVol(c, VolBits(true, true, true, "00", true, true, false)));
  EXPECT_EQ(1, c->quarterSample);
  EXPECT_EQ(25, c->timeResolution);
  EXPECT_EQ(kUnsupported, ReadVol(c, VolBits(false, false, false, "0", false, false, false)));
  EXPECT_EQ(kUnsupported, ReadVol(c, VolBits(false, false, false, "1", true, false, false)));
  EXPECT_EQ(kUnsupported, ReadVol(c, VolBits(true, false, false, "10", true, false, false)));
  EXPECT_EQ(kUnsupported, ReadVol(c, VolBits(false, false, false, "0", true, false, true)));

  // MPEG4DEC_ParseVOL stores the size and the interlaced flag before it
  // refuses a sprite.
  auto b = Bits(VolBits(false, false, false, "1", true, false, false).c_str());
  b.insert(b.begin(), {0, 0, 1, 0x20});
  int32_t interlaced = -1;
  MPEG4DEC_VOL_INFO info = {0, 0, &interlaced};
  EXPECT_EQ(kUnsupported, MPEG4DEC_ParseVOL(b.data(), static_cast<int32_t>(b.size()), &info));
  EXPECT_EQ(176, info.width);
  EXPECT_EQ(144, info.height);
  EXPECT_EQ(0, interlaced);
}
