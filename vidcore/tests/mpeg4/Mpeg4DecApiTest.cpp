// The decoder's interface: memory sizes, creation, result codes, header
// queries, watermark user data, multi-slot decoding, reference state and
// the refusals of what the decoder does not decode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Mpeg4StreamHelpers.h"
#include "codecs/mpeg4/Mpeg4Dec.h"

using namespace mpeg4test;

namespace {

constexpr int32_t kErrNull = static_cast<int32_t>(0x80000001u);
constexpr int32_t kErrMemory = static_cast<int32_t>(0x80000002u);
constexpr int32_t kErrLength = static_cast<int32_t>(0x80000003u);
constexpr int32_t kErrStream = static_cast<int32_t>(0x80000005u);
constexpr int32_t kErrUnsupported = static_cast<int32_t>(0x80000006u);

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts, size_t from, size_t to) {
  std::vector<uint8_t> out;
  for (size_t i = from; i < to; ++i) out.insert(out.end(), parts[i].begin(), parts[i].end());
  return out;
}

std::vector<uint8_t> ReferenceFrame(const std::string& name, size_t k, int32_t w, int32_t h) {
  const auto all = ReadFile(FixturePath(name + ".yuv"));
  const size_t fs = static_cast<size_t>(w) * h * 3 / 2;
  return std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(k * fs),
                              all.begin() + static_cast<std::ptrdiff_t>((k + 1) * fs));
}

// Most-significant-bit-first writer for hand-made streams.
struct BitWriter {
  std::vector<uint8_t> bytes;
  int used = 8;
  void Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1) bytes.back() = static_cast<uint8_t>(bytes.back() | (0x80 >> used));
      ++used;
    }
  }
  void Put(const char* bits) {
    for (; *bits; ++bits) Put(*bits == '1' ? 1u : 0u, 1);
  }
  // Byte-aligning stuffing: a 0 followed by 1s.
  void Stuff() {
    Put(0, 1);
    while (used != 8) Put(1, 1);
  }
  void StartCode(uint8_t code) {
    if (used != 8) Stuff();
    const uint8_t sc[4] = {0, 0, 1, code};
    bytes.insert(bytes.end(), sc, sc + 4);
  }
};

// A VOL of 176x144 (verid 1, H.263 quantisation, resolution 25).
void WriteVol(BitWriter& w) {
  w.StartCode(0x20);
  w.Put(0, 1);
  w.Put(1, 8);
  w.Put(0, 1);
  w.Put(1, 4);
  w.Put(0, 1);
  w.Put(0, 2);
  w.Put(1, 1);
  w.Put(25, 16);
  w.Put(1, 1);
  w.Put(0, 1);
  w.Put(1, 1);
  w.Put(176, 13);
  w.Put(1, 1);
  w.Put(144, 13);
  w.Put(1, 1);
  w.Put("01");    // interlaced 0, obmc_disable 1
  w.Put("0");     // sprite_enable
  w.Put("00");    // not_8_bit, quant_type
  w.Put("1100");  // complexity estimation disabled, resync disabled, not partitioned, no scalability
}

// An I-VOP of DC-only macroblocks whose Cb and Cr DC levels carry `bits`
// (two per macroblock, Cb first, least significant bits of each byte first).
void WriteWatermarkIVop(BitWriter& w, const std::vector<uint8_t>& payload) {
  const int cols = 11, rows = 9;
  std::vector<int> bits;
  for (uint8_t b : payload)
    for (int i = 0; i < 8; ++i) bits.push_back((b >> i) & 1);
  w.StartCode(0xB6);
  w.Put("00");     // I
  w.Put("0");      // modulo_time_base
  w.Put("1");      // marker
  w.Put(0, 5);     // vop_time_increment
  w.Put("1");      // marker
  w.Put("1");      // vop_coded
  w.Put("000");    // intra_dc_vlc_thr
  w.Put(4, 5);     // vop_quant: DC scalers 8
  // Chroma DC levels per plane, for the writer's own DC prediction.
  std::vector<int> level[2] = {std::vector<int>(cols * rows), std::vector<int>(cols * rows)};
  for (int n = 0; n < cols * rows; ++n) {
    const int col = n % cols, row = n / cols;
    w.Put("1");     // mcbpc: intra, cbpc 0
    w.Put("0");     // ac_pred_flag
    w.Put("0011");  // cbpy 0
    for (int b = 0; b < 4; ++b) w.Put("011");  // luma dct_dc_size 0
    for (int p = 0; p < 2; ++p) {
      const int a = col > 0 ? level[p][n - 1] : 128;
      const int bl = (col > 0 && row > 0) ? level[p][n - cols - 1] : 128;
      const int c = row > 0 ? level[p][n - cols] : 128;
      const int pred = std::abs(bl - a) < std::abs(c - bl) ? c : a;
      const size_t bitIndex = static_cast<size_t>(2 * n + p);
      const int want = bitIndex < bits.size() ? bits[bitIndex] : 0;
      if ((pred & 1) == want) {
        w.Put("11");  // chroma dct_dc_size 0
        level[p][n] = pred;
      } else {
        w.Put("10");  // size 1, differential +1
        w.Put("1");
        level[p][n] = pred + 1;
      }
    }
  }
}

