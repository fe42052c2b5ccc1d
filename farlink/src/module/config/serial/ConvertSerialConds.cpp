/*
 * Turns arrays of request conditions from host order into the big-endian entries sent to the
 * device. Each function refuses null buffers and then walks both arrays with the same fixed
 * stride. Nothing is cleared here, so wire bytes that are not assigned keep what the buffer held.
 */
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/serial/SerialCfg.h"

// The condition block has checked that count entries fit on both sides.

int ConvertRs485AccessInfoCond(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return ConvNullBuffer("ConvertRs485AccessInfoCond");
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* w = wire + 28 * i;
        const uint8_t* a = api + 28 * i;
        // The length is written as a constant; the API entry's own first word is not looked at.
        PutBe16(w, 28);
        PutBe32(w + 4, GetHost<uint32_t>(a + 4));
        PutBe32(w + 8, GetHost<uint32_t>(a + 8));
        w[12] = a[12];
    }
    return 0;
}

int ConvertCond3121(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return ConvNullBuffer("ConvertCond3121");
    }
    for (uint64_t i = 0; i < count; ++i) {
        // These entries carry no length: a word at 0 and a byte at 4 are moved in each 12 bytes.
        PutBe32(wire + 12 * i, GetHost<uint32_t>(api + 12 * i));
        wire[12 * i + 4] = api[12 * i + 4];
    }
    return 0;
}

int ConvertCond5099(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return ConvNullBuffer("ConvertCond5099");
    }
    for (uint64_t i = 0; i < count; ++i) {
        // Bytes 0 to 3 of the entry are not written here.
        PutBe32(wire + 72 * i + 4, GetHost<uint32_t>(api + 72 * i + 4));
        wire[72 * i + 8] = api[72 * i + 8];
    }
    return 0;
}

int ConvertInputInfoToNet(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return ConvNullBuffer("ConvertInputInfoToNet");
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* w = wire + 80 * i;
        const uint8_t* a = api + 80 * i;
        // The declared size is checked entry by entry, so a wrong one ends the call after earlier
        // entries have been written.
        const uint32_t size = GetHost<uint32_t>(a);
        if (size != 80) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ConvertInputInfoToNet size[%d] is wrong", int(size));
            SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
            return -1;
        }
        PutBe16(w, 80);
        w[2] = 1;
        w[4] = a[4];
        PutBe32(w + 8, GetHost<uint32_t>(a + 8));
        PutBe32(w + 12, GetHost<uint32_t>(a + 12));
        PutBe32(w + 16, GetHost<uint32_t>(a + 16));
    }
    return 0;
}
