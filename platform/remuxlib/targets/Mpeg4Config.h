// MPEG-4 Part 2: the configuration (everything before the first VOP) goes
// in band before every key frame, taken from the frame or repeated from the
// last one seen.
#pragma once
#include "input/MediaUnit.h"

namespace rmx {

class Mpeg4Config {
public:
    // The frame as it is sent.
    Bytes Frame(const MediaUnit& u);

private:
    Bytes m_config;
};

} // namespace rmx
