// The records of the log searches: wire records of the data messages and the
// caller records FindNext fills from them, by the caller's record size. Wire
// words are big-endian, caller words host order.
#pragma once

#include <cstdint>

const uint32_t kLogRecordSize = 68;            // 0x30E00
const uint32_t kLogV30RecordSize = 4492;       // 0x111000, 0x111002
const uint32_t kLogFaceRecordSize = 11932;     // 0x111001
const uint32_t kAlarmHostRecordSize = 4500;    // 0x111003
const uint32_t kDataBaseRecordSize = 128;      // 0x11501F

const uint32_t kLogApiSmall = 100;
const uint32_t kLogApiV30 = 12072;
const uint32_t kLogApiPeople = 312;
const uint32_t kAlarmHostApi = 12060;
const uint32_t kDataBaseApi = 128;

// Each returns false when the caller's size is not one the record converts to
// (nothing is written then); true otherwise, with the record in out[0..size).
bool ConvertLogRecord(const uint8_t* wire68, uint8_t* out, uint32_t size);
bool ConvertLogV30Record(const uint8_t* wire4492, uint8_t* out, uint32_t size);
void ConvertLogFaceRecord(const uint8_t* wire11932, uint8_t* out, uint32_t size);
// The matrix record; the caller then applies AdjustMatrixLogNumbers.
void ConvertMatrixLogRecord(const uint8_t* wire4492, uint8_t* out, uint32_t size);
void ConvertAlarmHostLogRecord(const uint8_t* wire4500, uint8_t* out, uint32_t size);
// False (and nothing written) when the record's size word is not 128.
bool ConvertDataBaseRecord(const uint8_t* wire128, uint8_t* out, uint32_t size);

// 0x11500C: false (and the record left zero) when the size word is not 328.
const uint32_t kFaceMatchAlarmRecordSize = 328;
const uint32_t kFaceMatchAlarmApi = 448;
bool ConvertFaceMatchAlarmRecord(const uint8_t* wire328, uint8_t* out, uint32_t size);

// The matrix's channel numbering on a device of version 0x0300209C: values at
// +212, +220 and +224 above the device's first numbers (login data bytes 265,
// 267 and 268) move up by 32 minus that number; +212 only when byte 264 is not
// 100 and the minor type is neither 124 nor 125. api is a 12072-byte record.
void AdjustMatrixLogNumbers(uint8_t* api, uint32_t size, uint32_t deviceVersion, const uint8_t* login428);
