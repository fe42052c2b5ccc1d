// The pictures of ffmpeg's MPEG-4 Part 2, MPEG-2 and motion-JPEG elementary
// streams as access units, for the writers of recordings (H.264 has
// SplitAccessUnits). A key picture is marked both by its type 'I' and idr.
#pragma once
#include <vector>

#include "GroupStreamWriter.h"

namespace gs {

// A VOP each, the stream headers with the first.
std::vector<AccessUnit> SplitMpeg4Pictures(const Bytes& es);
// Each picture with the sequence and group headers before it.
std::vector<AccessUnit> SplitMpeg2Pictures(const Bytes& es);
// One picture from each SOI.
std::vector<AccessUnit> SplitJpegPictures(const Bytes& es);

} // namespace gs
