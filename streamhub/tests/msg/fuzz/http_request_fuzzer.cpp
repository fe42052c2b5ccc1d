// libFuzzer target: one HTTP connection's bytes through the message layer.
#include "../FuzzDrive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    msgtest::DriveHttp(data, size, static_cast<uint32_t>(size * 2654435761u));
    return 0;
}
