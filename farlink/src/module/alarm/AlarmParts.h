// The parts that follow an alarm record (pictures, a matrix, data): where each
// converted record keeps their pointers and lengths, and the one block that
// carries the record and copies of its parts to the application.
#pragma once

#include <cstdint>
#include <vector>

// One part: the offset of its pointer field in the application record and its length.
struct ALARM_PART {
    uint32_t pointerOffset;
    uint64_t length;
};
const uint32_t kMaxAlarmParts = 8;

// Fills parts in the order they go into the block; returns how many.
typedef uint32_t (*ALARM_PARTS_FN)(const uint8_t* record, ALARM_PART* parts);

uint32_t PartsKind201(const uint8_t* record, ALARM_PART* parts);
uint32_t PartsVca1110(const uint8_t* record, ALARM_PART* parts);
uint32_t PartsKind123(const uint8_t* record, ALARM_PART* parts);
uint32_t PartsSnapAlarm(const uint8_t* record, ALARM_PART* parts);
uint32_t PartsSignalLamp(const uint8_t* record, ALARM_PART* parts);
uint32_t PartsHeatMap(const uint8_t* record, ALARM_PART* parts);
uint32_t PartsListen2900(const uint8_t* record, ALARM_PART* parts);
uint32_t PartsFaceSnap(const uint8_t* record, ALARM_PART* parts);
uint32_t PartsVca1115(const uint8_t* record, ALARM_PART* parts);
uint32_t PartsVca1113(const uint8_t* record, ALARM_PART* parts);
uint32_t PartsGateFace(const uint8_t* record, ALARM_PART* parts);
uint32_t PartsVcaRule(const uint8_t* record, ALARM_PART* parts);
uint32_t PartsFaceMatch(const uint8_t* record, ALARM_PART* parts);

// Every part whose pointer is set must lie inside [from, from + length) (the
// bytes received); 0, or 11 when one does not. With copy set, *block gets the
// record (recordSize bytes) followed by the parts in order, each pointer in the
// block's record naming its copy; the block length must fit 32 bits (else 11).
uint32_t PackAlarmParts(const uint8_t* from, uint64_t length, const uint8_t* record, uint32_t recordSize,
                        ALARM_PARTS_FN fn, bool copy, std::vector<uint8_t>* block);

// The V40 alarm: its 144-byte header, then the lists that follow the 400-byte
// device record, converted from network order. 0, or the error that drops it.
uint32_t BuildInfoV40Block(uint8_t* wire, uint64_t length, std::vector<uint8_t>* block);
