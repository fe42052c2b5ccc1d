/*
 * Writes one channel number in the width the device takes; the one-byte form leaves the last three
 * bytes of out4 unwritten.
 */
#include "module/config/ConvertDecChanNo.h"

#include "base/protocol/WireBytes.h"
#include "base/usercontrol/UserCtrl.h"

int ConvertDecChanNo(int32_t user, uint32_t channel, uint8_t* out4)
{
    if (out4 == nullptr) {
        return -1;
    }
    if ((GetUserCtrl()->GetCapabilityBByIndex(user) & 0x40) != 0) {
        wire::PutBe32(out4, channel);
    } else {
        out4[0] = static_cast<uint8_t>(channel);
    }
    return 0;
}
