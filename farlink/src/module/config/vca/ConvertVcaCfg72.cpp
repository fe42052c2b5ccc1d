// The 72-byte condition bodies of 5027/5028 and 5035/5036.
#include "module/config/vca/ConvertVcaParam.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"

namespace {

constexpr uint32_t kBody = 72;

int Body72(uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        SetLastErrorNumber(17);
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
