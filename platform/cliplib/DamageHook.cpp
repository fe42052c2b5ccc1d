/*
 * Turns the environment variable into a damage kind, read afresh at each call; unknown text counts
 * as none.
 */
#include "DamageHook.h"

#include <cstdlib>
#include <cstring>

DamageKind DamageHook()
{
    const char* v = std::getenv("CLIPLIB_TEST_DAMAGE");
    if (!v)
        return kDamageNone;
    if (!std::strcmp(v, "drop-picture"))
        return kDamageDropPicture;
    if (!std::strcmp(v, "truncate"))
        return kDamageTruncate;
    return kDamageNone;
}
