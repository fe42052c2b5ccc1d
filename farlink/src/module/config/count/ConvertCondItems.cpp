/*
 * Converts arrays of fixed-size condition items from host byte order to the device's big-endian
 * records. Each converter first refuses null buffers, then walks both arrays in step and compares
 * an item's leading size word with the expected constant before writing that item. The first
 * mismatch ends the call with -1, and the items before it stay converted. The stream and
 * compression converters clear the whole wire array beforehand, while the device-ID and trigger
 * converters write just the fields they carry.
 */
#include "module/config/count/ConvertCondItems.h"
#include "module/config/engine/ConvSpan.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"

namespace {

// Items(0) is 1 and Items(3) is 3. There is no upper bound here, so a caller has to size both
// buffers by the same rule and leave room for one item when it passes 0.
uint32_t Items(uint32_t count) { return count == 0 ? 1 : count; }

int NullBuffer(const char* text)
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, text);
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}

// Logs the wrong size; error is 0 for converters that set none of their own.
int WrongSize(const char* text, uint32_t size, uint32_t error)
{
    // The cast matches the %d in the texts, so a size above 0x7FFFFFFF is logged as a negative
    // number; 0xFFFFFFFF shows as -1.
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, text, int(size));
    // With 0 the last error number stays what it was before the call, so the -1 alone tells of the
    // failure.
    if (error != 0) {
        SetLastErrorNumber(error);
    }
    return -1;
}

} // namespace

int ConvertStreamInfoCondHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    // Tested before the null check, so this count succeeds even with null buffers. It also has to
    // come before the loop, which would otherwise take it as a number of items.
    if (count == 0xFFFFFFFF) {
        return 0;
    }
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertStreamInfoHostToNet buffer is NULL");
    }
    const uint32_t n = Items(count);
    // Clearing all n items ahead of the loop means that after a wrong size in item 2 of 3, item 1
    // is converted and items 2 and 3 are zero.
    std::memset(wire, 0, size_t(n) * kStreamInfoSize);
    for (uint32_t i = 0; i < n; ++i, wire += kStreamInfoSize, api += kStreamInfoSize) {
        const uint32_t size = GetHost<uint32_t>(api);
        if (size != kStreamInfoSize) {
            return WrongSize("ConvertStreamInfoHostToNet size[%d] is wrong", size, 0);
        }
        wire::PutBe32(wire, kStreamInfoSize);
        // These 32 bytes go over in their memory order, without swapping. Bytes 40 to 71 of the
        // wire item stay zero from the memset.
        std::memcpy(wire + 4, api + 4, 32);
        wire::PutBe32(wire + 36, GetHost<uint32_t>(api + 36));
    }
    return 0;
}

int ConvertDeviceIDInfoHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertDeviceIDInfoHostToNet buffer is NULL");
    }
    for (uint32_t i = 0, n = Items(count); i < n; ++i, wire += kDeviceIdCondSize, api += kDeviceIdCondSize) {
        const uint32_t size = GetHost<uint32_t>(api);
        if (size != kDeviceIdCondSize) {
            return WrongSize("ConvertDeviceIDInfoHostToNet size[%d] is wrong", size, 6);
        }
        wire::PutBe32(wire, kDeviceIdCondSize);
        wire::PutBe32(wire + 4, GetHost<uint32_t>(api + 4));
        // Single bytes need no swapping. The next carried field is the word at 36, so bytes 9 to
        // 35 are not converted.
        wire[8] = api[8];
        wire::PutBe32(wire + 36, GetHost<uint32_t>(api + 36));
        wire::PutBe32(wire + 40, GetHost<uint32_t>(api + 40));
    }
    return 0;
}

int ConvertItcVideoTrigCond(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertItcVideoTrigCond buffer is NULL");
    }
    for (uint32_t i = 0, n = Items(count); i < n; ++i, wire += kItcVideoTrigCondSize, api += kItcVideoTrigCondSize) {
        const uint32_t size = GetHost<uint32_t>(api);
        if (size != kItcVideoTrigCondSize) {
            return WrongSize("ConvertItcVideoTrigCond size[%d] is wrong", size, 6);
        }
        wire::PutBe32(wire, size);
        wire::PutBe32(wire + 4, GetHost<uint32_t>(api + 4));
        // The first 12 of the item's 28 bytes are carried: the size and two words.
        wire::PutBe32(wire + 8, GetHost<uint32_t>(api + 8));
    }
    return 0;
}

int ConvertMutiStreamCompressionCondHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertMutiStreamCompressionCondHostToNet buffer is NULL");
    }
    const uint32_t n = Items(count);
    std::memset(wire, 0, size_t(n) * kMultiStreamCompressionCondSize);
    for (uint32_t i = 0; i < n; ++i, wire += kMultiStreamCompressionCondSize, api += kMultiStreamCompressionCondSize) {
        const uint32_t size = GetHost<uint32_t>(api);
        if (size != kMultiStreamCompressionCondSize) {
            return WrongSize("ConvertMutiStreamCompressionCondHostToNet size[%d] is wrong", size, 0);
        }
        wire::PutBe32(wire, size);
        wire::PutBe32(wire + 4, GetHost<uint32_t>(api + 4));
        std::memcpy(wire + 8, api + 8, 32);
        wire::PutBe32(wire + 40, GetHost<uint32_t>(api + 40));
        // The word at 76 stands apart from the one at 40; wire bytes 44 to 75 between them and 80
        // to 111 after it stay zero from the memset.
        wire::PutBe32(wire + 76, GetHost<uint32_t>(api + 76));
    }
    return 0;
}

// Its log texts are those of the multi-stream converter, as the device tools know them.
int ConvertStreamCompressionCondHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertMutiStreamCompressionCondHostToNet buffer is NULL");
    }
    const uint32_t n = Items(count);
    std::memset(wire, 0, size_t(n) * kStreamCompressionCondSize);
    for (uint32_t i = 0; i < n; ++i, wire += kStreamCompressionCondSize, api += kStreamCompressionCondSize) {
        const uint32_t size = GetHost<uint32_t>(api);
        if (size != kStreamCompressionCondSize) {
            return WrongSize("ConvertMutiStreamCompressionCondHostToNet size[%d] is wrong", size, 0);
        }
        wire::PutBe32(wire, size);
        // Two 16-bit numbers, swapped one by one. Swapping them as one 32-bit word would also
        // exchange their places.
        wire::PutBe16(wire + 4, GetHost<uint16_t>(api + 4));
        wire::PutBe16(wire + 6, GetHost<uint16_t>(api + 6));
        wire[8] = api[8];
        // The raw copy runs to the end of the record: 9 + 35 = 44.
        std::memcpy(wire + 9, api + 9, 35);
    }
    return 0;
}
