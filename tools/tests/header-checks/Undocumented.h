/* A header whose second function has only a group heading above it, parted
 * from it by a blank line: the doc check must refuse it. */
#ifndef UNDOCUMENTED_H
#define UNDOCUMENTED_H

#define FIX_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Returns 1.
FIX_API int Fix_Documented(void);

/* ---- A group heading ---- */

FIX_API int Fix_Undocumented(int nValue);

#ifdef __cplusplus
}
#endif

#endif
