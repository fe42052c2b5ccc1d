// The built-in option lists that answer the compression and resolution
// abilities a device refuses, and the records of the disk list and of device
// discovery (the item, and the update condition).
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

namespace OptionList {
const uint32_t kSize = 13352;
const uint32_t kCountOffset = 36;
const uint32_t kEntries = 40;
const uint32_t kEntrySize = 52;
const uint32_t kNameSize = 48;
const uint32_t kMaxEntries = 256;
static_assert(kEntries + kEntrySize * kMaxEntries == kSize, "option list size");
}  // namespace OptionList

namespace LocalAbility {
const uint32_t kCompressionSize = 160232;
const uint32_t kLists = 8;
const uint32_t kListRoom = 12;
static_assert(8 + OptionList::kSize * kListRoom == kCompressionSize, "compression ability record size");
// One option list behind the two head words.
const uint32_t kResolutionSize = 8 + OptionList::kSize;
}  // namespace LocalAbility

// Each writes its entries and the entry count into a zero-filled
// OptionList::kSize-byte list; the caller writes the list kind.
int FillResolutionOptions(uint8_t* list);
int FillResolutionOptionsShort(uint8_t* list);
int FillFrameRateOptions(uint8_t* list);
int FillBitRateOptions(uint8_t* list);
int FillBitRateTypeOptions(uint8_t* list);
int FillStreamTypeOptions(uint8_t* list);
// Zero-filled records of LocalAbility::kCompressionSize and
// LocalAbility::kResolutionSize bytes.
int FillLocalCompressionAbility(uint8_t* record);
int FillLocalResolutionAbility(uint8_t* record);

namespace DiskList {
const uint32_t kEntrySize = 52;
const uint32_t kApiSize = 13320;
const uint32_t kApiEntries = 8;
const uint32_t kMaxEntries = 256;
static_assert(kApiEntries + kEntrySize * kMaxEntries == kApiSize, "disk list size");
}  // namespace DiskList

namespace WispInfo {
const uint32_t kWireSize = 256;
const uint32_t kApiSize = 956;
const uint32_t kCondWireSize = 104;
const uint32_t kCondApiSize = 162;
const uint32_t kListApiSize = 244748;
const uint32_t kListApiItems = 12;
const uint32_t kMaxItems = 256;
static_assert(kListApiItems + kApiSize * kMaxItems == kListApiSize, "discovery list size");
}  // namespace WispInfo

// direction non-zero: wire to API. Each takes one entry's span on both sides;
// 0, or -1 with error 17 when a span is shorter than its entry.
int ConvertDiskListEntry(WireSpan wire, ApiSpan api, int direction);
int ConvertWispInfo(WireSpan wire, ApiSpan api, int direction);
// API to wire only (direction 0); -1 with error 17 otherwise.
int ConvertWispInfoCond(WireSpan wire, ApiSpan api, int direction);

// What the three exports do with the device's replies, short of sending:
// a reply of a network-order count and that many entries becomes the API
// list. A reply whose length is not count x entry + 4 (worked in 64 bits), or
// that announces more than 256 entries, fails with error 6; a list record
// too small for the reply's entries with error 17. The API list's size word
// and count are written, then the entries.
int ConvertDiskListReply(const uint8_t* reply, uint64_t replyLength, uint8_t* apiList, uint64_t apiCapacity);
int ConvertWispInfoListReply(const uint8_t* reply, uint64_t replyLength, uint8_t* apiList, uint64_t apiCapacity);
// The 360-byte update request: the 104-byte condition, then the caller's
// 956-byte item as a 256-byte device item.
const uint32_t kWispUpdateRequestSize = WispInfo::kCondWireSize + WispInfo::kWireSize;
int BuildWispUpdateRequest(uint8_t* condApi, uint8_t* itemApi, uint8_t* request);
