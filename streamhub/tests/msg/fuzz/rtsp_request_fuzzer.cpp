// libFuzzer target: one RTSP connection's bytes (requests and interleaved
// frames) through the message layer.
#include "../FuzzDrive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    msgtest::DriveRtsp(data, size, static_cast<uint32_t>(size * 2654435761u));
    return 0;
}
