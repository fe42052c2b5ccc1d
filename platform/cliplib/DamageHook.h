// A test hook that damages what a copy writes, so that the check of the
// written file can be seen to refuse it: CLIPLIB_TEST_DAMAGE set to
// "drop-picture" (one picture is not written) or "truncate" (the file loses
// its second half once written).
#pragma once

enum DamageKind { kDamageNone, kDamageDropPicture, kDamageTruncate };

DamageKind DamageHook();
