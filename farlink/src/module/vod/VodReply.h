// What the device sends a remote playback: the answer to the open request
// and the stream messages that carry words. Nothing past the bytes received
// is read.
#pragma once

#include <cstdint>

const uint32_t kVodReplyRoom = 512;
const uint32_t kVodHeaderRoom = 100;
const uint32_t kVodMediaHeaderLength = 40;

// Message types on the stream link.
enum : uint32_t {
    VOD_MSG_HEADER = 19,
    VOD_MSG_DATA = 20,
    VOD_MSG_ALL_FILES_END = 21,
    VOD_MSG_NO_RESOURCE = 32,
    VOD_MSG_DATA_B = 90,
    VOD_MSG_DATA_C = 91,
    VOD_MSG_POSITION = 92,
    VOD_MSG_TOTAL_LENGTH = 93,
    VOD_MSG_CONVERT_ANSWER = 95,
};

struct VOD_OPEN_ANSWER {
    uint32_t dwSizeLow;   // by name: the file size; by time: low word of the total
    uint32_t dwSizeHigh;  // by time: bits 0..30 of the high word
    uint32_t dwSizeFlag;  // by time: bit 31 of the high word
    uint64_t qwTotalLen;
    uint32_t dwInfoA;
    uint32_t dwInfoB;
    uint32_t dwHeaderLen;  // by name: bytes in byHeader; by time: 0, the header comes as message 19
    uint8_t byHeader[kVodHeaderRoom];
    uint32_t dwDrawFrame;  // bit 0 of the byte after the header (by name) or of byte 28 (by time)
};

// The open answer of a session of the given type. -1 with last error 11 when
// the header length is above 100 or the header runs past the bytes received.
int ParsePlayBackReply(uint32_t type, const uint8_t* reply, uint32_t length, VOD_OPEN_ANSWER* out);

// Message 19's payload: info words and the 40-byte header. -1 with 11 when the
// payload is shorter than 56 bytes or its header length is not 40.
int ParseVodStreamHeader(const uint8_t* payload, uint32_t length, uint32_t* infoA, uint32_t* infoB,
                         uint8_t* header40, uint32_t* announcedLength);

// Messages 92, 93 and 95: -1 when the payload is shorter than the words they
// carry; the caller drops such a message.
int ParseVodPosition(const uint8_t* payload, uint32_t length, bool byTime, uint64_t* position);
int ParseVodTotalLength(const uint8_t* payload, uint32_t length, uint32_t* sizeLow, uint32_t* sizeHigh,
                        uint32_t* sizeFlag, uint64_t* total);
int ParseVodConvertAnswer(const uint8_t* payload, uint32_t length, uint32_t* status);