// A P-VOP whose macroblocks are all not coded.
void WriteSkippedPVop(BitWriter& w) {
  w.StartCode(0xB6);
  w.Put("01");
  w.Put("0");
  w.Put("1");
  w.Put(1, 5);
  w.Put("1");
  w.Put("1");
  w.Put("0");    // rounding
  w.Put("000");  // intra_dc_vlc_thr
  w.Put(4, 5);
  w.Put("001");  // fcode
  for (int n = 0; n < 99; ++n) w.Put("1");
}

std::vector<uint8_t> WatermarkBlock(uint16_t length, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> b = {'Z', 'W', 'M', 'I', static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

}  // namespace

TEST(Mpeg4DecApi, MemorySizesAndVersion) {
  const struct {
    int32_t w, h, size;
  } cases[] = {{352, 288, 963027}, {704, 576, 3484124}, {1920, 1080, 16982536}};
  for (const auto& c : cases) {
    MPEG4DEC_PARAM p = {nullptr, 0, c.w, c.h};
    ASSERT_EQ(1, MPEG4DEC_GetMemSize(&p));
    EXPECT_EQ(c.size, p.workSize) << c.w << "x" << c.h;
  }
  EXPECT_EQ(kErrNull, MPEG4DEC_GetMemSize(nullptr));
  EXPECT_EQ(0x0800185D, MPEG4DEC_GetVersion());
}

TEST(Mpeg4DecApi, CreateChecksMemory) {
  MPEG4DEC_PARAM p = {nullptr, 0, 176, 144};
  MPEG4DEC_GetMemSize(&p);
  const int32_t need = p.workSize;
  std::vector<uint8_t> mem(static_cast<size_t>(need) + 64);
  void* h = nullptr;
  EXPECT_EQ(kErrNull, MPEG4DEC_Create(nullptr, &h));
  EXPECT_EQ(kErrNull, MPEG4DEC_Create(&p, nullptr));
  EXPECT_EQ(kErrMemory, MPEG4DEC_Create(&p, &h));  // no memory
  p.workMemory = mem.data() + 3;                   // any alignment
  p.workSize = need - 1;
  EXPECT_EQ(kErrMemory, MPEG4DEC_Create(&p, &h));
  EXPECT_EQ(need, p.workSize);
  p.workSize = need;
  ASSERT_EQ(1, MPEG4DEC_Create(&p, &h));
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h) & 63);
}

TEST(Mpeg4DecApi, DecodeResultCodes) {
  Decoder d(176, 144);
  ASSERT_EQ(1, d.created);
  MPEG4DEC_FRAME f = {};
  EXPECT_EQ(kErrNull, MPEG4DEC_Decode(nullptr, &f));
  EXPECT_EQ(kErrNull, MPEG4DEC_Decode(d.handle, nullptr));
  EXPECT_EQ(kErrMemory, MPEG4DEC_Decode(d.handle, &f));
  EXPECT_EQ(kErrLength, d.Decode({0, 0, 1}));
  // No start code at all: nothing decoded, but the sizes are written.
  f.input = reinterpret_cast<const uint8_t*>("no start code here");
  f.inputLen = 18;
  EXPECT_EQ(kErrStream, MPEG4DEC_Decode(d.handle, &f));
  EXPECT_EQ(176, f.widthOut);
  EXPECT_EQ(144, f.heightOut);
  BitWriter vol;
  WriteVol(vol);
  EXPECT_EQ(kErrStream, d.Decode(vol.bytes));
}

TEST(Mpeg4DecApi, VopBeforeAnyVolIsRefused) {
  const auto vops = SplitVops(ReadFile(FixturePath("p_h263.m4v")));
  // The second input holds a VOP only.
  Decoder d(176, 144);
  EXPECT_EQ(kErrStream, d.Decode(vops[1]));
  // Once a VOL has been seen the same decoder goes on normally.
  EXPECT_EQ(1, d.Decode(vops[0]));
  EXPECT_EQ(1, d.Decode(vops[1]));
  EXPECT_EQ(ReferenceFrame("p_h263", 1, 176, 144), d.picture);
}

