// The adapters that serve the newer device parameter commands to older devices:
// both sides are API records in host order, so an adapter only moves bytes
// between the two layouts. The record that is read must carry its size word;
// the other one is cleared and gets its own.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/device/DeviceParamCfg.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

struct Move {
    uint32_t older;
    uint32_t newer;
    uint32_t len;
};

struct AdapterForm {
    const char* name;
    uint32_t olderSize;
    uint32_t newerSize;
    uint32_t getError;   // a wrong older size word on the get road
};

// The size check and clear of both roads; false with the error set.
bool Prepare(const AdapterForm& f, uint8_t* older, uint8_t* newer, int direction)
{
    if (older == nullptr || newer == nullptr) {
        ConvNullBuffer(f.name);
        return false;
    }
    if (direction != 0) {
        uint32_t sz = GetHost<uint32_t>(older);
        if (sz != f.olderSize) {
            ConvFail(f.name, f.getError, "size", sz);
            return false;
        }
        std::memset(newer, 0, f.newerSize);
        PutHost<uint32_t>(newer, f.newerSize);
    } else {
        uint32_t sz = GetHost<uint32_t>(newer);
        if (sz != f.newerSize) {
            ConvFail(f.name, FLK_ERR_PARAMETER, "size", sz);
            return false;
        }
        std::memset(older, 0, f.olderSize);
        PutHost<uint32_t>(older, f.olderSize);
    }
    return true;
}

template <size_t N> void RunMoves(const Move (&moves)[N], uint8_t* older, uint8_t* newer, int direction)
{
    for (const Move& m : moves) {
        if (direction != 0) {
            std::memcpy(newer + m.newer, older + m.older, m.len);
        } else {
            std::memcpy(older + m.older, newer + m.newer, m.len);
        }
    }
}

template <size_t N> int MoveAdapter(const AdapterForm& f, const Move (&moves)[N], uint8_t* older, uint8_t* newer,
                                    int direction)
{
    if (!Prepare(f, older, newer, direction)) {
        return -1;
    }
    RunMoves(moves, older, newer, direction);
    return 0;
}

// Checks at compile time that every move lies inside both records.
template <size_t N> constexpr bool MovesFit(const Move (&moves)[N], uint32_t olderSize, uint32_t newerSize)
{
    for (const Move& m : moves) {
        if (m.older < 4 || m.newer < 4 || uint64_t(m.older) + m.len > olderSize ||
            uint64_t(m.newer) + m.len > newerSize) {
            return false;
        }
    }
    return true;
}

