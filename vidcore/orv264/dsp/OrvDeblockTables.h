// Thresholds of the ORV264 loop filters: the 40-step QP scale of the codec's
// own filter, and H.264's Tables 8-15 to 8-17 for the 52-step scale. tc0 rows
// have 5 entries, bS 0 to 4 (entry 0 is 0, entry 4 repeats entry 3).
#pragma once
#include <cstdint>

extern const uint8_t ORV264_ALPHA40[40];
extern const uint8_t ORV264_BETA40[40];
extern const uint8_t ORV264_TC0_40[40][5];
extern const uint8_t ORV264_CHROMA_QP40[40];

extern const uint8_t ORV264_ALPHA52[52];
extern const uint8_t ORV264_BETA52[52];
extern const uint8_t ORV264_TC0_52[52][5];
extern const uint8_t ORV264_CHROMA_QP52[52];

// Row of the 40-row tables for a QP: QPs outside 0..39 use the nearest row.
inline int OrvDeblock_Row40(int qp) { return qp < 0 ? 0 : qp > 39 ? 39 : qp; }
// Row of the 52-row tables for a QP, likewise clamped to 0..51.
inline int OrvDeblock_Row52(int qp) { return qp < 0 ? 0 : qp > 51 ? 51 : qp; }
