#pragma once
// The synchronous probe behind RCL_GetFileInfo.
#include <cstdint>

#include "RecastlibApi.h"

namespace rcl {

class AvInput;

// Bit rates (bit/s) of the input's video and audio from the bytes of their
// packets over their time span; reads the input to its end.
void MeasureStreams(AvInput& in, int64_t* videoRate, int64_t* audioRate);

// Whether the file's first 1,024 bytes hold a media header of the maker's,
// and of which system format (1..4).
bool FindMakerHeader(const char* path, uint32_t* systemFormat);

// Fills a zeroed record on success; 0 or an RCL_ERR_ result.
int32_t ProbeFile(const char* path, RCL_MEDIA_INFO* out);

} // namespace rcl
