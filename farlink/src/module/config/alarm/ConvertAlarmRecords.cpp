/*
 * Turns the byte records of a device's alarm channel into the caller's structs, and the caller's
 * arming struct into its 20-byte device body. Pointers and length are checked first, then fields
 * are read at fixed wire offsets, big-endian except in ConvertAlarmListen2810 and mode 0 of
 * ConvertAlarmInfo. Records with a variable tail take two steps: the count that
 * ConvertDefendDevAlarm stores sizes the list for ConvertDefendDevAlarmItem, and
 * ConvertAlarmInfoV40 reports how many bytes follow its header.
 */
#include "module/config/alarm/ConvertAlarmRecords.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertBaseParam.h"
#include "module/inquest/ConvertTime.h"

namespace {

// Sets the last error and yields -1, so a converter can report and leave in one return statement.
int Fail(uint32_t error)
{
    SetLastErrorNumber(error);
    return -1;
}

// A device record must be there and hold at least `need` bytes.
int CheckWire(const WireSpan& wire, uint64_t need)
{
    if (wire.p == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    // Longer records pass; only the fields up to `need` are guaranteed to be readable.
    if (wire.n < need) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    return 0;
}

// Index of the lowest set bit: 8 gives 3. Zero gives 0 as well, the same answer as for bit 0.
uint32_t FirstSetBit(uint32_t v)
{
    for (uint32_t i = 0; i < 32; ++i) {
        if ((v >> i) & 1u) {
            return i;
        }
    }
    return 0;
}

}  // namespace

int ConvertAlarmArmParam(const ALARM_ARM_PARAM* param, uint8_t* body20, int direction)
{
    // These refusals leave the last error unchanged, unlike the size mismatch below.
    if (direction != 0 || param == nullptr || body20 == nullptr) {
        return -1;
    }
    if (param->dwSize != sizeof(ALARM_ARM_PARAM)) {
        return Fail(FLK_ERR_PARAMETER);
    }
    // Clearing first leaves bytes 6 and 9 to 19 zero, since nothing below writes them.
    std::memset(body20, 0, kAlarmArmBodySize);
    PutBe32(body20, kAlarmArmBodySize);
    body20[4] = param->byOptionA;
    body20[5] = param->byOptionB;
    body20[7] = param->byOptionC;
    body20[8] = param->byOptionD;
    return 0;
}

int ConvertAlarmSetupParam(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != 0) {
        return -1;
    }
    // The wire span is the output here, so its length is the room available for the body.
    if (wire.p == nullptr || api.p == nullptr || wire.n < kAlarmArmBodySize || api.cap < sizeof(ALARM_ARM_PARAM)) {
        return Fail(FLK_ERR_PARAMETER);
    }
    ALARM_ARM_PARAM param;
    // Copying into a local means api.p needs no particular alignment.
    std::memcpy(&param, api.p, sizeof param);
    return ConvertAlarmArmParam(&param, wire.p, 0);
}

int ConvertAlarmInfo(int mode, WireSpan wire, ALARM_INFO* api)
{
    // An unknown mode counts as success, but the caller's record is not written.
    if (mode != 0 && mode != 1) {
        return 0;
    }
    if (api == nullptr || CheckWire(wire, 24) != 0) {
        // CheckWire has already set its own error, so only the null record needs one here.
        return api == nullptr ? Fail(FLK_ERR_PARAMETER) : -1;
    }
    uint32_t w[6];
    for (int i = 0; i < 6; ++i) {
        w[i] = mode == 1 ? GetBe32(wire.p + 4 * i) : GetHost<uint32_t>(wire.p + 4 * i);
    }
    api->dwAlarmType = w[0];
    // Type 9 carries the number itself; for other types the word is a bit mask and its lowest set
    // bit is the number. A word of 4 gives 4 for type 9 and 2 otherwise.
    api->dwInputNumber = w[0] == 9 ? w[1] : FirstSetBit(w[1]);
    for (uint32_t i = 0; i < 4; ++i) {
        api->dwFlagsA[i] = (w[2] >> i) & 1u;
    }
    for (uint32_t i = 0; i < 16; ++i) {
        api->dwFlagsB[i] = (w[3] >> i) & 1u;
        api->dwFlagsC[i] = (w[4] >> i) & 1u;
        api->dwFlagsD[i] = (w[5] >> i) & 1u;
    }
    return 0;
}

