// The integer inverse transform of the ISO/IEC 13818-5 reference decoder,
// rows first, then columns.
#include "codecs/common/IntegerIdct.h"
#include "codecs/mpeg2/Mpeg2Dsp.h"

void Mpeg2IdctReference(int16_t* block)
{
    IntegerIdct8x8(block);
}
