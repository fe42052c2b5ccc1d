// The loop-table form that the decode-channel loop tables and the video
// platform's loop plans share: entries moved field by field between the
// caller's host-order records and the big-endian wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "MatrixDecodeFrame.h"

namespace flkexport {
namespace matrix {
namespace loop {

enum class Kind { U32, U16, Bytes, Ipv4 };
struct Move {
    Kind kind;
    uint32_t api, wire, width;
};

// The V30 source entry of a loop table (API 492 bytes / wire 252 bytes).
const Move kV30Entry[] = {
    {Kind::U32, 0, 0, 4},        {Kind::Bytes, 4, 4, 1},      {Kind::Ipv4, 8, 8, 4},       {Kind::U16, 152, 32, 2},
    {Kind::Bytes, 154, 34, 1},   {Kind::Ipv4, 224, 104, 4},   {Kind::U16, 368, 128, 2},    {Kind::Bytes, 370, 130, 5},
    {Kind::Bytes, 378, 138, 2},  {Kind::Bytes, 444, 204, 32}, {Kind::Bytes, 476, 236, 16},
};

template <std::size_t N>
inline void EntryToWire(const Move (&moves)[N], const uint8_t* api, uint8_t* wire)
{
    for (const Move& m : moves) {
        switch (m.kind) {
        case Kind::U32: PutBe32(wire + m.wire, HostU32(api + m.api)); break;
        case Kind::U16: PutBe16(wire + m.wire, HostU16(api + m.api)); break;
        case Kind::Bytes: std::memcpy(wire + m.wire, api + m.api, m.width); break;
        case Kind::Ipv4: Ipv4ToWire(reinterpret_cast<const char*>(api + m.api), wire + m.wire); break;
        }
    }
}

template <std::size_t N>
inline void EntryToApi(const Move (&moves)[N], const uint8_t* wire, uint8_t* api)
{
    for (const Move& m : moves) {
        switch (m.kind) {
        case Kind::U32: PutHostU32(api + m.api, GetBe32(wire + m.wire)); break;
        case Kind::U16: PutHostU16(api + m.api, GetBe16(wire + m.wire)); break;
        case Kind::Bytes: std::memcpy(api + m.api, wire + m.wire, m.width); break;
        case Kind::Ipv4: Ipv4FromWire(wire + m.wire, reinterpret_cast<char*>(api + m.api)); break;
        }
    }
}

// A loop table: size (API) or length (wire) at 0, a 32-bit value at 4, the
// entries from 8, then 16 bytes (the old API table has none: zero on the wire).
struct TableForm {
    uint32_t apiSize, wireSize, apiEntry, wireEntry;
    bool apiTail;
};
constexpr uint32_t kHead = 8, kTail = 16, kEntries = 64;
constexpr TableForm kV30Table{31512, 16152, kDynamicDecodeV30Api, kDynamicDecodeV30Wire, true};
static_assert(kHead + kEntries * kDynamicDecodeV30Wire + kTail == 16152, "V30 wire table");

template <std::size_t N>
inline void TableToWire(const TableForm& f, const Move (&entry)[N], uint32_t entries, const uint8_t* api, uint8_t* wire)
{
    std::memset(wire, 0, f.wireSize);
    PutBe32(wire, f.wireSize);
    PutBe32(wire + 4, HostU32(api + 4));
    for (uint32_t i = 0; i < entries; ++i) {
        EntryToWire(entry, api + kHead + i * f.apiEntry, wire + kHead + i * f.wireEntry);
    }
    if (f.apiTail) {
        std::memcpy(wire + f.wireSize - kTail, api + f.apiSize - kTail, kTail);
    }
}

template <std::size_t N>
inline void TableToApi(const TableForm& f, const Move (&entry)[N], uint32_t entries, const uint8_t* wire, uint8_t* api)
{
    PutHostU32(api + 4, GetBe32(wire + 4));
    for (uint32_t i = 0; i < entries; ++i) {
        EntryToApi(entry, wire + kHead + i * f.wireEntry, api + kHead + i * f.apiEntry);
    }
    if (f.apiTail) {
        std::memcpy(api + f.apiSize - kTail, wire + f.wireSize - kTail, kTail);
    }
}

}  // namespace loop
}  // namespace matrix
}  // namespace flkexport
