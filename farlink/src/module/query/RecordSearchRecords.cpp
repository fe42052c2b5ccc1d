#include "module/query/RecordSearchRecords.h"

#include <algorithm>
#include <cstring>

#include "module/config/ConvertBaseParam.h"

namespace {

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutHost32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Results are broken down without a time-zone offset; a 0 leaves the record zero.
void PutDateTime(uint8_t* out24, const uint8_t* wire4)
{
    uint32_t t[6] = {};
    uint8_t w[4];
    std::memcpy(w, wire4, 4);
    ConvertTimeToTimeT(w, t, 1, 1);
    std::memcpy(out24, t, sizeof t);
}

void CopyText(uint8_t* out, const uint8_t* in, size_t max)
{
    std::memcpy(out, in, strnlen(reinterpret_cast<const char*>(in), max));
}

// name (32 wire bytes) at 0, start at 100, stop at 124, size at 148.
void FileHead(const uint8_t* wire, uint8_t* api)
{
    CopyText(api, wire, 32);
    PutDateTime(api + 100, wire + 32);
    PutDateTime(api + 124, wire + 36);
    PutHost32(api + 148, Be32(wire + 40));
}

void Deliver(const uint8_t* api, uint32_t apiSize, uint8_t* out, uint32_t size)
{
    std::memset(out, 0, size);
    std::memcpy(out, api, std::min(size, apiSize));
}

}  // namespace

void ConvertFindFileRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[kFileRecordApiMax] = {};
    FileHead(wire, api);
    Deliver(api, sizeof api, out, size);
}

void ConvertFindFileV30Record(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[kFileRecordApiMax] = {};
    FileHead(wire, api);
    CopyText(api + 152, wire + 44, 32);
    api[184] = wire[76];
    Deliver(api, sizeof api, out, size);
}

void ConvertFindFileV40Record(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[kFileRecordApiMax] = {};
    FileHead(wire, api);
    api[184] = wire[76];
    api[186] = wire[78];
    if (wire[77] == 1) {
        PutHost32(api + 188, Be32(wire + 44));
    } else {
        CopyText(api + 152, wire + 44, 32);
    }
    Deliver(api, sizeof api, out, size);
}

void ConvertInquestRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[kInquestRecordSize] = {};
    std::memcpy(api, wire, 36);
    PutHost32(api + 36, Be32(wire + 36));
    Deliver(api, sizeof api, out, size);
}

void ConvertSmartSearchRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[64] = {};
    for (int i = 0; i < 12; ++i) {
        PutHost32(api + 4 * i, Be32(wire + 4 * i));
    }
    Deliver(api, sizeof api, out, size);
}

void ConvertIpSanRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[kIpSanRecordSize] = {};
    std::memcpy(api, wire, 128);
    Deliver(api, sizeof api, out, size);
}

void ConvertPcNvrRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[196] = {};
    CopyText(api, wire, 48);
    PutDateTime(api + 100, wire + 48);
    PutDateTime(api + 124, wire + 52);
    PutHost32(api + 148, Be32(wire + 56));
    CopyText(api + 152, wire + 60, 40);
    api[192] = wire[100];
    Deliver(api, sizeof api, out, size);
}