#define FLK_ADAPTER(name, moves, olderSz, newerSz, getErr)                                   \
    constexpr AdapterForm name{#name, olderSz, newerSz, getErr};                             \
    static_assert(MovesFit(moves, olderSz, newerSz), #moves ": a move lies outside its records")

// 4186 from 4103: the day slots keep their first 16 bytes, the runs their first 16.
constexpr Move kMoves4186[] = {
    {4, 4, 32},     {36, 36, 3},     {40, 40, 4},     {44, 44, 4},
    {48, 140, 16},  {64, 172, 16},   {80, 204, 16},   {96, 236, 16},  {112, 268, 16}, {128, 300, 16},
    {144, 332, 16}, {160, 364, 16},  {176, 428, 16},  {192, 492, 16}, {208, 748, 16}, {224, 812, 16},
    {240, 876, 16}, {256, 940, 16},
};
FLK_ADAPTER(ConvertCfg4186Legacy_, kMoves4186, 272, 1020, 6);

constexpr Move kMoves4187[] = {
    {4, 4, 32},    {36, 36, 4},    {40, 40, 16},   {56, 72, 16},   {72, 104, 16},
    {88, 136, 16}, {104, 168, 16}, {120, 200, 16}, {136, 232, 16},
};
FLK_ADAPTER(ConvertCfg4187Legacy_, kMoves4187, 152, 280, 17);

// The older u16 pair at 32-35 has no newer place.
constexpr Move kMoves4189[] = {{4, 4, 10}, {14, 14, 10}, {24, 44, 4}, {28, 48, 4}};
FLK_ADAPTER(ConvertCfg4189Legacy_, kMoves4189, 36, 1372, 17);

constexpr Move kMoves4191[] = {{4, 4, 208}};
FLK_ADAPTER(ConvertCfg4191Legacy_, kMoves4191, 212, 420, 17);

constexpr Move kMoves4178[] = {{4, 4, 2}, {6, 6, 2}, {8, 8, 16}};
FLK_ADAPTER(ConvertCfg4178Legacy_, kMoves4178, 24, 288, 17);

// The three single bytes do not keep their order.
constexpr Move kMoves4180[] = {
    {4, 4, 144},    {308, 148, 32}, {148, 244, 32}, {212, 276, 48}, {180, 324, 32}, {260, 356, 48},
    {341, 485, 1},  {342, 484, 1},  {343, 486, 1},
};
FLK_ADAPTER(ConvertCfg4180Legacy_, kMoves4180, 344, 564, 17);

// Bytes 4-855 lie at the same offsets; the newer 856-879 stay zero.
constexpr Move kMoves4111[] = {
    {4, 4, 852}, {856, 880, 4}, {860, 884, 2}, {862, 886, 2}, {864, 888, 3},
};
FLK_ADAPTER(ConvertCfg4111Legacy_, kMoves4111, 868, 892, 17);

constexpr Move kMoves4200[] = {
    {4, 4, 4}, {8, 8, 4}, {12, 12, 2}, {14, 14, 2}, {16, 16, 16}, {144, 272, 16}, {272, 528, 16},
};
FLK_ADAPTER(ConvertCfg4200Legacy_, kMoves4200, 400, 784, 17);

constexpr Move kMoves4192[] = {{4, 4, 8}, {12, 12, 16}, {28, 76, 64}};
FLK_ADAPTER(ConvertCfg4192Legacy_, kMoves4192, 92, 356, 17);

// The older single entry is the newer first; its three address texts are the
// IPv4 texts of the two address pairs and the text at 388.
constexpr Move kMoves4197[] = {
    {4, 4, 12},    {16, 100, 16}, {32, 244, 16}, {48, 388, 16}, {64, 404, 32},
    {96, 436, 16}, {112, 452, 4}, {116, 456, 4}, {120, 460, 32},
};
FLK_ADAPTER(ConvertCfg4197Legacy_, kMoves4197, 152, 492, 17);

// 16 entries of 8 bytes into the first 16 of 32 entries of 100 bytes.
constexpr uint32_t k4193Entries = 16;
constexpr AdapterForm ConvertCfg4193Legacy_{"ConvertCfg4193Legacy", 132, 3204, 17};

// Schedules: 4176 from 4100, four segments a day into the first four of eight.
constexpr AdapterForm ConvertCfg4176Legacy_{"ConvertCfg4176Legacy", 268, 508, 17};
// 4202 from 4176.
constexpr AdapterForm ConvertCfg4202Legacy_{"ConvertCfg4202Legacy", 508, 2620, 17};
constexpr AdapterForm ConvertCfg1114Legacy_{"ConvertCfg1114Legacy", 244, 320, 17};
constexpr AdapterForm ConvertCfg4198Legacy_{"ConvertCfg4198Legacy", 1156, 5508, 17};

// A bounded string copy: up to n bytes, stopping at the first NUL; the target
// was cleared before.
void CopyText(uint8_t* to, const uint8_t* from, uint32_t n)
{
    for (uint32_t i = 0; i < n && from[i] != 0; ++i) {
        to[i] = from[i];
    }
}

} // namespace

int ConvertCfg4186Legacy(uint8_t* o, uint8_t* n, int d) { return MoveAdapter(ConvertCfg4186Legacy_, kMoves4186, o, n, d); }
int ConvertCfg4187Legacy(uint8_t* o, uint8_t* n, int d) { return MoveAdapter(ConvertCfg4187Legacy_, kMoves4187, o, n, d); }
int ConvertCfg4189Legacy(uint8_t* o, uint8_t* n, int d) { return MoveAdapter(ConvertCfg4189Legacy_, kMoves4189, o, n, d); }
int ConvertCfg4191Legacy(uint8_t* o, uint8_t* n, int d) { return MoveAdapter(ConvertCfg4191Legacy_, kMoves4191, o, n, d); }
int ConvertCfg4178Legacy(uint8_t* o, uint8_t* n, int d) { return MoveAdapter(ConvertCfg4178Legacy_, kMoves4178, o, n, d); }
int ConvertCfg4180Legacy(uint8_t* o, uint8_t* n, int d) { return MoveAdapter(ConvertCfg4180Legacy_, kMoves4180, o, n, d); }
int ConvertCfg4111Legacy(uint8_t* o, uint8_t* n, int d) { return MoveAdapter(ConvertCfg4111Legacy_, kMoves4111, o, n, d); }
int ConvertCfg4200Legacy(uint8_t* o, uint8_t* n, int d) { return MoveAdapter(ConvertCfg4200Legacy_, kMoves4200, o, n, d); }
int ConvertCfg4192Legacy(uint8_t* o, uint8_t* n, int d) { return MoveAdapter(ConvertCfg4192Legacy_, kMoves4192, o, n, d); }
int ConvertCfg4197Legacy(uint8_t* o, uint8_t* n, int d) { return MoveAdapter(ConvertCfg4197Legacy_, kMoves4197, o, n, d); }

int ConvertCfg4193Legacy(uint8_t* older, uint8_t* newer, int direction)
{
    if (!Prepare(ConvertCfg4193Legacy_, older, newer, direction)) {
        return -1;
    }
    for (uint32_t i = 0; i < k4193Entries; ++i) {
        uint8_t* o = older + 4 + 8 * i;
        uint8_t* n = newer + 4 + 100 * i;
        direction != 0 ? std::memcpy(n, o, 8) : std::memcpy(o, n, 8);
    }
    return 0;
}

int ConvertCfg4176Legacy(uint8_t* older, uint8_t* newer, int direction)
{
    if (!Prepare(ConvertCfg4176Legacy_, older, newer, direction)) {
        return -1;
    }
    auto move = [&](uint32_t o, uint32_t n, uint32_t len) {
        direction != 0 ? std::memcpy(newer + n, older + o, len) : std::memcpy(older + o, newer + n, len);
    };
    move(4, 4, 4);
    move(8, 8, 28);   // the seven day entries
    for (uint32_t d = 0; d < 7; ++d) {
        move(36 + 32 * d, 36 + 64 * d, 32);   // segments 0-3 of the day
    }
    move(260, 484, 4);
    move(264, 488, 4);
    if (direction != 0) {
        newer[496] = 0;
        newer[497] = 1;
        PutHost<int32_t>(newer + 492, -1);
    }
    return 0;
}

int ConvertCfg4202Legacy(uint8_t* older, uint8_t* newer, int direction)
{
    if (!Prepare(ConvertCfg4202Legacy_, older, newer, direction)) {
        return -1;
    }
    const bool up = direction != 0;
    auto move = [&](uint32_t o, uint32_t n, uint32_t len) {
        up ? std::memcpy(newer + n, older + o, len) : std::memcpy(older + o, newer + n, len);
    };
    for (uint32_t d = 0; d < 7; ++d) {
        // The older 16-bit day value is one byte in the newer record.
        if (up) {
            newer[8 + 64 * d] = uint8_t(GetHost<uint16_t>(older + 8 + 4 * d));
        } else {
            PutHost<uint16_t>(older + 8 + 4 * d, newer[8 + 64 * d]);
        }
        move(10 + 4 * d, 9 + 64 * d, 1);
        for (uint32_t s = 0; s < 8; ++s) {
            move(36 + 64 * d + 8 * s, 456 + 288 * d + 36 * s, 4);
            move(40 + 64 * d + 8 * s, 460 + 288 * d + 36 * s, 1);
        }
    }
    move(4, 4, 4);
    move(484, 2472, 12);
    move(496, 2484, 4);
    move(500, 2488, 2);
    move(502, 2490, 2);
    return 0;
}

int ConvertCfg1114Legacy(uint8_t* older, uint8_t* newer, int direction)
{
    if (!Prepare(ConvertCfg1114Legacy_, older, newer, direction)) {
        return -1;
    }
    if (direction != 0) {
        uint16_t mode = GetHost<uint16_t>(older + 8);
        if (older[4] != 0 && mode >= 1 && mode <= 3) {
            newer[4 + (mode - 1)] = 1;
        }
        PutHost<uint16_t>(newer + 10, GetHost<uint16_t>(older + 10));
        PutHost<uint16_t>(newer + 140, GetHost<uint16_t>(older + 140));
        CopyText(newer + 12, older + 12, 32);
        CopyText(newer + 44, older + 44, 32);
        CopyText(newer + 76, older + 76, 64);
        return 0;
    }
    const bool f4 = newer[4] == 1, f5 = newer[5] == 1, f6 = newer[6] == 1;
    older[4] = (f4 || f5 || f6) ? 1 : 0;
    PutHost<uint16_t>(older + 8, uint16_t(f5 ? 2 : f4 ? 1 : f6 ? 3 : 2));
    PutHost<uint16_t>(older + 10, GetHost<uint16_t>(newer + 10));
    PutHost<uint16_t>(older + 140, GetHost<uint16_t>(newer + 140));
    CopyText(older + 12, newer + 12, 32);
    CopyText(older + 44, newer + 44, 32);
    CopyText(older + 76, newer + 76, 64);
    return 0;
}

int ConvertCfg4198Legacy(uint8_t* older, uint8_t* newer, int direction)
{
    const AdapterForm& f = ConvertCfg4198Legacy_;
    if (direction == 0 && newer != nullptr && GetHost<uint32_t>(newer) == f.newerSize) {
        // A kind the older record cannot hold fails before anything is written.
        for (uint32_t i = 0; i < 8; ++i) {
            if (newer[4 + 344 * i] != 0) {
                return ConvFail(f.name, FLK_ERR_PARAMETER, "item kind", newer[4 + 344 * i]);
            }
        }
    }
    if (!Prepare(f, older, newer, direction)) {
        return -1;
    }
    for (uint32_t i = 0; i < 8; ++i) {
        uint8_t* o = older + 4 + 144 * i;
        uint8_t* n = newer + 4 + 344 * i;
        if (direction != 0) {
            std::memcpy(n + 4, o, 16);
            std::memcpy(n + 148, o + 16, 128);
        } else {
            std::memcpy(o, n + 4, 16);
            std::memcpy(o + 16, n + 148, 128);
        }
    }
    return 0;
}

int ConvertCfg4136Legacy(uint8_t* older, uint8_t* newer, int direction)
{
    if (direction != 0) {
        PutHost<uint32_t>(newer, 1156);
        std::memcpy(newer + 4, older + 158, 16);
        std::memcpy(newer + 20, older + 174, 128);
    } else {
        std::memcpy(older + 158, newer + 4, 16);
        std::memcpy(older + 174, newer + 20, 128);
    }
    return 0;
}
