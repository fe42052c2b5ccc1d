// The live playlist of a publish: its window of complete segments, each with
// its real length.
#pragma once
#include <string>

#include "ShubSegmenter.h"

namespace segcast {

// Lengths are in the segmenter's time units; the target duration is the
// longest segment rounded up to whole seconds.
std::string BuildPlaylist(const SHUB_Segmenter& segmenter);

} // namespace segcast
