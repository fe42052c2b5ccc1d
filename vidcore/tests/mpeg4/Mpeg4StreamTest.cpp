// Whole streams from FFmpeg's encoder, decoded VOP by VOP and compared with
// FFmpeg's own decode (xvid inverse DCT, bit-exact mode), every frame.
#include <gtest/gtest.h>

#include <cstring>

#include "Mpeg4StreamHelpers.h"

using namespace mpeg4test;

namespace {

struct StreamCase {
  const char* name;
  int32_t width, height;
};

// Decodes the stream and returns its pictures in display order: a
// reference picture leaves when the next reference arrives, a B picture at once.
std::vector<std::vector<uint8_t>> DecodeDisplayOrder(const StreamCase& sc, std::string* error,
                                                     std::vector<int32_t>* types = nullptr) {
  Decoder dec(sc.width, sc.height);
  std::vector<std::vector<uint8_t>> shown;
  if (dec.created != 1) {
    *error = "create failed";
    return shown;
  }
  std::vector<uint8_t> pending;
  int32_t pendingType = 0;
  const auto vops = SplitVops(ReadFile(FixturePath(std::string(sc.name) + ".m4v")));
  for (size_t i = 0; i < vops.size(); ++i) {
    int32_t type = -1;
    MPEG4DEC_GetVopType(vops[i].data(), static_cast<int32_t>(vops[i].size()), &type);
    const int32_t r = dec.Decode(vops[i]);
    if (r != 1) {
      *error = "VOP " + std::to_string(i) + " result " + std::to_string(r);
      return shown;
    }
    if (type == 2) {
      shown.push_back(dec.picture);
      if (types) types->push_back(type);
    } else {
      if (!pending.empty()) {
        shown.push_back(pending);
        if (types) types->push_back(pendingType);
      }
      pending = dec.picture;
      pendingType = type;
    }
  }
  if (!pending.empty()) {
    shown.push_back(pending);
    if (types) types->push_back(pendingType);
  }
  return shown;
}

class Mpeg4Stream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Mpeg4Stream, MatchesFfmpegEveryFrame) {
  const StreamCase sc = GetParam();
  std::string error;
  const auto ours = DecodeDisplayOrder(sc, &error);
  ASSERT_TRUE(error.empty()) << error;
  const auto ref = ReadFile(FixturePath(std::string(sc.name) + ".yuv"));
  const size_t frameSize = static_cast<size_t>(sc.width) * sc.height * 3 / 2;
  ASSERT_GT(ref.size(), 0u);
  ASSERT_EQ(ref.size() / frameSize, ours.size());
  for (size_t k = 0; k < ours.size(); ++k) {
    const uint8_t* theirs = ref.data() + k * frameSize;
    size_t diffs = 0, first = frameSize;
    for (size_t i = 0; i < frameSize; ++i)
      if (ours[k][i] != theirs[i]) {
        ++diffs;
        if (first == frameSize) first = i;
      }
    ASSERT_EQ(0u, diffs) << "frame " << k << ": first difference at byte " << first;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, Mpeg4Stream,
    ::testing::Values(StreamCase{"intra_h263", 176, 144}, StreamCase{"intra_mpeg", 176, 144},
                      StreamCase{"intra_matrix", 176, 144}, StreamCase{"intra_packets", 176, 144},
                      StreamCase{"intra_small", 64, 48}, StreamCase{"p_h263", 176, 144},
                      StreamCase{"p_packets", 176, 144}, StreamCase{"b_h263", 176, 144},
                      StreamCase{"b_mv4", 176, 144}, StreamCase{"p_qpel", 176, 144},
                      StreamCase{"p_interlaced", 176, 144},
                      StreamCase{"b_mpeg", 176, 144}, StreamCase{"b_cgop", 128, 96},
                      StreamCase{"p_small", 64, 48}),
    [](const ::testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

}  // namespace

// Direct-mode chroma with quarter samples halves the sum of the four luma
// vectors, where FFmpeg halves each vector: B pictures differ in chroma only.
TEST(Mpeg4StreamDivergence, QuarterSampleDirectChromaHalvesTheSum) {
  const StreamCase sc = {"b_qpel", 176, 144};
  std::string error;
  std::vector<int32_t> types;
  const auto ours = DecodeDisplayOrder(sc, &error, &types);
  ASSERT_TRUE(error.empty()) << error;
  const auto ref = ReadFile(FixturePath("b_qpel.yuv"));
  const size_t luma = static_cast<size_t>(sc.width) * sc.height, frameSize = luma * 3 / 2;
  ASSERT_EQ(ref.size() / frameSize, ours.size());
  bool chromaDiffers = false;
  for (size_t k = 0; k < ours.size(); ++k) {
    const uint8_t* theirs = ref.data() + k * frameSize;
    ASSERT_EQ(0, std::memcmp(ours[k].data(), theirs, luma)) << "luma of frame " << k;
    const bool same = std::memcmp(ours[k].data() + luma, theirs + luma, frameSize - luma) == 0;
    if (types[k] != 2) {
      ASSERT_TRUE(same) << "chroma of reference frame " << k;
    }
    chromaDiffers |= !same;
  }
  EXPECT_TRUE(chromaDiffers);
}

// FFmpeg's bit-exact mode applies mismatch control to MPEG-quantised intra
// blocks; the standard and this decoder apply it to inter blocks only.
TEST(Mpeg4StreamDivergence, NoIntraMismatchControl) {
  const StreamCase sc = {"intra_mpeg", 176, 144};
  std::string error;
  const auto ours = DecodeDisplayOrder(sc, &error);
  ASSERT_TRUE(error.empty()) << error;
  const auto bitexact = ReadFile(FixturePath("intra_mpeg.bitexact.yuv"));
  const size_t frameSize = static_cast<size_t>(sc.width) * sc.height * 3 / 2;
  ASSERT_EQ(bitexact.size() / frameSize, ours.size());
  EXPECT_NE(0, std::memcmp(ours[0].data(), bitexact.data(), frameSize));
}
