// Offsets of the host-form ability records that the documents are written
// from. The records come from the devices through their converters; every
// read stays inside the length handed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint32_t GetHostU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint16_t GetHostU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The 1184-byte decoder ability record.
namespace DecoderRecord {
const size_t kSize = 1184;
const size_t kDspCount = 4;
const size_t kDecodeChanCount = 5;
const size_t kDecodeChanFirst = 6;
const size_t kVgaBlock = 12;
const size_t kBncBlock = 144;
const size_t kHdmiBlock = 276;
const size_t kDviBlock = 408;
const size_t kDisplayModeTable = 540;
const size_t kAutoReboot = 1064;
// Output block: count, first number, two bytes, 32 resolution codes.
const size_t kOutBlockSize = 132;
const size_t kOutCount = 0;
const size_t kOutFirst = 1;
const size_t kOutResolutions = 4;
const size_t kResolutionSlots = 32;
// Display-mode entry: output kind, output number, two bytes, 12 window modes.
const size_t kDisplayModes = 32;
const size_t kDisplayModeSize = 16;
const size_t kWindowModesOffset = 4;
const size_t kWindowModes = 12;
static_assert(kDviBlock + kOutBlockSize == kDisplayModeTable, "output blocks end at the mode table");
static_assert(kDisplayModeTable + kDisplayModes * kDisplayModeSize <= kAutoReboot, "mode table before the reboot flag");
}  // namespace DecoderRecord

// The 25624-byte video platform ability record.
namespace PlatformRecord {
const size_t kSize = 25624;
const size_t kCodeSubSystems = 4;
const size_t kDecodeSubSystems = 5;
const size_t kNat = 6;
const size_t kInputSubSystems = 7;
const size_t kOutputSubSystems = 8;
const size_t kCodeSplitterSubSystems = 9;
const size_t kAlarmHostSubSystems = 10;
const size_t kBigScreens = 11;
const size_t kVcaSubSystems = 12;
const size_t kCascadeSubSystems = 13;
const size_t kCascadeDecoderSubSystems = 14;
const size_t kScenes = 17;
const size_t kVcaChanMode = 18;
const size_t kBigScreenScreens = 19;
const size_t kBigScreenLayers = 20;
const size_t kPreview = 21;
const size_t kNetStorage = 22;
const size_t kRs485Ports = 24984;
const size_t kRs232Ports = 24985;
const size_t kFirstSerialPort = 24986;
const size_t kBigScreenMode = 24987;
const size_t kBaseMaps = 24989;
// 120 sub-system entries of 208 bytes from offset 24.
const size_t kEntries = 24;
const size_t kEntryCount = 120;
const size_t kEntrySize = 208;
static_assert(kEntries + kEntryCount * kEntrySize == kRs485Ports, "entry table ends at the serial ports");
// Entry fields.
const size_t kType = 0;
const size_t kChanCount = 1;
const size_t kChanFirst = 2;
const size_t kSlot = 3;
const size_t kTrunkBandwidth = 8;    // u16: input, output
const size_t kAlarmInCount = 8;      // u16: alarm host
const size_t kRs485Count = 8;        // code splitter
const size_t kCascadeFibres = 8;     // cascade
const size_t kRs485SlotCount = 9;    // code splitter
const size_t kOpticalFibres = 10;    // input, output
const size_t kAlarmOutCount = 10;    // u16: alarm host
const size_t kFibreBandwidths = 12;  // 16 x u16: cascade
const size_t kAlarmContact = 44;     // alarm host
const size_t kMaxFibres = 16;
}  // namespace PlatformRecord