TEST(Mpeg4DecApi, SeveralVopsInOneInputLeaveTheLast) {
  const auto vops = SplitVops(ReadFile(FixturePath("p_h263.m4v")));
  Decoder d(176, 144);
  ASSERT_EQ(1, d.Decode(Concat(vops, 0, 3)));
  EXPECT_EQ(ReferenceFrame("p_h263", 2, 176, 144), d.picture);
}

TEST(Mpeg4DecApi, VolOfAnotherSizeIsRefused) {
  const auto vops = SplitVops(ReadFile(FixturePath("p_h263.m4v")));
  Decoder small(64, 48);
  EXPECT_EQ(kErrUnsupported, small.Decode(vops[0]));
  // The same rounded size with another exact size is accepted.
  Decoder near(170, 140);
  EXPECT_EQ(1, near.Decode(vops[0]));
}

TEST(Mpeg4DecApi, ParseVolAndVopType) {
  const auto plain = ReadFile(FixturePath("b_h263.m4v"));
  const auto inter = ReadFile(FixturePath("p_interlaced.m4v"));
  int32_t interlaced = -1;
  MPEG4DEC_VOL_INFO info = {0, 0, &interlaced};
  ASSERT_EQ(1, MPEG4DEC_ParseVOL(plain.data(), static_cast<int32_t>(plain.size()), &info));
  EXPECT_EQ(176, info.width);
  EXPECT_EQ(144, info.height);
  EXPECT_EQ(0, interlaced);
  ASSERT_EQ(1, MPEG4DEC_ParseVOL(inter.data(), static_cast<int32_t>(inter.size()), &info));
  EXPECT_EQ(1, interlaced);
  EXPECT_EQ(kErrMemory, MPEG4DEC_ParseVOL(nullptr, 10, &info));
  EXPECT_EQ(kErrNull, MPEG4DEC_ParseVOL(plain.data(), 10, nullptr));
  EXPECT_EQ(kErrLength, MPEG4DEC_ParseVOL(plain.data(), 3, &info));
  const uint8_t noVol[] = {0, 0, 1, 0xB6, 0x10, 0, 0, 0};
  EXPECT_EQ(kErrUnsupported, MPEG4DEC_ParseVOL(noVol, sizeof noVol, &info));

  // Coded order of a stream with two B-VOPs between references.
  const auto vops = SplitVops(plain);
  std::string order;
  for (const auto& v : vops) {
    int32_t t = -1;
    ASSERT_EQ(1, MPEG4DEC_GetVopType(v.data(), static_cast<int32_t>(v.size()), &t));
    order += "IPBS"[t];
  }
  EXPECT_EQ("IPBBPBBPB", order.substr(0, 9));
  const uint8_t svop[] = {0, 0, 1, 0xB6, 0xC0, 0, 0, 0};
  int32_t t = -1;
  EXPECT_EQ(kErrStream, MPEG4DEC_GetVopType(svop, sizeof svop, &t));
  EXPECT_EQ(3, t);
  const uint8_t volOnly[] = {0, 0, 1, 0x20, 0, 0, 0, 0};
  EXPECT_EQ(kErrStream, MPEG4DEC_GetVopType(volOnly, sizeof volOnly, &t));
}

TEST(Mpeg4DecApi, WatermarkPayloadAndLength) {
  const std::vector<uint8_t> payload = {'a', 'b', 'c'};
  BitWriter w;
  WriteVol(w);
  WriteWatermarkIVop(w, WatermarkBlock(3, payload));
  w.Stuff();
  const std::vector<uint8_t> first = w.bytes;
  BitWriter p;
  WriteSkippedPVop(p);
  p.Stuff();

  Decoder d(176, 144);
  uint8_t* data = nullptr;
  EXPECT_EQ(kErrNull, MPEG4DEC_GetUserData(d.handle, nullptr));
  ASSERT_EQ(1, MPEG4DEC_EnableUserData(d.handle, 1));
  ASSERT_EQ(1, d.Decode(first));
  ASSERT_EQ(3, MPEG4DEC_GetUserData(d.handle, &data));
  EXPECT_EQ(0, std::memcmp(data, "abc", 3));
  // A P-VOP leaves the block readable.
  ASSERT_EQ(1, d.Decode(p.bytes));
  ASSERT_EQ(3, MPEG4DEC_GetUserData(d.handle, &data));
  EXPECT_EQ(0, std::memcmp(data, "abc", 3));
  // Switched off: none.
  MPEG4DEC_EnableUserData(d.handle, 0);
  EXPECT_EQ(0, MPEG4DEC_GetUserData(d.handle, &data));
}

