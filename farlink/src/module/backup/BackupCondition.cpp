/*
 * Turns a caller's backup condition, a flat record in host byte order, into the fixed-size
 * big-endian block for the device. ConvertBackupCondition picks the converter by type, and
 * GetBackupTypeInfo describes the same types 1 to 5. Each converter clears its whole block first,
 * so bytes it does not fill go out as zero. No buffer lengths are passed or checked, so callers
 * must supply full-size buffers for the type.
 */
#include "module/backup/BackupCondition.h"

#include <cstring>

#include "base/protocol/WireBytes.h"
#include "module/config/ConvertBaseParam.h"

namespace {

// Rows are in type order, starting at type 1. The third number of each equals the length its
// converter clears, so the two must be changed together.
const BACKUP_TYPE_INFO kTypes[kBackupTypeCount] = {
    {3832, 0x1110E0, 1672}, {120, 0x1110E1, 124}, {8276, 0x1110E2, 7276}, {364, 0x30D2C, 364}, {196, 0x116118, 196},
};

uint32_t Host32(const uint8_t* p)
{
    // Copied bytewise because the record pointer need not be aligned for a 32-bit read.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void PutWord(uint8_t* wire, const uint8_t* api)
{
    wire::PutBe32(wire, Host32(api));
}

// Seconds since 1970 of a caller's six-word time taken as local standard time.
int PutSeconds(uint8_t* wire, const uint8_t* api)
{
    uint32_t t[6];
    std::memcpy(t, api, sizeof t);
    return ConvertTimeToTimeT(wire, t, 0, 0);
}

// 188-byte API file entry to its 80-byte wire form.
int ConvertBackupFileEntry(const uint8_t* api, uint8_t* wire)
{
    // Only the first 32 bytes are carried; bytes 32 to 99 of the API entry are not read.
    std::memcpy(wire, api, 32);
    int rc = PutSeconds(wire + 32, api + 100);
    // Results are merged with OR, so a bad first time does not stop the rest of the entry from
    // being converted.
    rc |= PutSeconds(wire + 36, api + 124);
    PutWord(wire + 40, api + 148);
    std::memcpy(wire + 44, api + 152, 32);
    wire[76] = api[184];
    return rc;
}

// 164-byte API picture entry to its 144-byte wire form.
int ConvertBackupPictureEntry(const uint8_t* api, uint8_t* wire)
{
    std::memcpy(wire, api, 64);
    const int rc = PutSeconds(wire + 64, api + 64);
    PutWord(wire + 68, api + 88);
    std::memcpy(wire + 72, api + 92, 40);
    wire[112] = api[132];
    wire[113] = api[133];
    return rc;
}

} // namespace

const BACKUP_TYPE_INFO* GetBackupTypeInfo(uint32_t type)
{
    // Type 5 gives kTypes[4]; 0 and anything above the count give null.
    return type >= 1 && type <= kBackupTypeCount ? &kTypes[type - 1] : nullptr;
}

int ConvertBackupByName(const uint8_t* api, uint8_t* wire)
{
    std::memset(wire, 0, 1672);
    PutWord(wire, api);
    int rc = 0;
    for (int i = 0; i < 20; ++i) {
        // Twenty entries end at 4 + 20 * 188 = 3764 in the record and 4 + 20 * 80 = 1604 in the
        // block, where the next field starts.
        rc |= ConvertBackupFileEntry(api + 4 + i * 188, wire + 4 + i * 80);
    }
    std::memcpy(wire + 1604, api + 3764, 32);
    wire[1636] = api[3796];
    wire[1637] = api[3797];
    return rc;
}

int ConvertBackupByTime(const uint8_t* api, uint8_t* wire)
{
    std::memset(wire, 0, 124);
    PutWord(wire, api);
    for (int i = 0; i < 12; ++i) {
        PutWord(wire + 4 + i * 4, api + 4 + i * 4);
    }
    std::memcpy(wire + 52, api + 52, 32);
    wire[84] = api[84];
    // From here the block runs one byte ahead of the record, and its byte 85 stays zero.
    wire[86] = api[85];
    wire[87] = api[86];
    return 0;
}

int ConvertBackupPicture(const uint8_t* api, uint8_t* wire)
{
    std::memset(wire, 0, 7276);
    // The block's own length is written and the record's first word is ignored, as for type 5; the
    // other types pass the caller's word on.
    wire::PutBe32(wire, 7276);
    PutWord(wire + 4, api + 4);
    int rc = 0;
    for (int i = 0; i < 50; ++i) {
        rc |= ConvertBackupPictureEntry(api + 8 + i * 164, wire + 8 + i * 144);
    }
    std::memcpy(wire + 7208, api + 8208, 32);
    wire[7241] = api[8241];
    return rc;
}

int ConvertBackupType4(const uint8_t* api, uint8_t* wire)
{
    std::memset(wire, 0, 364);
    PutWord(wire, api);
    for (int e = 0; e < 2; ++e) {
        const uint8_t* a = api + 4 + e * 80;
        uint8_t* w = wire + 4 + e * 80;
        for (int i = 0; i < 12; ++i) {
            PutWord(w + i * 4, a + i * 4);
        }
        w[48] = a[48];
        w[49] = a[49];
        // The 16-bit field is swapped by hand: 0x1234 leaves as 12 34.
        uint16_t half;
        std::memcpy(&half, a + 50, 2);
        w[50] = uint8_t(half >> 8);
        w[51] = uint8_t(half);
        PutWord(w + 52, a + 52);
    }
    return 0;
}

int ConvertBackupType5(const uint8_t* api, uint8_t* wire)
{
    std::memset(wire, 0, 196);
    wire::PutBe32(wire, 196);
    std::memcpy(wire + 4, api + 4, 32);
    std::memcpy(wire + 36, api + 36, 128);
    wire[164] = api[164];
    wire[165] = api[165];
    wire[166] = api[166];
    return 0;
}

int ConvertBackupCondition(uint32_t type, const uint8_t* api, uint8_t* wire)
{
    switch (type) {
    case 1:
        return ConvertBackupByName(api, wire);
    case 2:
        return ConvertBackupByTime(api, wire);
    case 3:
        return ConvertBackupPicture(api, wire);
    case 4:
        return ConvertBackupType4(api, wire);
    case 5:
        return ConvertBackupType5(api, wire);
    default:
        // An unknown type leaves the output untouched.
        return -1;
    }
}
