/*
 * Chooses the output class for a target number and hands it the emitter that its records go to.
 * The program stream target and the three record kinds share one class, the two TS kinds differ
 * only in a constructor argument, and the raw header bytes go to the RTP target alone.
 */
#include "RemuxlibApi.h"
#include "targets/Fmp4Target.h"
#include "targets/ITarget.h"
#include "targets/PsTarget.h"
#include "targets/RtpTarget.h"
#include "targets/TsTarget.h"

namespace rmx {

std::unique_ptr<ITarget> MakeTarget(uint32_t target, const uint8_t* header, const StreamHeader& desc,
                                    IEmitter* emitter)
{
    switch (target) {
    case RMXL_TARGET_PS:
    case RMXL_RECORD_STREAM:
    case RMXL_RECORD_MAIN:
    case RMXL_RECORD_PLAIN: return std::unique_ptr<ITarget>(new PsTarget(desc, emitter));
    case RMXL_TARGET_RTP: return std::unique_ptr<ITarget>(new RtpTarget(header, desc, emitter));
    case RMXL_TARGET_TS: return std::unique_ptr<ITarget>(new TsTarget(desc, emitter));
    case RMXL_TARGET_TS_STREAM: return std::unique_ptr<ITarget>(new TsTarget(desc, emitter, true));
    case RMXL_TARGET_FMP4: return std::unique_ptr<ITarget>(new Fmp4Target(desc, emitter));
    default: return nullptr;
    }
}

} // namespace rmx
