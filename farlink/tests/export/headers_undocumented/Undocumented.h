/* Two exported functions under a shared heading; only the first has a doc
 * comment of its own. */
#ifndef UNDOCUMENTED_H
#define UNDOCUMENTED_H

#include <stdint.h>

#define FLK_API

/* The pair: a shared heading is not a function's doc comment. */

/** Starts the thing; TRUE, or FALSE with error 17 for a null pointer. */
FLK_API int32_t FLK_StartThing(void* lpThing);
/* Stops it. */
FLK_API int32_t FLK_StopThing(int32_t lHandle);

#endif