int ConvertAlarmKind150(WireSpan wire, ALARM_KIND150* api)
{
    if (api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (CheckWire(wire, sizeof(ALARM_KIND150)) != 0) {
        return -1;
    }
    api->dwSize = sizeof(ALARM_KIND150);
    std::memcpy(api->byBytes4, wire.p + 4, 4);
    api->wValue8 = GetBe16(wire.p + 8);
    api->wValue10 = GetBe16(wire.p + 10);
    std::memcpy(api->dwWords12, wire.p + 12, 16);
    return 0;
}

int ConvertAlarmListen2810(WireSpan wire, ALARM_LISTEN_2810* api)
{
    if (api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (CheckWire(wire, sizeof(ALARM_LISTEN_2810)) != 0) {
        return -1;
    }
    std::memset(api, 0, sizeof *api);
    api->dwAlarmType = GetHost<uint32_t>(wire.p);
    std::memcpy(api->byUnion, wire.p + 4, sizeof api->byUnion);
    if (api->dwAlarmType >= 1 && api->dwAlarmType <= 3) {
        // The flags take the union's first eight bytes; the rest stays where it is.
        const uint8_t bits = wire.p[4];
        // A byte of 5 becomes 1,0,1,0,0,0,0,0. The bits come from the wire, so overwriting
        // byUnion[0] does not disturb the later flags.
        for (uint32_t i = 0; i < 8; ++i) {
            api->byUnion[i] = (bits >> i) & 1u;
        }
    }
    return 0;
}

int ConvertAlarmKind151(WireSpan wire, ALARM_KIND151* api)
{
    if (api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (CheckWire(wire, sizeof(ALARM_KIND151)) != 0) {
        return -1;
    }
    // The device's own size word must match too, so a record of another layout is refused even
    // when enough bytes arrived.
    if (GetBe32(wire.p) != sizeof(ALARM_KIND151)) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    api->dwSize = sizeof(ALARM_KIND151);
    std::memcpy(api->byBytes4, wire.p + 4, 4);
    api->dwValue8 = GetBe32(wire.p + 8);
    api->wValue12 = GetBe16(wire.p + 12);
    api->wValue14 = GetBe16(wire.p + 14);
    api->wValue16 = GetBe16(wire.p + 16);
    return 0;
}

namespace {

// Eight 32-bit words: the type, six values, and the byte length of the list that starts right
// after them.
const uint64_t kDefendHead = 32;
const uint64_t kDefendUnion = 376;

// The seven words and the count that both forms share.
void DefendHead(const uint8_t* w, uint32_t* type, uint32_t* words6, uint32_t* count)
{
    *type = GetBe32(w);
    for (int i = 0; i < 6; ++i) {
        words6[i] = GetBe32(w + 4 + 4 * i);
    }
    *count = GetBe32(w + 28) / 2;
}

}  // namespace

int ConvertDefendDevAlarm(WireSpan wire, DEFEND_DEV_ALARM* api)
{
    if (api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (CheckWire(wire, kDefendHead) != 0) {
        return -1;
    }
    DefendHead(wire.p, &api->dwAlarmType, api->dwWords, &api->dwItemCount);
    return 0;
}

int ConvertDefendDevAlarmItem(WireSpan wire, uint16_t* items, uint32_t count)
{
    // An empty list succeeds before the pointers are looked at, so the caller need not allocate
    // anything for it.
    if (count == 0) {
        return 0;
    }
    if (items == nullptr || wire.p == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    // The count is checked against the bytes received before the loop reads; three values need 38
    // bytes. The 2ull keeps the product in 64 bits.
    if (!SpanHolds(wire.n, kDefendHead, 2ull * count)) {
        return Fail(FLK_ERR_NETWORK_DATA);
    }
    for (uint32_t i = 0; i < count; ++i) {
        items[i] = GetBe16(wire.p + kDefendHead + 2ull * i);
    }
    return 0;
}

int ConvertDefendDevAlarmV40(WireSpan wire, DEFEND_DEV_ALARM_V40* api)
{
    if (api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (CheckWire(wire, kDefendHead) != 0) {
        return -1;
    }
    DefendHead(wire.p, &api->dwAlarmType, api->dwWords, &api->dwItemCount);
    // The union follows the values; a record too short for it reads as zeros.
    uint8_t u[kDefendUnion] = {};
    // The union's place depends on the list length: a length word of 6 gives three values and puts
    // the union at 38.
    uint64_t at = kDefendHead + 2ull * api->dwItemCount;
    if (SpanHolds(wire.n, at, kDefendUnion)) {
        std::memcpy(u, wire.p + at, kDefendUnion);
    }
    uint8_t* a = reinterpret_cast<uint8_t*>(api);  // stated offsets: no pointer before 776
    // The API union starts at offset 28. Its members sit further apart than on the wire because an
    // address grows from 24 bytes to 144: wire 16 to 40 becomes 44 to 188.
    switch (api->dwAlarmType) {
    case 8:
        ConvertTimeEx(u + 0, a + 28, 1);
        ConvertTimeEx(u + 8, a + 36, 1);
        ConvertIpAddr(u + 16, reinterpret_cast<char*>(a + 44), 1, 0);
        PutHost<uint32_t>(a + 188, GetBe32(u + 40));
        PutHost<uint32_t>(a + 192, GetBe32(u + 44));
        std::memcpy(a + 196, u + 48, 32);
        ConvertTimeEx(u + 80, a + 228, 1);
        ConvertTimeEx(u + 88, a + 236, 1);
        PutHost<uint32_t>(a + 244, GetBe32(u + 96));
        return 0;
    case 9:
        ConvertIpAddr(u + 0, reinterpret_cast<char*>(a + 28), 1, 0);
        PutHost<uint32_t>(a + 172, GetBe32(u + 24));
        PutHost<uint32_t>(a + 176, GetBe32(u + 28));
        std::memcpy(a + 180, u + 32, 32);
        a[212] = u[64];
        return 0;
    case 10:
        a[28] = u[0];
        return 0;
    case 12:
        a[28] = u[0];
        std::memcpy(a + 32, u + 4, 32);
        PutHost<uint32_t>(a + 64, GetBe32(u + 36));
        return 0;
    default:
        // The head fields are already stored when an unknown type fails here.
        return Fail(FLK_ERR_PARAMETER);
    }
}

int ConvertAlarmInfoV40(WireSpan wire, ALARM_INFO_V40* api, uint64_t* extraLength)
{
    if (api == nullptr || extraLength == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (CheckWire(wire, kAlarmInfoV40WireSize) != 0) {
        return -1;
    }
    *extraLength = 0;
    api->dwAlarmType = GetBe32(wire.p);
    ConvertTimeEx(wire.p + 4, api->byTime, 1);
    // The type decides which counts exist. For type 0 the lists are sized by the second and third
    // counts, so 2 and 3 give 20 bytes; dwCount12 is stored but adds nothing. Types outside both
    // cases keep a length of 0.
    switch (api->dwAlarmType) {
    case 0:
        api->dwCount12 = GetBe32(wire.p + 12);
        api->dwCount16 = GetBe32(wire.p + 16);
        api->dwCount20 = GetBe32(wire.p + 20);
        *extraLength = 4ull * api->dwCount16 + 4ull * api->dwCount20;
        break;
    case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 10: case 13:
        api->dwCount12 = GetBe32(wire.p + 12);
        *extraLength = 4ull * api->dwCount12;
        break;
    default:
        break;
    }
    return 0;
}

int ConvertSnapPlateResult(WireSpan wire, SNAP_PLATE_RESULT* api, uint64_t recordLength, int check)
{
    if (api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (CheckWire(wire, kSnapPlateWireSize) != 0) {
        return -1;
    }
    const uint8_t* w = wire.p;
    if (GetBe32(w) != kSnapPlateWireSize) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    // The caller's struct size replaces the wire's 220, as the two layouts differ.
    api->dwSize = sizeof(SNAP_PLATE_RESULT);
    api->byResultKind = w[4];
    api->byValue5 = w[5];
    api->wValue6 = GetBe16(w + 6);
    api->dwValue8 = GetBe32(w + 8);
    std::memcpy(api->byBytes12, w + 12, 32);
    api->dwPicLenA = GetBe32(w + 44);
    api->dwPicLenB = GetBe32(w + 48);
    api->dwPicLenC = GetBe32(w + 52);
    std::memcpy(api->byBytes56, w + 56, 4);
    api->dwPicLenD = GetBe32(w + 60);
    api->dwPicLenE = GetBe32(w + 64);
    api->dwPicLenF = GetBe32(w + 68);
    std::memcpy(api->byBytes92, w + 92, 5);
    // The rectangle takes 8 bytes on the wire. For the fields after it, the number in the name
    // runs 8 above the wire offset: dwValue180 is read at 172.
    uint8_t rect[8];
    std::memcpy(rect, w + 132, 8);
    ConvertRectF(rect, api->fRect, 1);
    std::memcpy(api->byBytes148, w + 140, 16);
    std::memcpy(api->byBytes164, w + 156, 16);
    api->dwValue180 = GetBe32(w + 172);
    std::memcpy(api->byBytes184, w + 176, 3);
    api->wValue188 = GetBe16(w + 180);
    api->wValue190 = GetBe16(w + 182);
    api->byValue192 = w[184];
    std::memcpy(api->byBytes196, w + 188, 16);
    // Kind 2 stops here: its lengths are not checked and its picture pointers are not written.
    if (api->byResultKind == 2) {
        return 0;
    }
    // Widened to 64 bits so that the sum of six device lengths cannot wrap.
    const uint64_t a = api->dwPicLenA, b = api->dwPicLenB, c = api->dwPicLenC;
    const uint64_t d = api->dwPicLenD, e = api->dwPicLenE, f = api->dwPicLenF;
    // Testing recordLength against 220 first keeps the subtraction from wrapping. Lengths of 100
    // and 50 alone require exactly 370. On failure the fixed fields have already been filled.
    if (check != 0 && c != kSnapIncomplete &&
        (recordLength < kSnapPlateWireSize || recordLength - kSnapPlateWireSize != a + b + c + d + e + f)) {
        return Fail(FLK_ERR_NETWORK_DATA);
    }
    // Pointers name the pictures inside the bytes given, never past them.
    uint64_t at = kSnapPlateWireSize;
    auto place = [&](uint64_t len) -> uint8_t* {
        uint8_t* p = nullptr;
        if (len != 0 && SpanHolds(wire.n, at, len)) {
            p = wire.p + at;
        }
        // The position advances even when a picture is empty or does not fit, so later ones keep
        // their true offsets. With a = 100, b = 0 and d = 50, A is at 220, B is null and D is at
        // 320.
        at += len;
        return p;
    };
    // Without a combined picture the separate ones follow in this order, and the calls must keep
    // it because place moves a shared position. Otherwise, when A is empty, the combined picture
    // is handed out through pPicA, or null if its length is the incomplete marker.
    if (c == 0) {
        api->pPicA = place(a);
        api->pPicB = place(b);
        api->pPicD = place(d);
        api->pPicE = place(e);
        api->pPicF = place(f);
    } else if (a == 0) {
        api->pPicA = c == kSnapIncomplete ? nullptr : place(c);
    }
    return 0;
}
