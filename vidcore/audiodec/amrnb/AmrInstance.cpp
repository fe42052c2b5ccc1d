#include "AmrInstance.h"
#include <cstring>

namespace amrnb {

void ResetDecoderState(Instance* st)
{
    st->prevMode = 0;
    ResetSpeechDecoder(&st->dec);
}

void ResetInstance(Instance* st)
{
    std::memset(st, 0, sizeof(*st));
    ResetDecoderState(st);
    st->homingPrev = 1;
    st->homingCur = 0;
}

}  // namespace amrnb
