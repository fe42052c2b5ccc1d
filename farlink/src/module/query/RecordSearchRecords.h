// The records of the recording searches: the wire record of a data message and
// the caller's record FindNext fills from it. Wire words are big-endian, caller
// words host order; a caller record shorter than the conversion's record gets
// the conversion's first bytes, one longer keeps the rest zero.
#pragma once

#include <cstdint>

// Wire record sizes.
const uint32_t kFindFileRecordSize = 44;       // 0x30100
const uint32_t kFindFileV30RecordSize = 80;    // 0x111040
const uint32_t kInquestRecordSize = 40;        // 0x30D06, 0x30D21

// The largest caller record of the recording files (the V40 form).
const uint32_t kFileRecordApiMax = 320;

// 0x30100: name, start, stop, size (152 bytes used).
void ConvertFindFileRecord(const uint8_t* wire44, uint8_t* out, uint32_t size);
// 0x111040 for FindNext: card number at 152 and byte 76 at 184.
void ConvertFindFileV30Record(const uint8_t* wire80, uint8_t* out, uint32_t size);
// 0x111040 in the V40 form: bytes 76 and 78 at 184 and 186; the number at 188
// when byte 77 is 1, else the card number at 152.
void ConvertFindFileV40Record(const uint8_t* wire80, uint8_t* out, uint32_t size);
// 0x30D06, 0x30D21: bytes 0..35 unchanged, word 36 in host order.
void ConvertInquestRecord(const uint8_t* wire40, uint8_t* out, uint32_t size);

const uint32_t kSmartRecordSize = 112;      // 0x1110C1
const uint32_t kIpSanRecordSize = 148;      // 0x1110F0
const uint32_t kPcNvrRecordSize = 104;      // 0x116003

// 0x1110C1: the twelve words in host order (64-byte caller record).
void ConvertSmartSearchRecord(const uint8_t* wire112, uint8_t* out, uint32_t size);
// 0x1110F0: bytes 0..127 unchanged (148-byte caller record).
void ConvertIpSanRecord(const uint8_t* wire148, uint8_t* out, uint32_t size);
// 0x116003: name, start, stop, size, text and a byte (196-byte caller record).
void ConvertPcNvrRecord(const uint8_t* wire104, uint8_t* out, uint32_t size);

const uint32_t kEventRecordSize = 256;      // 0x90413
// 0x90413: the 456-byte caller record, its area by major type.
void ConvertEventSearchRecord(const uint8_t* wire256, uint8_t* out, uint32_t size);

const uint32_t kPictureRecordSize = 144;       // 0x111148
const uint32_t kLabelSearchRecordSize = 148;   // 0x111158
// 0x111148: the picture record (164-byte caller record), its time broken down as UTC.
void ConvertPictureSearchRecord(const uint8_t* wire144, uint8_t* out, uint32_t size);
// 0x111158: 40 bytes, the time and the label identifier (168-byte caller record).
void ConvertLabelSearchRecord(const uint8_t* wire148, uint8_t* out, uint32_t size);

const uint32_t kBlackListSearchRecordSize = 176;   // 0x115004
const uint32_t kSnapSearchRecordSize = 6196;       // 0x11500A, 0x11500B
// 0x115004: the black-list info block (176-byte caller record).
void ConvertBlackListSearchRecord(const uint8_t* wire176, uint8_t* out, uint32_t size);
// 0x11500A, 0x11500B: nine words and the picture (6196-byte caller record).
void ConvertSnapSearchRecord(const uint8_t* wire6196, uint8_t* out, uint32_t size);
