// Edge filters of the two ORV264 loop filters, on planar samples. q0 points at
// the first sample after the edge; `across` steps over the edge (1 for a
// vertical edge, the pitch for a horizontal one) and `along` to the next line.
// bS holds the strengths of the edge's four segments (4 luma lines or 2 chroma
// lines each); a segment of strength 0 is not read. tc0 rows have 5 entries.
#pragma once
#include <cstdint>

// H.264 forms (clause 8.7.2).
void OrvDeblock_LumaNormal(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                           const uint8_t* tc0);
void OrvDeblock_LumaStrong(uint8_t* q0, int across, int along, int alpha, int beta);
void OrvDeblock_ChromaNormal(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                             const uint8_t* tc0);
void OrvDeblock_ChromaStrong(uint8_t* q0, int across, int along, int alpha, int beta);

// SSE2 forms of the two normal luma filters: the same samples.
void OrvDeblock_LumaNormalSse2(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                               const uint8_t* tc0);
void OrvDeblock_PictureLumaNormalSse2(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                                      const uint8_t* tc0);

// The whole-picture filter's own forms. t is the table row (luma q or chroma
// qc) whose alpha, beta and tc0 row are passed.
void OrvDeblock_PictureLumaNormal(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                                  const uint8_t* tc0);
void OrvDeblock_PictureChromaNormal(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                                    const uint8_t* tc0);
void OrvDeblock_PictureStrong(uint8_t* q0, int across, int along, int lines, int luma, int alpha, int beta, int t,
                              const uint8_t* tc0);
