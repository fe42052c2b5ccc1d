// Variable-length codes of ISO/IEC 14496-2 Annex B used by the decoder:
// TCOEF (intra B-16, inter B-17), MCBPC (B-6, B-7), CBPY (B-8),
// motion_code (B-12) and dct_dc_size (B-13, B-14).
#pragma once
#include <cstdint>

#include "codecs/mpeg4/Mpeg4BitReader.h"

namespace mpeg4 {

struct Tcoef {
  int32_t last;
  int32_t run;
  int32_t level;  // signed
};

// One TCOEF code with its escapes resolved. Returns false for a bit pattern
// that is no code (the caller treats it as the end of the block).
bool ReadTcoef(Mpeg4BitReader* br, bool intra, Tcoef* out);

// The standard's LMAX and RMAX, by (last, run) and (last, |level|); 0 beyond
// the table.
int32_t TcoefLmax(bool intra, int32_t last, int32_t run);
int32_t TcoefRmax(bool intra, int32_t last, int32_t level);

// MCBPC: the value is mb_type | (cbpc << 4); -1 for no code, kMcbpcStuffing
// for the stuffing code.
constexpr int32_t kMcbpcStuffing = 0x100;
int32_t ReadMcbpcIntra(Mpeg4BitReader* br);
int32_t ReadMcbpcInter(Mpeg4BitReader* br);
// CBPY in its intra form (inter callers take 15 - value).
int32_t ReadCbpy(Mpeg4BitReader* br);
// motion_code -32..32.
int32_t ReadMotionCode(Mpeg4BitReader* br);
// dct_dc_size 0..12; luma for blocks 0-3.
int32_t ReadDcSize(Mpeg4BitReader* br, bool luma);

}  // namespace mpeg4
