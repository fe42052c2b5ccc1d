// The condition bodies of the analysis batches: 60 bytes for 5203 to 5214, 72 for
// 5027/5028 and 5035/5036.
#include "module/config/vca/ConvertVcaParam.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"

namespace {

constexpr uint32_t kBody = 72;
constexpr uint32_t kBody60 = 60;

int Body72(uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    uint32_t first = 0, second = 0;
    std::memcpy(&first, api, 4);
    std::memcpy(&second, api + 4, 4);
    std::memset(wire, 0, kBody);
    wire::PutBe32(wire, first);
    wire::PutBe32(wire + 4, second);
    return 0;
}

} // namespace

int ConvertVcaCfg72(uint8_t* wire72, const uint8_t* api72) { return Body72(wire72, api72); }

// One entry whatever the count.
int ConvertCond5027(uint32_t, uint8_t* wire, const uint8_t* api) { return ConvertVcaCfg72(wire, api); }
// The download session keeps its own form of the same body.
int ConvertCond5035(uint32_t, uint8_t* wire, const uint8_t* api) { return Body72(wire, api); }

int ConvertVcaCfg60(uint8_t* wire60, const uint8_t* api60)
{
    if (wire60 == nullptr || api60 == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    uint32_t size = 0, first = 0, second = 0;
    std::memcpy(&size, api60, 4);
    if (size != kBody60) {
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return -1;
    }
    std::memcpy(&first, api60 + 4, 4);
    std::memcpy(&second, api60 + 8, 4);
    std::memset(wire60, 0, kBody60);
    wire::PutBe32(wire60, kBody60);
    wire::PutBe32(wire60 + 4, first);
    wire::PutBe32(wire60 + 8, second);
    return 0;
}

// A count of 0 stands for one entry; the first wrong entry ends the block.
int ConvertCond5203(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const uint32_t n = count == 0 ? 1 : count;
    for (uint32_t i = 0; i < n; ++i) {
        if (ConvertVcaCfg60(wire + size_t(i) * kBody60, api + size_t(i) * kBody60) != 0) {
            return -1;
        }
    }
    return 0;
}
