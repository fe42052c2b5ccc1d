// The code tables, entered as (code, length, value) and turned into direct
// lookup tables indexed by the next bits once per process.
#include "codecs/mpeg4/Mpeg4Vlc.h"

#include <cstring>

namespace mpeg4 {
namespace {

// One variable-length code, right-aligned in bits; len supplies the leading zeros, so {0x2, 4}
// means 0010.
struct Code {
  uint16_t bits;
  uint8_t len;
};

// Lookup by the next kBits bits: code length (0 = no code) and value.
template <int kBits>
struct Lookup {
  // Indexed by the next kBits bits of the stream, whatever follows the code, so one access decodes
  // a code of any length up to kBits.
  uint8_t len[1 << kBits];
  int16_t val[1 << kBits];

  void Clear() {
    std::memset(len, 0, sizeof len);
    std::memset(val, 0, sizeof val);
  }
  // Fills each index that begins with the code. In a 9-bit table {0x3, 4} has shift 5 and covers
  // 96..127. The length must not exceed kBits, and no code may be the prefix of another, or the
  // later Add overwrites entries of the earlier one.
  void Add(Code c, int16_t v) {
    const int shift = kBits - c.len;
    const uint32_t first = uint32_t(c.bits) << shift;
    for (uint32_t i = 0; i < (1u << shift); ++i) {
      len[first + i] = c.len;
      val[first + i] = v;
    }
  }
  // Returns the value, or -1 (with nothing consumed) for no code.
  int32_t Read(Mpeg4BitReader* br) const {
    // Looks ahead by the full table width but consumes just the length of the code found, leaving
    // the sign or escape bits that follow for the caller.
    const uint32_t idx = BrShow(br, kBits);
    if (!len[idx]) return -1;
    BrSkip(br, len[idx]);
    return val[idx];
  }
};

// TCOEF tables: for each (last, run) the codes of levels 1, 2, ...
struct TcoefRow {
  // codes[l] belongs to level l + 1, and count says how many entries are in use. The longest row,
  // intra run 0, sets the array size of 27.
  uint8_t last, run;
  uint8_t count;
  Code codes[27];
};

// Table B-17 (inter).
const TcoefRow kInterRows[] = {
    {0, 0, 12, {{0x2, 2}, {0xf, 4}, {0x15, 6}, {0x17, 7}, {0x1f, 8}, {0x25, 9}, {0x24, 9}, {0x21, 10},
                {0x20, 10}, {0x7, 11}, {0x6, 11}, {0x20, 11}}},
    {0, 1, 6, {{0x6, 3}, {0x14, 6}, {0x1e, 8}, {0xf, 10}, {0x21, 11}, {0x50, 12}}},
    {0, 2, 4, {{0xe, 4}, {0x1d, 8}, {0xe, 10}, {0x51, 12}}},
    {0, 3, 3, {{0xd, 5}, {0x23, 9}, {0xd, 10}}},
    {0, 4, 3, {{0xc, 5}, {0x22, 9}, {0x52, 12}}},
    {0, 5, 3, {{0xb, 5}, {0xc, 10}, {0x53, 12}}},
    {0, 6, 3, {{0x13, 6}, {0xb, 10}, {0x54, 12}}},
    {0, 7, 2, {{0x12, 6}, {0xa, 10}}},
    {0, 8, 2, {{0x11, 6}, {0x9, 10}}},
    {0, 9, 2, {{0x10, 6}, {0x8, 10}}},
    {0, 10, 2, {{0x16, 7}, {0x55, 12}}},
    {0, 11, 1, {{0x15, 7}}},
    {0, 12, 1, {{0x14, 7}}},
    {0, 13, 1, {{0x1c, 8}}},
    {0, 14, 1, {{0x1b, 8}}},
    {0, 15, 1, {{0x21, 9}}},
    {0, 16, 1, {{0x20, 9}}},
    {0, 17, 1, {{0x1f, 9}}},
    {0, 18, 1, {{0x1e, 9}}},
    {0, 19, 1, {{0x1d, 9}}},
    {0, 20, 1, {{0x1c, 9}}},
    {0, 21, 1, {{0x1b, 9}}},
    {0, 22, 1, {{0x1a, 9}}},
    {0, 23, 1, {{0x22, 11}}},
    {0, 24, 1, {{0x23, 11}}},
    {0, 25, 1, {{0x56, 12}}},
    {0, 26, 1, {{0x57, 12}}},
    {1, 0, 3, {{0x7, 4}, {0x19, 9}, {0x5, 11}}},
    {1, 1, 2, {{0xf, 6}, {0x4, 11}}},
    {1, 2, 1, {{0xe, 6}}},
    {1, 3, 1, {{0xd, 6}}},
    {1, 4, 1, {{0xc, 6}}},
    {1, 5, 1, {{0x13, 7}}},
    {1, 6, 1, {{0x12, 7}}},
    {1, 7, 1, {{0x11, 7}}},
    {1, 8, 1, {{0x10, 7}}},
    {1, 9, 1, {{0x1a, 8}}},
    {1, 10, 1, {{0x19, 8}}},
    {1, 11, 1, {{0x18, 8}}},
    {1, 12, 1, {{0x17, 8}}},
    {1, 13, 1, {{0x16, 8}}},
    {1, 14, 1, {{0x15, 8}}},
    {1, 15, 1, {{0x14, 8}}},
    {1, 16, 1, {{0x13, 8}}},
    {1, 17, 1, {{0x18, 9}}},
    {1, 18, 1, {{0x17, 9}}},
    {1, 19, 1, {{0x16, 9}}},
    {1, 20, 1, {{0x15, 9}}},
    {1, 21, 1, {{0x14, 9}}},
    {1, 22, 1, {{0x13, 9}}},
    {1, 23, 1, {{0x12, 9}}},
    {1, 24, 1, {{0x11, 9}}},
    {1, 25, 1, {{0x7, 10}}},
    {1, 26, 1, {{0x6, 10}}},
    {1, 27, 1, {{0x5, 10}}},
    {1, 28, 1, {{0x4, 10}}},
    {1, 29, 1, {{0x24, 11}}},
    {1, 30, 1, {{0x25, 11}}},
    {1, 31, 1, {{0x26, 11}}},
    {1, 32, 1, {{0x27, 11}}},
    {1, 33, 1, {{0x58, 12}}},
    {1, 34, 1, {{0x59, 12}}},
    {1, 35, 1, {{0x5a, 12}}},
    {1, 36, 1, {{0x5b, 12}}},
    {1, 37, 1, {{0x5c, 12}}},
    {1, 38, 1, {{0x5d, 12}}},
    {1, 39, 1, {{0x5e, 12}}},
    {1, 40, 1, {{0x5f, 12}}},
};

// Table B-16 (intra).
const TcoefRow kIntraRows[] = {
    {0, 0, 27, {{0x2, 2},   {0x6, 3},   {0xf, 4},   {0xd, 5},   {0xc, 5},   {0x15, 6},  {0x13, 6},
                {0x12, 6},  {0x17, 7},  {0x1f, 8},  {0x1e, 8},  {0x1d, 8},  {0x25, 9},  {0x24, 9},
                {0x23, 9},  {0x21, 9},  {0x21, 10}, {0x20, 10}, {0xf, 10},  {0xe, 10},  {0x7, 11},
                {0x6, 11},  {0x20, 11}, {0x21, 11}, {0x50, 12}, {0x51, 12}, {0x52, 12}}},
    {0, 1, 10, {{0xe, 4}, {0x14, 6}, {0x16, 7}, {0x1c, 8}, {0x20, 9}, {0x1f, 9}, {0xd, 10}, {0x22, 11},
                {0x53, 12}, {0x55, 12}}},
    {0, 2, 5, {{0xb, 5}, {0x15, 7}, {0x1e, 9}, {0xc, 10}, {0x56, 12}}},
    {0, 3, 4, {{0x11, 6}, {0x1b, 8}, {0x1d, 9}, {0xb, 10}}},
    {0, 4, 3, {{0x10, 6}, {0x22, 9}, {0xa, 10}}},
    {0, 5, 3, {{0xd, 6}, {0x1c, 9}, {0x8, 10}}},
    {0, 6, 3, {{0x12, 7}, {0x1b, 9}, {0x54, 12}}},
    {0, 7, 3, {{0x14, 7}, {0x1a, 9}, {0x57, 12}}},
    {0, 8, 2, {{0x19, 8}, {0x9, 10}}},
    {0, 9, 2, {{0x18, 8}, {0x23, 11}}},
    {0, 10, 1, {{0x17, 8}}},
    {0, 11, 1, {{0x19, 9}}},
    {0, 12, 1, {{0x18, 9}}},
    {0, 13, 1, {{0x7, 10}}},
    {0, 14, 1, {{0x58, 12}}},
    {1, 0, 8, {{0x7, 4}, {0xc, 6}, {0x16, 8}, {0x17, 9}, {0x6, 10}, {0x5, 11}, {0x4, 11}, {0x59, 12}}},
    {1, 1, 3, {{0xf, 6}, {0x16, 9}, {0x5, 10}}},
    {1, 2, 2, {{0xe, 6}, {0x4, 10}}},
    {1, 3, 2, {{0x11, 7}, {0x24, 11}}},
    {1, 4, 2, {{0x10, 7}, {0x25, 11}}},
    {1, 5, 2, {{0x13, 7}, {0x5a, 12}}},
    {1, 6, 2, {{0x15, 8}, {0x5b, 12}}},
    {1, 7, 1, {{0x14, 8}}},
    {1, 8, 1, {{0x13, 8}}},
    {1, 9, 1, {{0x1a, 8}}},
    {1, 10, 1, {{0x15, 9}}},
    {1, 11, 1, {{0x14, 9}}},
    {1, 12, 1, {{0x13, 9}}},
    {1, 13, 1, {{0x12, 9}}},
    {1, 14, 1, {{0x11, 9}}},
    {1, 15, 1, {{0x26, 11}}},
    {1, 16, 1, {{0x27, 11}}},
    {1, 17, 1, {{0x5c, 12}}},
    {1, 18, 1, {{0x5d, 12}}},
    {1, 19, 1, {{0x5e, 12}}},
    {1, 20, 1, {{0x5f, 12}}},
};

// Seven bits, 0000011, announcing that one of the three escape forms follows.
constexpr Code kEscape = {0x3, 7};
// Marks the escape in a TCOEF lookup.
constexpr int16_t kEscValue = -2;

// Direct lookup for one coefficient table plus the limits its escapes rely on. lmax[last][run] is
// the largest level with a code of its own, and rmax[last][level] the largest run; both hold 0
// where no code exists.
struct TcoefTable {
  Lookup<12> lookup;  // value: last << 12 | run << 6 | level (level 1..27)
  uint8_t lmax[2][64];
  uint8_t rmax[2][32];
};

// Derives the lookup and both limit tables from the same rows, so a changed row keeps them in
// step.
void BuildTcoef(TcoefTable& t, const TcoefRow* rows, size_t count) {
  t.lookup.Clear();
  std::memset(t.lmax, 0, sizeof t.lmax);
  std::memset(t.rmax, 0, sizeof t.rmax);
  for (size_t r = 0; r < count; ++r) {
    const TcoefRow& row = rows[r];
    for (int l = 0; l < row.count; ++l) {
      // Last 1, run 2, level 1 packs to 4096 + 128 + 1 = 4225. Run and level have six bits each,
      // so the largest possible value is 8191 and fits int16_t.
      t.lookup.Add(row.codes[l], static_cast<int16_t>((row.last << 12) | (row.run << 6) | (l + 1)));
      if (l + 1 > t.lmax[row.last][row.run]) t.lmax[row.last][row.run] = static_cast<uint8_t>(l + 1);
      // For the inter rows, last 0 and level 4 occur with runs 0, 1 and 2, so rmax[0][4] ends as
      // 2.
      if (row.run > t.rmax[row.last][l + 1]) t.rmax[row.last][l + 1] = row.run;
    }
  }
  t.lookup.Add(kEscape, kEscValue);
}

// Each width equals the longest code in its table; a longer code would give Add a negative shift.
struct SmallTables {
  Lookup<9> mcbpcIntra;
  Lookup<9> mcbpcInter;
  Lookup<6> cbpy;
  Lookup<12> motion;  // magnitude; the sign bit follows
  Lookup<11> dcLuma;
  Lookup<12> dcChroma;
};

void BuildSmall(SmallTables& t) {
  t.mcbpcIntra.Clear();
  // Table B-6: types 3 and 4 with cbpc 0..3, and stuffing.
  const Code intraCodes[8] = {{0x1, 1}, {0x1, 3}, {0x2, 3}, {0x3, 3}, {0x1, 4}, {0x1, 6}, {0x2, 6}, {0x3, 6}};
  // The macroblock type sits in the low four bits and cbpc above them: i = 6 gives type 4 and cbpc
  // 2, stored as 4 | 32 = 36.
  for (int i = 0; i < 8; ++i) t.mcbpcIntra.Add(intraCodes[i], static_cast<int16_t>((3 + i / 4) | ((i % 4) << 4)));
  t.mcbpcIntra.Add({0x1, 9}, kMcbpcStuffing);

  // Table B-7: types 0..4 with cbpc 0..3, and stuffing.
  t.mcbpcInter.Clear();
  // Rows are types and columns are cbpc, packed the same way as the intra values so that both can
  // be unpacked alike.
  const Code interCodes[5][4] = {
      {{0x1, 1}, {0x3, 4}, {0x2, 4}, {0x5, 6}},
      {{0x3, 3}, {0x7, 7}, {0x6, 7}, {0x5, 9}},
      {{0x2, 3}, {0x5, 7}, {0x4, 7}, {0x5, 8}},
      {{0x3, 5}, {0x4, 8}, {0x3, 8}, {0x3, 7}},
      {{0x4, 6}, {0x4, 9}, {0x3, 9}, {0x2, 9}},
  };
  for (int type = 0; type < 5; ++type)
    for (int cbpc = 0; cbpc < 4; ++cbpc)
      t.mcbpcInter.Add(interCodes[type][cbpc], static_cast<int16_t>(type | (cbpc << 4)));
  t.mcbpcInter.Add({0x1, 9}, kMcbpcStuffing);

  // Table B-8, intra meaning.
  t.cbpy.Clear();
  const Code cbpyCodes[16] = {{0x3, 4}, {0x5, 5}, {0x4, 5}, {0x9, 4}, {0x3, 5}, {0x7, 4}, {0x2, 6}, {0xb, 4},
                              {0x2, 5}, {0x3, 6}, {0x5, 4}, {0xa, 4}, {0x4, 4}, {0x8, 4}, {0x6, 4}, {0x3, 2}};
  // The array index is the decoded pattern: 0011 gives 0 and the two-bit code 11 gives 15.
  // Reordering the entries would change the meaning of the codes.
  for (int i = 0; i < 16; ++i) t.cbpy.Add(cbpyCodes[i], static_cast<int16_t>(i));

  // Table B-12 without the sign bit.
  t.motion.Clear();
  const Code motionCodes[33] = {
      {0x1, 1},  {0x1, 2},  {0x1, 3},  {0x1, 4},  {0x3, 6},  {0x5, 7},  {0x4, 7},  {0x3, 7},  {0xb, 9},
      {0xa, 9},  {0x9, 9},  {0x11, 10}, {0x10, 10}, {0xf, 10}, {0xe, 10}, {0xd, 10}, {0xc, 10}, {0xb, 10},
      {0xa, 10}, {0x9, 10}, {0x8, 10}, {0x7, 10}, {0x6, 10}, {0x5, 10}, {0x4, 10}, {0x7, 11}, {0x6, 11},
      {0x5, 11}, {0x4, 11}, {0x3, 11}, {0x2, 11}, {0x3, 12}, {0x2, 12}};
  // The index is the magnitude, 0..32, with the one-bit code for 0.
  for (int i = 0; i < 33; ++i) t.motion.Add(motionCodes[i], static_cast<int16_t>(i));

  // Tables B-13 and B-14.
  t.dcLuma.Clear();
  const Code lumaCodes[13] = {{0x3, 3}, {0x3, 2}, {0x2, 2}, {0x2, 3}, {0x1, 3}, {0x1, 4}, {0x1, 5},
                              {0x1, 6}, {0x1, 7}, {0x1, 8}, {0x1, 9}, {0x1, 10}, {0x1, 11}};
  // The index is the number of differential bits that follow, 0..12. Luma and chroma assign
  // different codes to the same sizes: 0 is 011 here and 11 in the chroma table.
  for (int i = 0; i < 13; ++i) t.dcLuma.Add(lumaCodes[i], static_cast<int16_t>(i));
  t.dcChroma.Clear();
  const Code chromaCodes[13] = {{0x3, 2}, {0x2, 2}, {0x1, 2}, {0x1, 3}, {0x1, 4},  {0x1, 5}, {0x1, 6},
                                {0x1, 7}, {0x1, 8}, {0x1, 9}, {0x1, 10}, {0x1, 11}, {0x1, 12}};
  for (int i = 0; i < 13; ++i) t.dcChroma.Add(chromaCodes[i], static_cast<int16_t>(i));
}

// Holds every table of the decoder's VLC readers; the constructor fills them all, so a reader
// needs no setup call.
struct AllTables {
  TcoefTable intra, inter;
  SmallTables small;
  AllTables() {
    BuildTcoef(intra, kIntraRows, sizeof kIntraRows / sizeof kIntraRows[0]);
    BuildTcoef(inter, kInterRows, sizeof kInterRows / sizeof kInterRows[0]);
    BuildSmall(small);
  }
};

// Built once, on first use (thread-safe initialisation), and never changed.
const AllTables& Tables() {
  static const AllTables t;
  return t;
}

// A regular code with its sign bit; false for no code. `esc` reports the escape.
bool ReadRegular(Mpeg4BitReader* br, const TcoefTable& t, Tcoef* out, bool* esc) {
  const int32_t v = t.lookup.Read(br);
  *esc = false;
  // This test has to come before the one for v < 0, because the escape marker is negative too. An
  // escape has no sign bit here, and out is left untouched.
  if (v == kEscValue) {
    *esc = true;
    return true;
  }
  if (v < 0) return false;
  // Undoes the packing of BuildTcoef: 4225 gives last 1, run 2, level 1.
  out->last = v >> 12;
  out->run = (v >> 6) & 63;
  out->level = v & 63;
  if (BrRead1(br)) out->level = -out->level;
  return true;
}

}  // namespace

// Tries a regular code first. After an escape, the next bits choose the form: 0 for a level
// offset, 10 for a run offset and 11 for fixed-length fields. Returns false when a lookup finds no
// code, or when an escape follows another; escape bits already read stay consumed.
bool ReadTcoef(Mpeg4BitReader* br, bool intra, Tcoef* out) {
  const TcoefTable& t = intra ? Tables().intra : Tables().inter;
  bool esc = false;
  if (!ReadRegular(br, t, out, &esc)) return false;
  if (!esc) return true;
  if (BrRead1(br) == 0) {
    // Type 1: level offset.
    if (!ReadRegular(br, t, out, &esc) || esc) return false;
    // Levels up to lmax have their own codes, so the coded level counts on from there: inter last
    // 0, run 2 has lmax 4, and a coded -1 becomes -5.
    const int32_t add = t.lmax[out->last][out->run];
    out->level += out->level < 0 ? -add : add;
    return true;
  }
  if (BrRead1(br) == 0) {
    // Type 2: run offset.
    if (!ReadRegular(br, t, out, &esc) || esc) return false;
    const int32_t mag = out->level < 0 ? -out->level : out->level;
    // The coded run counts on from the first run without a code for this level: inter last 0,
    // level 4 has rmax 2, so a coded run 0 becomes 3.
    out->run += (mag < 32 ? t.rmax[out->last][mag] : 0) + 1;
    return true;
  }
  // Type 3: fixed-length last, run, marker, 12-bit level, marker.
  out->last = static_cast<int32_t>(BrRead1(br));
  out->run = static_cast<int32_t>(BrRead(br, 6));
  BrSkip(br, 1);
  const int32_t raw = static_cast<int32_t>(BrRead(br, 12));
  // Sign-extends the 12-bit two's complement field: 2047 stays, 2048 becomes -2048 and 4095
  // becomes -1.
  out->level = raw >= 2048 ? raw - 4096 : raw;
  BrSkip(br, 1);
  return true;
}

// Arguments outside the table give 0, the same answer as a run that has no code.
int32_t TcoefLmax(bool intra, int32_t last, int32_t run) {
  if (last < 0 || last > 1 || run < 0 || run > 63) return 0;
  return (intra ? Tables().intra : Tables().inter).lmax[last][run];
}

int32_t TcoefRmax(bool intra, int32_t last, int32_t level) {
  // Limits are kept by magnitude, so the sign is dropped before the range check.
  if (level < 0) level = -level;
  if (last < 0 || last > 1 || level > 31) return 0;
  return (intra ? Tables().intra : Tables().inter).rmax[last][level];
}

// Both macroblock-type readers pass on the -1 for no code, with nothing consumed, so the caller
// must check for it. The three readers after them return 0 instead.
int32_t ReadMcbpcIntra(Mpeg4BitReader* br) { return Tables().small.mcbpcIntra.Read(br); }
int32_t ReadMcbpcInter(Mpeg4BitReader* br) { return Tables().small.mcbpcInter.Read(br); }

int32_t ReadCbpy(Mpeg4BitReader* br) {
  const int32_t v = Tables().small.cbpy.Read(br);
  if (v >= 0) return v;
  // Six is the table's width, so reading moves on even after an unknown pattern.
  BrSkip(br, 6);  // no code: every pattern maps to some value
  return 0;
}

int32_t ReadMotionCode(Mpeg4BitReader* br) {
  int32_t v = Tables().small.motion.Read(br);
  if (v < 0) {
    BrSkip(br, 12);
    return 0;
  }
  // Zero has no sign bit, and reading one would shift everything after it. For magnitude 1, the
  // bits 010 give 1 and 011 give -1.
  if (v != 0 && BrRead1(br)) v = -v;
  return v;
}

// Falls back to size 0 after skipping the table's width, 11 or 12 bits. ReadDcDifferential then
// returns 0 without reading further.
int32_t ReadDcSize(Mpeg4BitReader* br, bool luma) {
  const int32_t v = luma ? Tables().small.dcLuma.Read(br) : Tables().small.dcChroma.Read(br);
  if (v >= 0) return v;
  BrSkip(br, luma ? 11 : 12);
  return 0;
}

}  // namespace mpeg4
