// The requests and hit records of the face and snapshot database searches.
// Types: 1 inquire the face database, 2 search it by a picture model, 3 inquire
// the snapshot database, 4 search it. The start record is the user ID followed
// by the caller's condition (type 3: the user ID, a value, then the condition).
#pragma once

#include <cstdint>
#include <vector>

// The device command of a type, or 0 for an unknown type.
uint32_t FaceSearchCommand(uint32_t type);
// The start record's length of a type (208, 332, 160, 352), or 0.
uint32_t FaceSearchRecordLength(uint32_t type);
// The request body of a type from the start record: its length, or 0 with
// last error 17 (an unknown type or model kind). out holds 348 bytes.
uint32_t BuildFaceSearchRequest(uint32_t type, const uint8_t* record, uint8_t* out);

// A hit as the callback gets it: the converted record, its data pointer set to
// the data that follows it in the same buffer. False for a wire record whose
// size word is not its type's (last error 6), or data that is not inside the
// message (11); out is cleared and sized to the record and the data.
bool ConvertFaceSearchHit(uint32_t type, const uint8_t* wire, uint64_t length, std::vector<uint8_t>* out);
