// The RTSP port query 0x20C04: its 16-byte request, and the port a live view
// connects to from the 60-byte answer (mapped addresses, defaults 80 and 554).
#pragma once

#include <cstddef>
#include <cstdint>

const uint32_t kRtspPortCommand = 0x20C04;
const uint32_t kRtspPortRequestLength = 16;
const uint32_t kRtspPortReplyLength = 60;

void BuildRtspPortRequest(uint8_t out[kRtspPortRequestLength]);

// queryOk: the query's result was 0; lastError: its last error otherwise.
// The reply is read only up to replyLength. -1 when the stored port is kept
// and it is 0.
int32_t ChooseRtspPort(bool queryOk, uint32_t lastError, const uint8_t* reply, size_t replyLength,
                       int32_t effectiveMode, const char* deviceAddress, uint16_t storedPort);
