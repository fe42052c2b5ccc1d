// The record label of a running playback: the application's record and its
// 112-byte wire form (0x111156 sends it after a 16-byte UUID).
#pragma once

#include <cstdint>

#include "module/vod/VodRecords.h"

struct VOD_RECORD_LABEL {
    uint32_t dwSize;  // not read
    FLK_TIME struTime;
    uint8_t byFlag;
    uint8_t byRes1[3];
    char sLabelName[40];
    uint8_t byRes2[40];
};
static_assert(sizeof(VOD_RECORD_LABEL) == 112, "record label of 112 bytes");

const uint32_t kVodLabelWireLength = 112;
const uint32_t kVodInsertLabelCommand = 0x111156;
const uint32_t kVodLabelIdCommand = 0x111154;

// Direction 0: API to wire; 1: wire to API, where a length word other than 112
// gives -1 with last error 6.
int ConvertVODLabel(uint8_t* wire112, VOD_RECORD_LABEL* api, int direction);
