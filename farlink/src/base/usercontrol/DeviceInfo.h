// The device information a login returns (80 bytes, the caller's record), and the
// stream protocol the login reports beside it.
#pragma once

#include <cstddef>
#include <cstdint>

struct FLK_DEVICE_INFO {
    uint8_t sSerialNumber[48];
    uint8_t byInfo48;
    uint8_t byInfo49;
    uint8_t byInfo50;
    uint8_t byDevType8;
    uint8_t byInfo52;
    uint8_t byInfo53;
    uint8_t byInfo54;
    uint8_t byInfo55;
    uint8_t byInfo56;
    uint8_t byMainTransport;  // 0 private, 1 second private form, 2 RTP/RTSP
    uint8_t bySubTransport;
    uint8_t byCapabilityA;  // bit 7: RTP/RTSP offered
    uint8_t byCapabilityB;
    uint8_t byCapabilityE;
    uint16_t wDevType;
    uint8_t byCapabilityC;
    uint8_t byCapabilityD;
    uint8_t byInfo66;
    uint8_t byInfo67;
    uint8_t byInfo68;
    uint8_t byCapabilityF;  // bit 0: private protocol and RTSP both offered
    uint8_t byInfo70;
    uint8_t byRes71[2];
    uint8_t byInfo73;
    uint8_t byInfo74;
    uint8_t byRes75[5];
};
static_assert(sizeof(FLK_DEVICE_INFO) == 80, "FLK_DEVICE_INFO size");
static_assert(offsetof(FLK_DEVICE_INFO, byDevType8) == 51 && offsetof(FLK_DEVICE_INFO, byInfo54) == 54 &&
                  offsetof(FLK_DEVICE_INFO, byMainTransport) == 57 && offsetof(FLK_DEVICE_INFO, wDevType) == 62 &&
                  offsetof(FLK_DEVICE_INFO, byCapabilityD) == 65 && offsetof(FLK_DEVICE_INFO, byCapabilityF) == 69 &&
                  offsetof(FLK_DEVICE_INFO, byInfo73) == 73 && offsetof(FLK_DEVICE_INFO, byRes75) == 75,
              "FLK_DEVICE_INFO offsets");

// The login data's stream protocol word and the packet type byte after it.
struct LOGIN_STREAM_PROTOCOL {
    uint32_t dwStreamProtocol;
    uint8_t byStreamPacketType;
};
