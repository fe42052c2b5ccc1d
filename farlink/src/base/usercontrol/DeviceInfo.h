// The device information a login returns (80 bytes, the caller's record), and the
// stream protocol the login reports beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FarlinkApi.h"

// FLK_DEVICE_INFO is a record of the public header.

// The login data's stream protocol word and the packet type byte after it.
struct LOGIN_STREAM_PROTOCOL {
    uint32_t dwStreamProtocol;
    uint8_t byStreamPacketType;
};
