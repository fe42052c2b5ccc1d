#pragma once
// The 40-byte media header Relaytap reports with a description: "ZQWB",
// system format 4 (RTP packets) and the codec of each kind named by the first
// two audio or video media of the description; nothing else is filled.
#include <string>

#include "SdpTracks.h"

namespace relaytap {

// The header as 80 upper-case hexadecimal digits.
std::string MediaHeaderHex(const rtspcore::SdpTracks& tracks);

} // namespace relaytap
