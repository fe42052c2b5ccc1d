// The walk over the NAL units of one access unit.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;
struct H264DEC_IO;
struct H264DEC_PICTURE;

// Body of H264DEC_Decode after its argument checks.
uint32_t H264DEC_DecodeAccessUnit(H264DEC_CONTEXT* ctx, H264DEC_IO* io);

// Releases an abandoned picture and takes it out of both reference lists.
void H264DEC_AbandonPicture(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* pic);