TEST(Mpeg4DecApi, WatermarkLongerThanItsBufferIsNotTaken) {
  // 99 macroblocks carry 24 bytes; a length of 200 would run past them.
  std::vector<uint8_t> payload(18, 0x5A);
  BitWriter w;
  WriteVol(w);
  WriteWatermarkIVop(w, WatermarkBlock(200, payload));
  w.Stuff();
  Decoder d(176, 144);
  MPEG4DEC_EnableUserData(d.handle, 1);
  ASSERT_EQ(1, d.Decode(w.bytes));
  uint8_t* data = nullptr;
  EXPECT_EQ(0, MPEG4DEC_GetUserData(d.handle, &data));
}

TEST(Mpeg4DecApi, UnsupportedStreamsAreRefused) {
  {
    const auto vops = SplitVops(ReadFile(FixturePath("refused_partitioned.m4v")));
    Decoder d(176, 144);
    EXPECT_EQ(kErrUnsupported, d.Decode(vops[0]));
  }
  {
    // Interlaced B-VOPs with field prediction: at least one is refused, none
    // is reported decoded wrongly as success after the first refusal.
    const auto vops = SplitVops(ReadFile(FixturePath("refused_interlaced_b.m4v")));
    Decoder d(176, 144);
    int refused = 0;
    for (const auto& v : vops) {
      int32_t t = -1;
      MPEG4DEC_GetVopType(v.data(), static_cast<int32_t>(v.size()), &t);
      const int32_t r = d.Decode(v);
      if (t != 2) {
        EXPECT_EQ(1, r);
      } else if (r == kErrUnsupported) {
        ++refused;
      }
    }
    EXPECT_GT(refused, 0);
  }
}

TEST(Mpeg4DecApi, TruncatedInputsStayInsideTheBuffer) {
  // Every prefix of a few VOPs, each in a buffer of exactly its size, so any
  // read past the input shows under the address sanitizer.
  const auto vops = SplitVops(ReadFile(FixturePath("b_mv4.m4v")));
  for (size_t k = 0; k < 4; ++k) {
    for (size_t len = 4; len < vops[k].size(); len += 13) {
      Decoder d(176, 144);
      for (size_t j = 0; j < k; ++j) d.Decode(vops[j]);
      std::vector<uint8_t> cut(vops[k].begin(), vops[k].begin() + static_cast<std::ptrdiff_t>(len));
      const int32_t r = d.Decode(cut);
      EXPECT_TRUE(r == 1 || r == kErrStream || r == kErrUnsupported) << r;
    }
  }
}

TEST(Mpeg4DecApi, PostFilterLeavesReferencesUnfiltered) {
  const auto vops = SplitVops(ReadFile(FixturePath("p_h263.m4v")));
  Decoder d(176, 144);
  ASSERT_EQ(1, MPEG4DEC_SetDeblock(d.handle, 1));
  ASSERT_EQ(1, MPEG4DEC_SetDeblockSmoothing(d.handle, 1));
  ASSERT_EQ(1, d.Decode(vops[0]));
  EXPECT_NE(ReferenceFrame("p_h263", 0, 176, 144), d.picture);
  ASSERT_EQ(1, d.Decode(vops[1]));
  MPEG4DEC_SetDeblock(d.handle, 0);
  ASSERT_EQ(1, d.Decode(vops[2]));
  EXPECT_EQ(ReferenceFrame("p_h263", 2, 176, 144), d.picture);
}

