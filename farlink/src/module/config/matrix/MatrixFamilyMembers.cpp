/*
 * Thin adapters that give the wall converters one common call shape. Each takes the request
 * parameters its converter needs from the context, passes the two spans through untouched and
 * returns the converter's result as it is. No size or pointer is checked at this level, and
 * nothing is written back to the context. A count of -1, the request for every item, also passes
 * through unchanged for the converters that take a count.
 */
#include "module/config/matrix/MatrixFamilyMembers.h"

#include "module/config/matrix/WallCfg.h"

namespace {
int Dir(const CONFIG_PARAM* c) { return int(c->dwDirection); }
} // namespace

int MemberMatrixWall(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return ConvertMatrixWall(c->dwCount, w, a, Dir(c)); }
int MemberMatrixWallEx(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return ConvertMatrixWallEx(c->dwCount, w, a, Dir(c)); }
int MemberWallSceneCfg(CONFIG_PARAM* c, WireSpan w, ApiSpan a)
{
    // The all-items flag goes before the count here. Both are 32-bit unsigned values, so swapping
    // them would still compile: 5 items with the flag at 1 would become 1 item with a flag of 5.
    return ConvertWallSceneCfg(c->dwAllItems, c->dwCount, w, a, Dir(c));
}
int MemberWallSceneCfgEx(CONFIG_PARAM* c, WireSpan w, ApiSpan a)
{
    return ConvertWallSceneCfgEx(c->dwAllItems, c->dwCount, w, a, Dir(c));
}
int MemberWallOutputParam(CONFIG_PARAM* c, WireSpan w, ApiSpan a)
{
    return ConvertWallOutputParam(c->dwCount, w, a, Dir(c));
}
int MemberCompressionCfgBatch(CONFIG_PARAM* c, WireSpan w, ApiSpan a)
{
    return ConvertCompressionCfgBatch(c->dwCount, w, a, Dir(c));
}
int MemberTransStatus(CONFIG_PARAM* c, WireSpan w, ApiSpan a)
{
    // The flag comes last for this converter and for 9111, unlike the scene records.
    return ConvertTransStatus(c->dwCount, w, a, Dir(c), c->dwAllItems);
}
int MemberMatrixCfg9111(CONFIG_PARAM* c, WireSpan w, ApiSpan a)
{
    return ConvertMatrixCfg9111(c->dwCount, w, a, Dir(c), c->dwAllItems);
}
int MemberMatrixCfg9113(CONFIG_PARAM* c, WireSpan w, ApiSpan a)
{
    return ConvertMatrixCfg9113(c->dwAllItems, c->dwCount, w, a, Dir(c));
}
int MemberMatrixCfg9114(CONFIG_PARAM* c, WireSpan w, ApiSpan a)
{
    return ConvertMatrixCfg9114(c->dwAllItems, c->dwCount, w, a, Dir(c));
}
int MemberMatrixCfg9115(CONFIG_PARAM* c, WireSpan w, ApiSpan a)
{
    return ConvertMatrixCfg9115(c->dwAllItems, c->dwCount, w, a, Dir(c));
}
// 9117: one value, no leading word.
int MemberMatrixCfg9117(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return ConvertMatrixCfg9115(0, 1, w, a, Dir(c)); }
int MemberMatrixCfg9104(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return ConvertMatrixCfg9104(w, a, Dir(c)); }
int MemberMatrixCfg9106(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return ConvertMatrixCfg9106(w, a, Dir(c)); }
int MemberMatrixCfg9108(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return ConvertMatrixCfg9108(w, a, Dir(c)); }
// The 3xxx records are fixed, so no count is passed, but their layout depends on the record
// version, taken from byConvFlag.
int MemberMatrixCfg3107(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return ConvertMatrixCfg3107(w, a, Dir(c), c->byConvFlag); }
int MemberMatrixCfg3109(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return ConvertMatrixCfg3109(w, a, Dir(c), c->byConvFlag); }
int MemberMatrixCfg3111(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return ConvertMatrixCfg3111(w, a, Dir(c), c->byConvFlag); }
int MemberMatrixCfg3113(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return ConvertMatrixCfg3113(w, a, Dir(c), c->byConvFlag); }
int MemberMatrixCfg3259(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return ConvertMatrixCfg3259(w, a, Dir(c), c->byConvFlag); }
