// Down-scaling of a YUV 4:2:0 picture into a small one of the same layout,
// keeping the aspect ratio with black bands (thumbnails).
#pragma once
#include <cstdint>

struct ORVDS_DOWNSMP_PARAM {
  unsigned char* pSrc;  // luma plane, then two quarter-size chroma planes, no row padding
  int nSrcWidth;
  int nSrcHeight;
  unsigned char* pDst;  // same layout, at least width x height x 3 / 2 bytes
  int nDstWidth;
  int nDstHeight;
};

// 1 on success; 0x80000001 for a null record; 0x80000000 for a null plane,
// a destination larger than the source, or a size not a multiple of 4.
uint32_t ORVDS_DownSmpOneFrame(ORVDS_DOWNSMP_PARAM* p);