TEST(Mpeg4DecApi, MultiSlotDecodingChoosesSlots) {
  const auto vops = SplitVops(ReadFile(FixturePath("b_h263.m4v")));  // I P B B P ...
  Decoder d(176, 144);
  const size_t frame = 176 * 144 * 3 / 2;
  std::vector<uint8_t> slots(3 * frame + 64);
  uint8_t* base = slots.data() + ((16 - (reinterpret_cast<uintptr_t>(slots.data()) & 15)) & 15);
  uint8_t* planes[9];
  for (int s = 0; s < 3; ++s) {
    planes[3 * s] = base + s * frame;
    planes[3 * s + 1] = planes[3 * s] + 176 * 144;
    planes[3 * s + 2] = planes[3 * s + 1] + 176 * 144 / 4;
  }
  auto unit = [&](size_t i) {
    return MPEG4DEC_UNIT{vops[i].data(), static_cast<int32_t>(vops[i].size())};
  };
  ASSERT_EQ(1, MPEG4DEC_SetOutputMode(d.handle, 1));
  MPEG4DEC_UNIT u = unit(0);
  // The first unit carries VOL and VOP: the multi-slot call acts on the first
  // start code of a unit only, so give the headers and the VOP separately.
  const auto& first = vops[0];
  size_t vopAt = 0;
  for (size_t i = 0; i + 4 <= first.size(); ++i)
    if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 1 && first[i + 3] == 0xB6) vopAt = i;
  std::vector<MPEG4DEC_UNIT> head;
  for (size_t i = 0; i + 4 <= vopAt; ++i)
    if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 1)
      head.push_back({first.data() + i, static_cast<int32_t>(vopAt - i)});
  ASSERT_EQ(0, MPEG4DEC_DecodeUnits(d.handle, head.data(), static_cast<int32_t>(head.size()), 1, planes));
  u = {first.data() + vopAt, static_cast<int32_t>(first.size() - vopAt)};
  EXPECT_EQ(1, MPEG4DEC_DecodeUnits(d.handle, &u, 1, 1, planes));  // I into slot 0
  EXPECT_EQ(0, std::memcmp(planes[0], ReferenceFrame("b_h263", 0, 176, 144).data(), frame));
  u = unit(1);
  EXPECT_EQ(0, MPEG4DEC_DecodeUnits(d.handle, &u, 1, 1, planes));  // P into slot 1
  EXPECT_EQ(0, std::memcmp(planes[3], ReferenceFrame("b_h263", 3, 176, 144).data(), frame));
  u = unit(2);
  EXPECT_EQ(2, MPEG4DEC_DecodeUnits(d.handle, &u, 1, 1, planes));  // B into slot 0
  EXPECT_EQ(0, std::memcmp(planes[0], ReferenceFrame("b_h263", 1, 176, 144).data(), frame));
  // Output mode 2: the B-VOP is skipped entirely.
  MPEG4DEC_SetOutputMode(d.handle, 2);
  std::memset(planes[0], 7, frame);
  u = unit(3);
  EXPECT_EQ(0, MPEG4DEC_DecodeUnits(d.handle, &u, 1, 1, planes));
  EXPECT_EQ(7, planes[0][100]);
  EXPECT_EQ(kErrLength, MPEG4DEC_DecodeUnits(d.handle, &u, 1, 3, planes));
  EXPECT_EQ(kErrLength, MPEG4DEC_DecodeUnits(d.handle, &u, -1, 1, planes));
  uint8_t* misaligned[9];
  std::memcpy(misaligned, planes, sizeof planes);
  misaligned[4] += 1;
  EXPECT_EQ(kErrMemory, MPEG4DEC_DecodeUnits(d.handle, &u, 1, 1, misaligned));
  EXPECT_EQ(kErrMemory, MPEG4DEC_SetOutputMode(nullptr, 1));
}

TEST(Mpeg4DecApi, ReferenceSaveAndLoad) {
  const auto vops = SplitVops(ReadFile(FixturePath("p_h263.m4v")));
  Decoder a(176, 144);
  ASSERT_EQ(1, a.Decode(vops[0]));
  ASSERT_EQ(1, a.Decode(vops[1]));
  int32_t size = 0;
  ASSERT_EQ(1, MPEG4DEC_GetReferenceSize(a.handle, &size));
  EXPECT_EQ((176 + 32) * (144 + 33) + ((144 + 32) / 2) * ((176 + 32) / 2) * 2 + 304, size);
  std::vector<uint8_t> saved(static_cast<size_t>(size));
  ASSERT_EQ(1, MPEG4DEC_SaveReference(a.handle, saved.data()));
  EXPECT_EQ(kErrMemory, MPEG4DEC_SaveReference(a.handle, nullptr));
  EXPECT_EQ(kErrNull, MPEG4DEC_LoadReference(nullptr, saved.data()));

  // A fresh decoder that has seen the VOL only continues from the saved state.
  Decoder b(176, 144);
  const auto& first = vops[0];
  size_t vopAt = 0;
  for (size_t i = 0; i + 4 <= first.size(); ++i)
    if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 1 && first[i + 3] == 0xB6) vopAt = i;
  std::vector<uint8_t> headers(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(vopAt));
  EXPECT_EQ(kErrStream, b.Decode(headers));  // headers only: no picture
  ASSERT_EQ(1, MPEG4DEC_LoadReference(b.handle, saved.data()));
  ASSERT_EQ(1, b.Decode(vops[2]));
  EXPECT_EQ(ReferenceFrame("p_h263", 2, 176, 144), b.picture);
}
