// The MPEG-4 Part 2 video decoder's flat interface: work memory from the
// caller, creation in it, decoding of one input buffer into caller planes,
// watermark user data, multi-slot decoding and reference save/load.
#pragma once
#include <cstdint>

struct MPEG4DEC_PARAM {
  void* workMemory;
  int32_t workSize;
  int32_t width;
  int32_t height;
};

// The caller clears it before filling it.
struct MPEG4DEC_FRAME {
  uint8_t* planes[9];  // slot 0 luma, Cb, Cr; slot 1 ...; slot 2 ...
  int32_t widthOut;
  int32_t heightOut;
  const uint8_t* input;
  int32_t inputLen;
  int32_t reserved[8];
};

struct MPEG4DEC_VOL_INFO {
  int32_t width;
  int32_t height;
  int32_t* interlaced;
};

struct MPEG4DEC_UNIT {
  const uint8_t* data;
  int32_t length;
};

int32_t MPEG4DEC_GetMemSize(MPEG4DEC_PARAM* param);
int32_t MPEG4DEC_Create(MPEG4DEC_PARAM* param, void** handle);
int32_t MPEG4DEC_SetDeblock(void* handle, int32_t on);
int32_t MPEG4DEC_SetDeblockSmoothing(void* handle, int32_t on);
int32_t MPEG4DEC_SetOutputMode(void* handle, uint32_t mode);
int32_t MPEG4DEC_EnableUserData(void* handle, int32_t on);
// Stores the address of the watermark payload and returns the payload's
// length (0 for none).
int32_t MPEG4DEC_GetUserData(void* handle, uint8_t** payload);
int32_t MPEG4DEC_Decode(void* handle, MPEG4DEC_FRAME* frame);
int32_t MPEG4DEC_ParseVOL(const uint8_t* data, int32_t length, MPEG4DEC_VOL_INFO* info);
int32_t MPEG4DEC_GetVopType(const uint8_t* data, int32_t length, int32_t* type);
int32_t MPEG4DEC_GetReferenceSize(void* handle, int32_t* size);
int32_t MPEG4DEC_SaveReference(void* handle, uint8_t* dst);
int32_t MPEG4DEC_LoadReference(void* handle, const uint8_t* src);
int32_t MPEG4DEC_DecodeUnits(void* handle, const MPEG4DEC_UNIT* units, int32_t count, int32_t mode,
                             uint8_t* const* planes);
int32_t MPEG4DEC_DecodeGroup(void* handle, const MPEG4DEC_UNIT* units, int32_t mode, uint8_t* const* planes);
int32_t MPEG4DEC_GetVersion();
int32_t MPEG4DEC_InterpolateField(const uint8_t* fieldA, const uint8_t* fieldB, uint8_t* dst, int32_t width,
                                  int32_t lines, int32_t srcStride, int32_t dstStride, int32_t fieldChoice);
