// The process-wide pools, made at library load. The fixed-block pools of the
// link and session kinds come with the modules that own those objects.
#include "base/mempool/BoostMemPool.h"

namespace {

const uint32_t kPacketUnitSize = 0x200000;
const uint32_t kPacketGrowth = 32;

BoostMemPool g_packetPool(kPacketUnitSize, kPacketGrowth);

}  // namespace

BoostMemPool& GetBoostMemPool()
{
    return g_packetPool;
}
