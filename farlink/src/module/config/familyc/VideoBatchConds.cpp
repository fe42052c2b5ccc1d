/*
 * Converts arrays of condition items with one shared loop. Each public function gives Items its
 * item size, whether the item starts with a size word, the error for a wrong one, and a small
 * writer that fills one wire item. The writers swap words to big-endian and put either a 32-bit
 * size or a 16-bit length in front, so a writer must match the head its item uses on the wire.
 */
#include "module/config/familyc/VideoBatchConds.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/protocol/WireBytes.h"
#include "module/config/ConvertStreamInfo.h"

namespace {

typedef void (*ItemFn)(uint8_t* w, const uint8_t* a);

// The size serves as the stride on both sides and as the value the size word must have. The error
// argument covers only a wrong size word: a null buffer always sets the parameter error, and with
// sized false the argument is unused.
int Items(const char* name, uint32_t count, uint8_t* wire, const uint8_t* api, uint32_t size, bool sized,
          uint32_t error, ItemFn fn)
{
    if (wire == nullptr || api == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s buffer is NULL", name);
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* a = api + size_t(i) * size;
        uint8_t* w = wire + size_t(i) * size;
        if (sized && wire::GetLe32(a) != size) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s size[%d] is wrong", name, int(wire::GetLe32(a)));
            SetLastErrorNumber(error);
            return -1;
        }
        fn(w, a);
    }
    return 0;
}

void Word(uint8_t* w, const uint8_t* a) { wire::PutBe32(w, wire::GetLe32(a)); }

// Clears the item, then writes a 16-bit length: 72 gives 00 48 00 00, where the writers with a
// 32-bit size would give 00 00 00 48. Call it before the fields are written, or it wipes them.
void Head(uint8_t* w, uint32_t size)
{
    std::memset(w, 0, size);
    wire::PutBe16(w, uint16_t(size));
}

void Overlap(uint8_t* w, const uint8_t* a)
{
    wire::PutBe32(w, kItsOverlapCondSize);
    Word(w + 4, a + 4);
    Word(w + 8, a + 8);
    w[12] = a[12];
}

void Cloud(uint8_t* w, const uint8_t* a)
{
    Head(w, kItsCloudStorageCondSize);
    Word(w + 4, a + 4);
}

void Video(uint8_t* w, const uint8_t* a)
{
    wire::PutBe32(w, kDefaultVideoCondSize);
    Word(w + 4, a + 4);
    Word(w + 8, a + 8);
}

void PtzList(uint8_t* w, const uint8_t* a)
{
    wire::PutBe32(w, kPtzListCondSize);
    Word(w + 4, a + 4);
    Word(w + 8, a + 8);
}

// The first word is data, not a size, which is why its caller turns the size check off. The fields
// fill the item: 4 + 4 + 256 = 264.
void Cond5081(uint8_t* w, const uint8_t* a)
{
    Word(w, a);
    Word(w + 4, a + 4);
    std::memcpy(w + 8, a + 8, 256);
}

void Cond5057(uint8_t* w, const uint8_t* a)
{
    Head(w, kCond5057Size);
    Word(w + 4, a + 4);
    w[8] = a[8];
}

void VcaCtrlInfo(uint8_t* w, const uint8_t* a)
{
    wire::PutBe32(w, kVcaCtrlInfoCondSize);
    FLK_STREAM_INFO id;
    // Copied to a local because the identifier at offset 4 of the caller's bytes need not be
    // aligned for the struct.
    std::memcpy(&id, a + 4, sizeof id);
    ConvertStreamInfo(w + 4, &id, 0);
}

} // namespace

// A count of 0 still reads and writes one item of 140 bytes, so both buffers must hold at least
// that.
int ConvertVCACtrlInfoCond(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    return Items("ConvertVCACtrlInfoCond", count == 0 ? 1 : count, wire, api, kVcaCtrlInfoCondSize, true, 6,
                 VcaCtrlInfo);
}

int ConvertItsOverlapCond(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    return Items("ConvertItsOverlapCond", count == 0 ? 1 : count, wire, api, kItsOverlapCondSize, true, 6, Overlap);
}

int ConvertDefaultVideoCond(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    return Items("ConvertDefaultVideoCond", count == 0 ? 1 : count, wire, api, kDefaultVideoCondSize, true, 6, Video);
}

int ConvertItsCloudStorageCond(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    return Items("ConvertItsCloudStorageCond", count, wire, api, kItsCloudStorageCondSize, true, 6, Cloud);
}

int ConvertCond5081(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    return Items("ConvertCond5081", count, wire, api, kCond5081Size, false, 0, Cond5081);
}

int ConvertCond5057(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    return Items("ConvertCond5057", count, wire, api, kCond5057Size, true, 17, Cond5057);
}

// The count is left unnamed because it is ignored: exactly one 20-byte item is converted. The
// cruise list below shares the same writer.
int ConvertPrestcfgHostToNet(uint32_t, uint8_t* wire, const uint8_t* api)
{
    return Items("ConvertPrestcfgHostToNet", 1, wire, api, kPtzListCondSize, true, 6, PtzList);
}

int ConvertPtzCruiseCfgHostToNet(uint32_t, uint8_t* wire, const uint8_t* api)
{
    return Items("ConvertPtzCruiseCfgHostToNet", 1, wire, api, kPtzListCondSize, true, 6, PtzList);
}
