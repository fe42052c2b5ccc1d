// The request bodies of the recording searches, built from the condition the
// session keeps. Words go out big-endian; bytes not named stay zero.
#pragma once

#include <cstdint>

// The recording condition (148 bytes; a push-mode device's area holds its first
// 84 bytes and the filter flags at 84 and 85).
const uint32_t kRecordCondSize = 148;
const uint32_t kRecordPushCondSize = 88;
const uint32_t kInquestV30CondSize = 24;

// Commands of the recording search.
const uint32_t kCmdFindFile = 0x30100;
const uint32_t kCmdFindFileV30 = 0x111040;
const uint32_t kCmdInquestFind = 0x30D06;
const uint32_t kCmdInquestFindV30 = 0x30D21;

// 0x30100 and 0x30D06: 80 bytes from the 148-byte area or the push-mode area.
const uint32_t kFindFileRequestSize = 80;
void BuildFindFileRequest(const uint8_t* cond, uint8_t* out80);
// 0x111040: 148 bytes with the key field.
const uint32_t kFindFileV30RequestSize = 148;
void BuildFindFileV30Request(const uint8_t* cond148, uint8_t* out148);
// 0x111040 for a push-mode device: 88 bytes ending with the session index.
const uint32_t kFindFileV30PushRequestSize = 88;
void BuildFindFileV30PushRequest(const uint8_t* cond88, int32_t sessionIndex, uint8_t* out88);

// The name filter of the recording records: whether a record whose NUL-terminated
// name is name (at most nameMax bytes) is skipped under the two filter flags.
bool RecordNameSkipped(const uint8_t* name, uint32_t nameMax, uint8_t firstFlag, uint8_t secondFlag);

const uint32_t kCmdSmartSearch = 0x1110C1;
const uint32_t kCmdFindIpSanDir = 0x1110F0;
const uint32_t kCmdFindFilePcNvr = 0x116003;

// 0x1110C1: 832 bytes from the 6208-byte condition (grid, line or region rules).
const uint32_t kSmartCondSize = 6208;
const uint32_t kSmartRequestSize = 832;
int BuildSmartSearchRequest(const uint8_t* cond6208, uint8_t* out832);
// 0x1110F0: 36 bytes from the 156-byte condition.
const uint32_t kIpSanCondSize = 156;
const uint32_t kIpSanRequestSize = 36;
void BuildIpSanRequest(const uint8_t* cond156, uint8_t* out36);
// 0x116003: 244 bytes from the 368-byte condition.
const uint32_t kPcNvrCondSize = 368;
const uint32_t kPcNvrRequestSize = 244;
void BuildPcNvrRequest(const uint8_t* cond368, uint8_t* out244);

// 0x90413: 336 bytes from the 484-byte event condition. Times go out as seconds
// of the caller's local standard time, with the zone's bias (UTC = local + bias,
// minutes); listBits16 is the device's capability to take 16-bit channel lists.
const uint32_t kCmdFindByEvent = 0x90413;
const uint32_t kEventCondSize = 484;
const uint32_t kEventRequestSize = 336;
void BuildEventSearchRequest(const uint8_t* cond484, bool listBits16, uint8_t* out336);

// 0x111148: the picture search, 140 bytes from the 140-byte condition.
const uint32_t kCmdFindPicture = 0x111148;
const uint32_t kPictureCondSize = 140;
const uint32_t kPictureRequestSize = 140;
void BuildPictureRequest(const uint8_t* cond140, uint8_t* out140);
// 0x111158: the record label search, 136 bytes from the 136-byte condition.
const uint32_t kCmdFindRecordLabel = 0x111158;
const uint32_t kLabelCondSize = 136;
const uint32_t kLabelRequestSize = 136;
void BuildLabelRequest(const uint8_t* cond136, uint8_t* out136);

// The face searches of the recording table; each request comes from a face converter.
const uint32_t kCmdFindBlackList = 0x115004;        // 140 -> 140
const uint32_t kCmdFindSnapPicture = 0x11500A;      // 64 -> 64
const uint32_t kCmdAdvanceFindSnap = 0x11500B;      // 124 -> 120
const uint32_t kBlackListSearchCondSize = 140;
const uint32_t kSnapSearchCondSize = 64;
const uint32_t kAdvanceSnapCondSize = 124;
const uint32_t kAdvanceSnapRequestSize = 120;
// 0, or -1 when the converter refuses the condition.
int BuildBlackListSearchRequest(const uint8_t* cond140, uint8_t* out140);
int BuildSnapSearchRequest(const uint8_t* cond64, uint8_t* out64);
int BuildAdvanceSnapRequest(const uint8_t* cond124, uint8_t* out120);
