// The bodies the remote playback sends: the open bodies of every start form,
// the 24-byte time of the jumps and direction changes, and the transcoding
// body. Multi-byte values in network order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/vod/VodRecords.h"

const uint32_t kVodByTimeBodyLength = 60;
const uint32_t kVodPcNvrBodyLength = 192;
const uint32_t kVodByTimeExBodyLength = 60;
const uint32_t kVodByStreamBodyLength = 156;
const uint32_t kVodRequestRoom = 1024;

// The open body of the request's type and command into out; its length, 0 for
// a type outside 1..6, or -1 (last error 17) when room is short.
int BuildPlayBackRequest(const VOD_REQUEST& request, uint8_t* out, size_t room);

// year, month, day, hour, minute, second, each 32-bit network order.
void PutVodTime(uint8_t* wire24, const FLK_TIME& time);
void GetVodTime(const uint8_t* wire24, FLK_TIME* time);

// The 28-byte transcoding body from the 28-byte record: bytes 0..3 as they
// are, +4 and +8 32-bit and +12 16-bit in network order, 14..20 as they are,
// 21..27 zero.
void BuildVodConvertBody(const uint8_t* record28, uint8_t* wire28);
