// The record label records and the dead-pixel correction record, between their
// wire and API forms. Direction 1: wire to API; 0: API to wire. Each gives 0 or
// -1; a null record gives -1 with last error 17.
#pragma once

#include <cstdint>

const uint32_t kRecordLabelIdLength = 64;
const uint32_t kRecordLabelWire = 144;
const uint32_t kRecordLabelApi = 164;
const uint32_t kDelRecordLabelCondLength = 1608;
const uint32_t kDelRecordLabelIds = 20;
const uint32_t kDeadPixelCondLength = 28;

// The 64-byte label identifier, copied in the direction asked.
int ConvertRecordLabelId(uint8_t* wire64, uint8_t* api64, int direction);
// A label: 144 wire bytes, 164 API bytes; the time goes between wire seconds and
// the date-time record in local time. The target is zeroed first, so a wire time
// of 0 (no time) leaves the record's time zero.
int ConvertRecordLabel(uint8_t* wire144, uint8_t* api164, int direction);
// A picture found by the picture search: the label's layout, its time broken
// down as UTC.
int ConvertPictureRecord(uint8_t* wire144, uint8_t* api164, int direction);
// The delete condition goes API to wire only (any other direction: -1, no error).
int ConvertDelRecordLabelCond(uint8_t* wire1608, uint8_t* api1608, int direction);
// From the wire a size word other than 28 gives 6; towards it 28 is written
// whatever the API size says.
int ConvertDeadPixelCond(uint8_t* wire28, uint8_t* api28, int direction);
