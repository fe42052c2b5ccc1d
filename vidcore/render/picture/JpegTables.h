// Tables of ITU-T T.81 that the snapshot encoder uses.
#pragma once
#include <cstdint>

namespace jpeg_tables {
extern const uint8_t kZigZag[64];          // natural index of each zig-zag position
extern const uint8_t kLumaQuant[64];       // Table K.1, natural order
extern const uint8_t kChromaQuant[64];     // Table K.2, natural order
extern const uint8_t kLumaDcBits[16];      // Table K.3
extern const uint8_t kLumaDcValues[12];
extern const uint8_t kChromaDcBits[16];    // Table K.4
extern const uint8_t kChromaDcValues[12];
extern const uint8_t kLumaAcBits[16];      // Table K.5
extern const uint8_t kLumaAcValues[162];
extern const uint8_t kChromaAcBits[16];    // Table K.6
extern const uint8_t kChromaAcValues[162];
}  // namespace jpeg_tables
