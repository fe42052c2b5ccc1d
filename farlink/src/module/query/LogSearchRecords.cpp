/*
 * Turns big-endian search records from the device into host-order API records. The plain log
 * converters write straight into the caller's buffer and accept only the sizes they know; the
 * others build a full record first and let Deliver fit it to the caller's size. No converter is
 * told how long the wire buffer is, so the caller must pass a whole record. AdjustMatrixLogNumbers
 * works on a record that is already converted.
 */
#include "module/query/LogSearchRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/config/vca/FaceDbPictures.h"
#include <vector>

#include "module/config/ConvertBaseParam.h"

namespace {

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void PutHost32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutHost16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
uint32_t Host32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void PutDateTime(uint8_t* out24, const uint8_t* wire4)
{
    uint32_t t[6] = {};
    uint8_t w[4];
    std::memcpy(w, wire4, 4);
    ConvertTimeToTimeT(w, t, 1, 1);
    std::memcpy(out24, t, sizeof t);
}

void PutIp(uint8_t* api144, const uint8_t* wire20)
{
    uint8_t w[20];
    std::memcpy(w, wire20, 20);
    ConvertIpAddr(w, reinterpret_cast<char*>(api144), 1, 0);
}

void Deliver(const std::vector<uint8_t>& api, uint8_t* out, uint32_t size)
{
    // A smaller buffer gets the record's beginning, and a larger one gets zeros after it.
    std::memset(out, 0, size);
    std::memcpy(out, api.data(), std::min<size_t>(size, api.size()));
}

// The head of the 0x111000 family's 12072-byte record, information not included.
void LogV30Head(const uint8_t* wire, uint8_t* api)
{
    PutDateTime(api, wire);
    PutHost32(api + 24, Be32(wire + 4));
    PutHost32(api + 28, Be32(wire + 8));
    std::memcpy(api + 32, wire + 12, 32);
    // The address grows from 20 wire bytes to 144, so the numbers that follow move from 68 to 208;
    // wire bytes 64 to 67 are not carried over.
    PutIp(api + 64, wire + 44);
    for (int i = 0; i < 5; ++i) {
        PutHost32(api + 208 + 4 * i, Be32(wire + 68 + 4 * i));
    }
    PutHost32(api + 228, Be32(wire + 88));
}

}  // namespace

bool ConvertLogRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    if (size != kLogApiSmall && size != kLogApiV30) {
        return false;
    }
    std::memset(out, 0, size);
    PutDateTime(out, wire);
    PutHost32(out + 24, Be32(wire + 4));
    PutHost32(out + 28, Be32(wire + 8));
    std::memcpy(out + 32, wire + 12, 32);
    std::snprintf(reinterpret_cast<char*>(out + 64), 16, "%u.%u.%u.%u", wire[44], wire[45], wire[46], wire[47]);
    // The numbers follow the address room: 16 bytes of text from 64 end at 80, while the larger
    // layout reserves 144 and ends at 208.
    const uint32_t at = size == kLogApiSmall ? 80 : 208;
    for (int i = 0; i < 5; ++i) {
        PutHost32(out + at + 4 * i, Be32(wire + 48 + 4 * i));
    }
    return true;
}

bool ConvertLogV30Record(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    // The caller's size selects the layout, so this one must be told apart before the V30 head is
    // written.
    if (size == kLogApiPeople) {
        std::memset(out, 0, size);
        PutDateTime(out, wire);
        PutDateTime(out + 24, wire + 68);
        PutHost32(out + 48, Be32(wire + 76));
        PutHost32(out + 52, Be32(wire + 72));
        return true;
    }
    if (size != kLogApiV30) {
        return false;
    }
    std::memset(out, 0, size);
    LogV30Head(wire, out);
    const uint32_t len = Be32(wire + 88);
    // A length outside 1 to 4400 leaves the information zeroed, though the head still reports the
    // length as received.
    if (len >= 1 && len <= 4400) {
        std::memcpy(out + 232, wire + 92, len);
    }
    return true;
}

void ConvertLogFaceRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    std::vector<uint8_t> api(kLogApiV30, 0);
    LogV30Head(wire, api.data());
    const uint32_t len = Be32(wire + 88);
    if (len != 0) {
        // Longer information is cut at 11840 bytes here rather than left out.
        std::memcpy(api.data() + 232, wire + 92, std::min<uint32_t>(len, 11840));
    }
    Deliver(api, out, size);
}

void ConvertMatrixLogRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    std::vector<uint8_t> api(kLogApiV30, 0);
    LogV30Head(wire, api.data());
    const uint32_t len = Be32(wire + 88);
    // Copies 55 bytes beyond the stated length, up to 4400: 100 gives 155, and 4345 gives exactly
    // 4400. Comparing before adding keeps a huge length from wrapping.
    std::memcpy(api.data() + 232, wire + 92, len < 4346 ? len + 55 : 4400);
    Deliver(api, out, size);
}

void ConvertAlarmHostLogRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    std::vector<uint8_t> api(kAlarmHostApi, 0);
    // The time arrives here as six separate words, so it needs no unpacking as in the other log
    // records.
    for (int i = 0; i < 6; ++i) {
        PutHost32(api.data() + 4 * i, Be32(wire + 4 * i));
    }
    std::memcpy(api.data() + 24, wire + 24, 32);
    PutIp(api.data() + 56, wire + 56);
    PutHost16(api.data() + 200, Be16(wire + 80));
    PutHost16(api.data() + 202, Be16(wire + 82));
    PutHost16(api.data() + 204, Be16(wire + 84));
    const uint32_t len = Be32(wire + 96);
    PutHost32(api.data() + 216, len);
    if (len != 0) {
        // The length only tells whether there is text; the copy ends at the first zero byte or
        // after 4400.
        std::memcpy(api.data() + 220, wire + 100, strnlen(reinterpret_cast<const char*>(wire + 100), 4400));
    }
    Deliver(api, out, size);
}

bool ConvertDataBaseRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    // Cleared before the size check, so a refused record leaves zeros rather than old contents.
    std::memset(out, 0, size);
    if (Be32(wire) != kDataBaseRecordSize) {
        return false;
    }
    std::vector<uint8_t> api(kDataBaseApi, 0);
    // The record starts with its own size, which becomes that of the API layout, not the wire's.
    PutHost32(api.data(), kDataBaseApi);
    PutHost32(api.data() + 4, Be32(wire + 4));
    PutHost32(api.data() + 8, Be32(wire + 8));
    std::memcpy(api.data() + 12, wire + 12, 96);
    Deliver(api, out, size);
    return true;
}

bool ConvertFaceMatchAlarmRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    std::memset(out, 0, size);
    if (Be32(wire) != kFaceMatchAlarmRecordSize) {
        return false;
    }
    std::vector<uint8_t> api(kFaceMatchAlarmApi, 0);
    PutHost32(api.data(), kFaceMatchAlarmApi);
    const float similarity = NetShortToFloat(wire + 4);
    std::memcpy(api.data() + 4, &similarity, 4);
    for (uint32_t o : {8u, 12u, 16u}) {
        PutHost32(api.data() + o, Be32(wire + o));
    }
    uint8_t w[kFaceMatchAlarmRecordSize];
    // The converters get a local copy, so nothing they write can reach the caller's record.
    std::memcpy(w, wire, sizeof w);
    ConvertAlarmDevAddr(WireSpan{w + 20, 48}, reinterpret_cast<ALARM_DEV_ADDR*>(api.data() + 20));
    ConvertBlackListInfo(w + 68, api.data() + 188, 1);
    PutHost32(api.data() + 364, Be32(wire + 244));
    Deliver(api, out, size);
    return true;
}

void AdjustMatrixLogNumbers(uint8_t* api, uint32_t size, uint32_t deviceVersion, const uint8_t* login)
{
    // The last number ends at byte 228, so a shorter record is left alone. login must reach at
    // least byte 268.
    if (deviceVersion != 0x0300209C || size < 228) {
        return;
    }
    const uint32_t minor = Host32(api + 28);
    const struct {
        uint32_t at;
        uint8_t first;
        bool applies;
    } values[] = {
        {212, login[265], login[264] != 100 && minor != 124 && minor != 125},
        {220, login[267], true},
        {224, login[268], true},
    };
    for (const auto& v : values) {
        const uint32_t n = Host32(api + v.at);
        if (v.applies && n > v.first) {
            // Numbers above the device's first range move up to start at 33: with a first range of
            // 16, 16 stays and 17 becomes 33. Run this once per record, since a second pass would
            // turn that 33 into 49.
            PutHost32(api + v.at, n + 32 - v.first);
        }
    }
}
