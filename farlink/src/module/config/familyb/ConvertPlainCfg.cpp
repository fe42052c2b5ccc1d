/*
 * Converts small fixed-size records between the big-endian wire form and the host-order API form,
 * in either direction. A constant row per layout holds the field table, the rule for the head, the
 * error codes and whether the destination is cleared. Run applies a row: it checks both buffers
 * and the source's length, writes the destination's head and leaves the body to RunFields. The
 * ConvertCfg functions each bind one row, while MemberPlainCfg looks a row up from the context, by
 * command first and by config id after that. The rows are constant, so calls share no state and
 * need no order.
 */
#include <cstring>

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/familyb/PlainCfg.h"

namespace {

using namespace fld;

// How a record's head is read on a get.
enum class Head : uint8_t {
    Len32,      // wire u32 equals the size
    Len16,      // wire u16 equals the size, or the version byte is not 0
    Len16Any,   // any wire length but 0
    Len16V0,    // wire u16 equals the size and the version byte is 0
    // A longer record passes: a head of 300 against a size of 268 is accepted, and the 268-byte
    // layout is still the one converted.
    Len16AtLeast,
    Both16,     // 16-bit heads on both sides, length checked
    Both16Free, // 16-bit heads on both sides, nothing checked
};

// One row of the table. The name goes into the failure reports, so two rows with the same layout,
// such as 155649 and 2034, still report apart.
struct Plain {
    const RecordDesc* desc;
    const char* name;
    Head head;
    // getError answers a short or wrongly sized wire record on a get, setError a wrong size word
    // in the API record on a set. Too small a destination gives FLK_ERR_PARAMETER whatever the row
    // says.
    uint8_t getError, setError;
    // When false, bytes that no field covers keep what the destination held; for 6405 these are
    // bytes 10 to 39.
    bool clear;
};

// Converts one record by its row. CONV_WIRE_TO_API selects the get path and any other direction
// value the set path. The checks come before the first write, so a record refused here leaves the
// destination untouched.
int Run(const Plain& r, WireSpan wire, ApiSpan api, int direction)
{
    const RecordDesc& d = *r.desc;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(r.name);
    }
    // For these two heads the API record also starts with a 16-bit size and a version byte at
    // offset 2; for the others it starts with a 32-bit size.
    const bool both16 = r.head == Head::Both16 || r.head == Head::Both16Free;
    if (direction == CONV_WIRE_TO_API) {
        // This must come before the switch, which reads up to four head bytes; the smallest row is
        // 36 bytes long.
        if (wire.n < d.wireSize) {
            return ConvFail(r.name, r.getError, "size", wire.n);
        }
        if (api.cap < d.apiSize) {
            return ConvFail(r.name, FLK_ERR_PARAMETER, "size", api.cap);
        }
        // Meaningful for the 16-bit heads alone. A 32-bit length of 68 is stored as 00 00 00 44 in
        // hex, so this reads 0, which is why the failure report below picks its value by head.
        const uint32_t len16 = GetBe16(wire.p);
        bool ok = true;
        switch (r.head) {
        case Head::Len32: ok = GetBe32(wire.p) == d.wireSize; break;
        // The length is held to the row's size for version 0 only: 76 with version 0 passes for
        // 9120, 80 with version 0 fails, and 80 with version 1 passes.
        case Head::Len16: ok = len16 == d.wireSize || wire.p[2] != 0; break;
        case Head::Len16Any: ok = len16 != 0; break;
        case Head::Len16V0: ok = len16 == d.wireSize && wire.p[2] == 0; break;
        case Head::Len16AtLeast: ok = len16 >= d.wireSize; break;
        case Head::Both16: ok = len16 == d.wireSize; break;
        case Head::Both16Free: break;
        }
        if (!ok) {
            return ConvFail(r.name, r.getError, "size", r.head == Head::Len32 ? GetBe32(wire.p) : len16);
        }
        if (r.clear) {
            std::memset(api.p, 0, d.apiSize);
        }
        // The head is written after the clear, which would otherwise wipe it. The size stored is
        // the API size from the row, not the length the wire gave.
        if (both16) {
            PutHost<uint16_t>(api.p, uint16_t(d.apiSize));
            api.p[2] = wire.p[2];
        } else {
            PutHost<uint32_t>(api.p, d.apiSize);
        }
        return RunFields(d, wire.p, api.p, direction);
    }
    if (api.cap < d.apiSize || wire.n < d.wireSize) {
        return ConvFail(r.name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // The caller's size word is in host order, unlike the wire length, and is read only once the
    // capacity is known to cover it.
    const uint32_t size = both16 ? GetHost<uint16_t>(api.p) : GetHost<uint32_t>(api.p);
    if (r.head != Head::Both16Free && size != d.apiSize) {
        return ConvFail(r.name, r.setError, "size", size);
    }
    if (r.clear) {
        std::memset(wire.p, 0, d.wireSize);
    }
    if (r.head == Head::Len32) {
        PutBe32(wire.p, d.wireSize);
    } else {
        // A set sends the row's exact size even where a get is lenient, so 3263 goes out as 268.
        // The version byte comes from the API record for the two-sided 16-bit heads and is 0 for
        // the rest.
        PutBe16(wire.p, uint16_t(d.wireSize));
        wire.p[2] = both16 ? api.p[2] : 0;
        wire.p[3] = 0;
    }
    return RunFields(d, wire.p, api.p, direction);
}

// Defines three constants per row: the fields, the descriptor over them and the Plain that points
// to the descriptor. The fields in the rows below start at offset 4 or later because Run writes
// the first four bytes itself.
#define PLAIN(var, name, head, ge, se, clear, wsz, asz, ...)                \
    constexpr FieldDesc var##Fields[] = {__VA_ARGS__};                      \
    FLK_RECORD(var##Desc, var##Fields, wsz, asz, 4, 4);                     \
    constexpr Plain var{&var##Desc, name, Head::head, ge, se, clear}

PLAIN(k155649, "ConvertCfg155649", Len32, 6, 17, true, 68, 68, Byte(4, 4));
PLAIN(k2034, "ConvertCfg2034", Len32, 6, 17, true, 68, 68, Byte(4, 4));
PLAIN(k3019, "ConvertCfg3019", Len32, 6, 6, true, 260, 260, Byte(4, 4), U32(8, 8));
PLAIN(k6140, "ConvertCfg6140", Len32, 6, 6, true, 36, 36, Byte(4, 4));
PLAIN(k3303, "ConvertCfg3303", Len32, 6, 6, true, 72, 72, Byte(4, 4), Byte(5, 5));
PLAIN(k3305, "ConvertCfg3305", Len32, 6, 6, true, 76, 76, Byte(4, 4), Byte(5, 5), U16(6, 6), Bytes(8, 8, 4));
PLAIN(k3307, "ConvertCfg3307", Len32, 6, 6, true, 72, 72, Bytes(4, 4, 5));
// Repeat takes a count, the wire stride and the API stride: four words at 4, 8, 12 and 16,
// followed by the bytes at 20.
PLAIN(k3309, "ConvertCfg3309", Len32, 6, 6, true, 92, 92, Repeat(U32(4, 4), 4, 4, 4), Bytes(20, 20, 7));
PLAIN(k6405, "ConvertCfg6405", Len32, 6, 17, false, 40, 40, U32(4, 4), Byte(8, 8), Byte(9, 9));
// The caller's size is not checked here, yet the wire still gets 36.
PLAIN(k6136, "ConvertCfg6136", Both16Free, 6, 17, true, 36, 36, Byte(4, 4));
PLAIN(k6152, "ConvertCfg6152", Both16, 6, 17, true, 136, 136, U32(4, 4));
PLAIN(k9120, "ConvertCfg9120", Len16, 6, 17, true, 76, 76, Byte(4, 4), Byte(5, 5), U32(8, 8));
PLAIN(k9122, "ConvertCfg9122", Len16, 6, 17, true, 72, 72, U32(4, 4));
PLAIN(k9124, "ConvertCfg9124", Len32, 6, 17, true, 96, 96, Byte(4, 4), Repeat(U32(12, 12), 4, 4, 4));
PLAIN(k9127, "ConvertCfg9127", Len16, 6, 17, true, 68, 68, Bytes(4, 4, 32), Byte(36, 36));
PLAIN(k12333, "ConvertCfg12333", Len16Any, 6, 17, true, 260, 260, Bytes(4, 4, 5));
// The offsets chain: 8 + 320 = 328, 332 + 160 = 492, 496 + 4 = 500. Bytes 504 to 751 have no field
// and stay zero from the clear.
PLAIN(k12334, "ConvertCfg12334", Len16Any, 6, 17, true, 752, 752, Byte(4, 4), Byte(5, 5), U16(6, 6),
      Bytes(8, 8, 320), U16(328, 328), Bytes(332, 332, 160), U32(492, 492), Bytes(496, 496, 4), U32(500, 500));
PLAIN(k20592, "ConvertCfg20592", Len16V0, 6, 17, true, 144, 144, Byte(4, 4), Byte(5, 5), U32(8, 8), U16(12, 12),
      U16(14, 14));
PLAIN(k3263, "ConvertCfg3263", Len16AtLeast, 6, 17, true, 268, 268, Byte(4, 4), U32(8, 8));
// The repeated angle fields stand at 12, 16 and 20, so the next field starts at 24.
PLAIN(k3007, "ConvertCfg3007", Len32, 6, 17, true, 68, 68, U16(4, 4), Byte(6, 6), Byte(7, 7), U32(8, 8),
      Repeat(Milli32Plus360(12, 12), 3, 4, 4), U16(24, 24), Byte(26, 26), Byte(27, 27), U32(28, 28), Byte(32, 32),
      Milli32(36, 36), Milli32(40, 40));

// Several keys may share a row, as 3019 and 3020 do. Rows 2034, 3263 and 20592 are in neither
// table, so MemberPlainCfg does not reach them.
struct Keyed {
    uint32_t key;
    const Plain* rec;
};
// By API command (the pair families) or config id (12333/12334, the camera unit's 3263 and 20592).
constexpr Keyed kByKey[] = {
    {0x26001, &k155649}, {0x26002, &k155649}, {3019, &k3019},   {3020, &k3019},   {6140, &k6140},
    {6141, &k6140},      {3303, &k3303},      {3304, &k3303},   {3305, &k3305},   {3306, &k3305},
    {3307, &k3307},      {3308, &k3307},      {3309, &k3309},   {3310, &k3309},   {6405, &k6405},
    {6136, &k6136},      {6137, &k6136},      {6152, &k6152},   {6153, &k6152},   {9120, &k9120},
    {9121, &k9120},      {9122, &k9122},      {9123, &k9122},   {9124, &k9124},   {9125, &k9124},
    {9127, &k9127},      {3007, &k3007},      {3008, &k3007},
};
// Kept apart from kByKey because these numbers are compared with dwInterCommand, not with
// dwCommand.
constexpr Keyed kByConfigId[] = {{12333, &k12333}, {12334, &k12334}};

} // namespace

int ConvertCfg155649(WireSpan w, ApiSpan a, int d) { return Run(k155649, w, a, d); }
int ConvertCfg2034(WireSpan w, ApiSpan a, int d) { return Run(k2034, w, a, d); }
int ConvertCfg3019(WireSpan w, ApiSpan a, int d) { return Run(k3019, w, a, d); }
int ConvertCfg6140(WireSpan w, ApiSpan a, int d) { return Run(k6140, w, a, d); }
int ConvertCfg3303(WireSpan w, ApiSpan a, int d) { return Run(k3303, w, a, d); }
int ConvertCfg3305(WireSpan w, ApiSpan a, int d) { return Run(k3305, w, a, d); }
int ConvertCfg3307(WireSpan w, ApiSpan a, int d) { return Run(k3307, w, a, d); }
int ConvertCfg3309(WireSpan w, ApiSpan a, int d) { return Run(k3309, w, a, d); }
int ConvertCfg6405(WireSpan w, ApiSpan a, int d) { return Run(k6405, w, a, d); }
int ConvertCfg6136(WireSpan w, ApiSpan a, int d) { return Run(k6136, w, a, d); }
int ConvertCfg6152(WireSpan w, ApiSpan a, int d) { return Run(k6152, w, a, d); }
int ConvertCfg9120(WireSpan w, ApiSpan a, int d) { return Run(k9120, w, a, d); }
int ConvertCfg9122(WireSpan w, ApiSpan a, int d) { return Run(k9122, w, a, d); }
int ConvertCfg9124(WireSpan w, ApiSpan a, int d) { return Run(k9124, w, a, d); }
int ConvertCfg9127(WireSpan w, ApiSpan a, int d) { return Run(k9127, w, a, d); }
int ConvertCfg12333(WireSpan w, ApiSpan a, int d) { return Run(k12333, w, a, d); }
int ConvertCfg12334(WireSpan w, ApiSpan a, int d) { return Run(k12334, w, a, d); }
int ConvertCfg20592(WireSpan w, ApiSpan a, int d) { return Run(k20592, w, a, d); }
int ConvertCfg3263(WireSpan w, ApiSpan a, int d) { return Run(k3263, w, a, d); }
int ConvertCfg3007(WireSpan w, ApiSpan a, int d) { return Run(k3007, w, a, d); }

// Picks the converter from the context and returns its result. A command found in kByKey wins even
// if dwInterCommand is 12333 or 12334.
int MemberPlainCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    // This pair has a converter of its own instead of a row, so it is taken out before the tables
    // are searched.
    if (ctx->dwCommand == 6148 || ctx->dwCommand == 6149) {
        return ConvertCfg6148(wire, api, int(ctx->dwDirection));
    }
    for (const Keyed& k : kByKey) {
        if (k.key == ctx->dwCommand) {
            return Run(*k.rec, wire, api, int(ctx->dwDirection));
        }
    }
    for (const Keyed& k : kByConfigId) {
        if (k.key == ctx->dwInterCommand) {
            return Run(*k.rec, wire, api, int(ctx->dwDirection));
        }
    }
    // No row matched: nothing was converted, and no failure is reported through ConvFail here.
    return -1;
}
