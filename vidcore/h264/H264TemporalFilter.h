// Post-process 0: a motion-adaptive recursive temporal filter over the luma
// of every output picture. It filters a copy, so reference pictures stay as
// decoded.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;
struct H264DEC_PICTURE;

// Filters the luma of `pic` into the newer copy and points the instance's
// output luma source at it.
void H264DEC_TemporalFilter(H264DEC_CONTEXT* ctx, const H264DEC_PICTURE* pic);
// One frame or one field: `rows` sample rows of `width` at `pitch`; `map` is
// the field's energy map (row 0 is its top border), `qp` and `staticFlags`
// the field's per-macroblock bytes.
void H264DEC_TemporalFilterField(uint8_t* cur, const uint8_t* prev, int width, int rows, int pitch, uint16_t* map,
                                 const uint8_t* qp, const uint8_t* staticFlags, int iSlice);
// T1, T2, T3 for a QP of 7 or more.
void H264DEC_TemporalThresholds(uint16_t* out, int qp);
// Replicates the outermost block entries of a map into its one-entry border.
void H264DEC_ExtendEnergyMap(uint16_t* map, int width, int rows);
// Every map entry to 65535: the next picture passes unchanged.
void H264DEC_ResetTemporalFilter(H264DEC_CONTEXT* ctx);

// Plain form of the TemporalFilterBlock slot.
void H264DSP_TemporalFilterBlock_C(uint8_t* cur, const uint8_t* prev, int pitch, uint16_t* energy, int mapRow, int qp,
                                   const uint8_t* staticFlags, int iSlice);
