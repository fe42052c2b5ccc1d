/*
 * Turns the bits of the stream headers into the decoder state that macroblock decoding works from.
 * The layer header comes first: it sets the time resolution, the quantiser precision, the matrices
 * and the dequantisation routines in the context. The VOP header is refused until that precision
 * is known, then sets the picture type, times, quantiser and f_codes. The packet header relies on
 * those values to recognise a marker and can replace some of them within the picture. Fields are
 * read strictly in stream order, so one read too many or too few shifts everything after it.
 */
#include "codecs/mpeg4/Mpeg4Headers.h"

#include <cstring>

#include "codecs/mpeg4/Mpeg4Tables.h"
#include "codecs/mpeg4/Mpeg4Texture.h"

namespace mpeg4 {
namespace {

// Keeps the quantiser in 1..31. A field wider than five bits can carry more, so 40 becomes 31, and
// 0 becomes 1.
inline int32_t ClampQuant(uint32_t q) { return q == 0 ? 1 : (q > 31 ? 31 : static_cast<int32_t>(q)); }

struct VolStart {
  int32_t verid;
  int32_t width, height, interlaced;
};

// The VOL fields shared by the decoder's reader and MPEG4DEC_ParseVOL, up to
// and including obmc_disable. `resolution`/`incBits` may be null.
int32_t ReadVolFront(Mpeg4BitReader* br, VolStart* v, int32_t* resolution, int32_t* incBits, int32_t* width,
                     int32_t* height, int32_t* interlaced) {
  BrSkip(br, 1 + 8);  // random_accessible_vol, video_object_type_indication
  // Stays 1 when the stream carries no identifier. The value matters later: it decides the width
  // of sprite_enable and whether quarter_sample is present.
  v->verid = 1;
  if (BrRead1(br)) {
    v->verid = static_cast<int32_t>(BrRead(br, 4));
    BrSkip(br, 3);
  }
  if (BrRead(br, 4) == 15) BrSkip(br, 16);  // par_width, par_height
  if (BrRead1(br)) {                        // vol_control_parameters
    BrSkip(br, 2 + 1);                      // chroma_format, low_delay
    if (BrRead1(br)) BrSkip(br, 79);        // vbv_parameters
  }
  if (BrRead(br, 2) != 0) return kErrUnsupported;  // only rectangular shapes
  BrSkip(br, 1);
  const int32_t res = static_cast<int32_t>(BrRead(br, 16));
  // The time increment runs from 0 to res - 1, so its width is the bit length of res - 1: 25 gives
  // BitLength(24) = 5. A resolution of 1 would give 0 bits and is raised to 1; 0 is handled apart
  // because res - 1 would wrap to 32 bits.
  int32_t bits = res == 0 ? 1 : BitLength(static_cast<uint32_t>(res - 1));
  if (bits < 1) bits = 1;
  if (resolution) *resolution = res;
  if (incBits) *incBits = bits;
  BrSkip(br, 1);
  if (BrRead1(br)) BrSkip(br, static_cast<uint32_t>(bits));  // fixed_vop_time_increment
  BrSkip(br, 1);
  v->width = static_cast<int32_t>(BrRead(br, 13));
  BrSkip(br, 1);
  v->height = static_cast<int32_t>(BrRead(br, 13));
  BrSkip(br, 1);
  if (width) *width = v->width;
  if (height) *height = v->height;
  v->interlaced = static_cast<int32_t>(BrRead1(br));
  if (interlaced) *interlaced = v->interlaced;
  BrSkip(br, 1);  // obmc_disable
  return kOk;
}

}  // namespace

int32_t BitLength(uint32_t v) {
  int32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

int32_t ReadVisualObjectHeader(Mpeg4BitReader* br) {
  if (BrRead1(br)) BrSkip(br, 4 + 3);
  if (BrRead(br, 4) != 1) return kErrStream;  // video only
  if (BrRead1(br)) {                          // video_signal_type
    BrSkip(br, 3 + 1);
    if (BrRead1(br)) BrSkip(br, 24);
  }
  return kOk;
}

int32_t ParseVolSize(Mpeg4BitReader* br, int32_t* width, int32_t* height, int32_t* interlaced) {
  VolStart v;
  const int32_t r = ReadVolFront(br, &v, nullptr, nullptr, width, height, interlaced);
  if (r != kOk) return r;
  // sprite_enable is one bit wide for version 1 and two bits otherwise. Values 1 and 2 announce
  // sprite coding, which is refused.
  const uint32_t sprite = BrRead(br, v.verid == 1 ? 1 : 2);
  return (sprite == 1 || sprite == 2) ? kErrUnsupported : kOk;
}

int32_t ReadVolHeader(MPEG4DEC_CONTEXT* c) {
  Mpeg4BitReader* br = &c->br;
  VolStart v;
  int32_t r = ReadVolFront(br, &v, &c->timeResolution, &c->timeIncBits, nullptr, nullptr, &c->interlaced);
  if (r != kOk) return r;
  // Compares sizes rounded up to whole macroblocks with those in the context. A height of 1080
  // becomes 1095 & ~15 = 1088 and must equal `heightR`.
  if (((v.width + 15) & ~15) != c->widthR || ((v.height + 15) & ~15) != c->heightR) return kErrUnsupported;
  const uint32_t sprite = BrRead(br, v.verid == 1 ? 1 : 2);
  if (sprite == 1 || sprite == 2) return kErrUnsupported;
  if (BrRead1(br)) {  // not_8_bit
    c->quantPrecision = static_cast<int32_t>(BrRead(br, 4));
    BrSkip(br, 4);
  } else {
    c->quantPrecision = 5;
  }
  if (BrRead1(br)) {  // quant_type: MPEG method
    // The routine is copied out of the table, so this context keeps it until the next layer
    // header, even if the slots are refilled.
    c->dequantIntra = Slot(g_mpeg4Dsp.DequantIntraMpeg);
    c->textureInter = TextureInterMpeg;
    int16_t* intra = c->matrices;
    int16_t* inter = c->matrices + 64;
    if (BrRead1(br))
      ReadQuantMatrix(br, intra);
    else
      std::memcpy(intra, kDefaultIntraMatrix, sizeof kDefaultIntraMatrix);
    // Set after either source, so a transmitted weight at position 0 has no effect.
    intra[0] = 8;
    if (BrRead1(br))
      ReadQuantMatrix(br, inter);
    else
      std::memcpy(inter, kDefaultNonIntraMatrix, sizeof kDefaultNonIntraMatrix);
  } else {
    c->dequantIntra = Slot(g_mpeg4Dsp.DequantIntraH263);
    c->textureInter = TextureInterH263;
  }
  // The flag is in the stream only for versions other than 1; reading it regardless would shift
  // the fields that follow.
  c->quarterSample = v.verid != 1 ? static_cast<int32_t>(BrRead1(br)) : 0;
  if (BrRead1(br) == 0) return kErrUnsupported;  // complexity estimation
  BrSkip(br, 1);                                 // resync_marker_disable
  // The macroblocks are read in the combined syntax only, so partitioned
  // data is refused rather than decoded into garbage.
  if (BrRead1(br)) return kErrUnsupported;
  if (v.verid != 1) {
    if (BrRead1(br)) return kErrUnsupported;  // newpred_enable
    if (BrRead1(br)) return kErrUnsupported;  // reduced_resolution_vop_enable
  }
  if (BrRead1(br)) return kErrUnsupported;  // scalability
  return kOk;
}

int32_t ReadVopHeader(MPEG4DEC_CONTEXT* c) {
  Mpeg4BitReader* br = &c->br;
  // Without a VOL there is no quantiser precision, no time increment and no
  // layer set-up to decode with.
  if (c->quantPrecision == 0) return kErrStream;
  c->vopType = static_cast<int32_t>(BrRead(br, 2));
  if (c->vopType == kVopS) return kErrStream;
  int64_t m = 0;
  // Each 1 bit stands for a whole second. The check against the end of the unit stops the count on
  // damaged data.
  while (BrRead1(br)) {
    ++m;
    if (BrBeyondUnit(br)) return kErrStream;
  }
  BrSkip(br, 1);
  const int32_t t = static_cast<int32_t>(BrRead(br, c->timeIncBits));
  const int64_t res = c->timeResolution;
  if (c->vopType != kVopB) {
    // The previous base is saved before it moves on, because B-VOPs count their seconds from it.
    // With a resolution of 25, base 3, one extra second and t = 5, the new base is 4 and the time
    // 105.
    c->prevTimeBase = c->timeBase;
    c->timeBase += m;
    c->vopTime = c->timeBase * res + t;
    c->trd = static_cast<int32_t>(static_cast<uint32_t>(c->vopTime - c->refTime));
    c->refTime = c->vopTime;
  } else {
    c->vopTime = (c->prevTimeBase + m) * res + t;
    // `refTime` is the later anchor, so the difference is negative for a B-VOP lying between its
    // anchors. With anchors at 100 and 103 and the B-VOP at 101, trb is 3 + (101 - 103) = 1.
    c->trb = static_cast<int32_t>(static_cast<uint32_t>(c->trd) +
                                  static_cast<uint32_t>(c->vopTime - c->refTime));
  }
  BrSkip(br, 1);
  if (BrRead1(br) == 0) return kErrStream;  // vop_coded
  c->roundingType = c->vopType == kVopP ? static_cast<int32_t>(BrRead1(br)) : 0;
  c->intraDcBound = IntraDcBound(BrRead(br, 3));
  if (c->interlaced) {
    BrSkip(br, 1);  // top_field_first
    c->altVerticalScan = static_cast<int32_t>(BrRead1(br));
  } else {
    c->altVerticalScan = 0;
  }
  c->quant = ClampQuant(BrRead(br, c->quantPrecision));
  // Pictures that do not carry an f_code leave the stored one as it was.
  if (c->vopType != kVopI) c->fcodeForward = static_cast<int32_t>(BrRead(br, 3));
  if (c->vopType == kVopB) c->fcodeBackward = static_cast<int32_t>(BrRead(br, 3));
  // An f_code of 0 is forbidden: no vector range follows from it.
  if ((c->vopType != kVopI && c->fcodeForward == 0) || (c->vopType == kVopB && c->fcodeBackward == 0)) {
    return kErrStream;
  }
  return kOk;
}

int32_t ReadVideoPacketHeader(MPEG4DEC_CONTEXT* c) {
  Mpeg4BitReader* br = &c->br;
  // Stuffing is a 9-bit code in I-VOPs. In P-VOPs a leading 0 bit precedes it, hence ten bits with
  // the same value.
  if (c->vopType == kVopI) {
    while (BrShow(br, 9) == 1) BrSkip(br, 9);
  } else if (c->vopType == kVopP) {
    while (BrShow(br, 10) == 1) BrSkip(br, 10);
  }
  int32_t extra = 0;
  // The marker grows with the f_code: 16 zeros and a one, plus `extra` more zeros. A P-VOP with
  // f_code 3 has 18 zeros and a one, 19 bits in all; a B-VOP takes the larger of its two codes.
  if (c->vopType == kVopP) extra = c->fcodeForward - 1;
  if (c->vopType == kVopB) extra = (c->fcodeForward > c->fcodeBackward ? c->fcodeForward : c->fcodeBackward) - 1;
  if (extra < 0) extra = 0;
  // A marker follows a 0 bit and then ones up to the byte boundary. At bit position 3 five bits
  // remain, 01111 = 15; on a boundary a whole byte of 0x7F is expected.
  const int32_t stuffBits = 8 - static_cast<int32_t>(br->bitPos);
  if (BrShow(br, stuffBits) != (1u << (stuffBits - 1)) - 1u) return 0;
  // The test runs on a copy, so the real reader does not move past these bits unless the marker is
  // confirmed.
  Mpeg4BitReader probe = *br;
  BrSkip(&probe, static_cast<uint32_t>(stuffBits));
  if (BrShow(&probe, 17 + extra) != 1u) return 0;

  BrSkip(&probe, static_cast<uint32_t>(17 + extra));
  *br = probe;
  const int32_t count = c->mbCols * c->mbRows;
  // The field is just wide enough for the last macroblock number: 396 macroblocks need
  // BitLength(395) = 9 bits. Larger values are limited to the last macroblock.
  int32_t mbNumber = static_cast<int32_t>(BrRead(br, BitLength(static_cast<uint32_t>(count - 1))));
  if (mbNumber > count - 1) mbNumber = count - 1;
  c->quant = ClampQuant(BrRead(br, c->quantPrecision));
  if (BrRead1(br)) {  // header_extension_code
    // The repeated time fields are only skipped; the times from the VOP header stay in force.
    while (BrRead1(br)) {
      if (BrBeyondUnit(br)) break;
    }
    BrSkip(br, 1);
    BrSkip(br, static_cast<uint32_t>(c->timeIncBits));
    BrSkip(br, 1);
    // The repeated type decides which f_code fields follow; `vopType` itself is not changed.
    const uint32_t type = BrRead(br, 2);
    c->intraDcBound = IntraDcBound(BrRead(br, 3));
    // A repeated f_code of 0 is damage: the VOP header's stays.
    if (type != kVopI && c->fcodeForward != 0) {
      const int32_t f = static_cast<int32_t>(BrRead(br, 3));
      if (f != 0) c->fcodeForward = f;
    }
    if (type == kVopB && c->fcodeBackward != 0) {
      const int32_t f = static_cast<int32_t>(BrRead(br, 3));
      if (f != 0) c->fcodeBackward = f;
    }
  }
  return mbNumber;
}

}  // namespace mpeg4
