// The process-wide table of synchronised playback groups: four groups of
// sixteen members pacing their frames against one shared stopwatch and one
// reference time per group. One lock guards the whole table.
#pragma once
#include <cstdint>

#include "QdRecords.h"

class IPlayerClock;

enum : int32_t { SYNC_GROUP_COUNT = 4, SYNC_MEMBER_COUNT = 16 };

// Decisions a member takes for its next frame.
enum : int32_t {
    SYC_SHOULD_PLAY = 1,
    SYC_SHOULD_WAIT = 2,
    SYC_UPDATA_SYSTIME = 3,
    SYC_SHOULD_LONG_WAIT = 4,
};

// Day of the year (1-based); 0 for a month above 12 or a day past its month.
int32_t DayOfYear(int32_t year, int32_t month, int32_t day);

// The decision for a frame at `frame` against the group reference `ref`,
// `elapsed` ms after the reference was set. The offset is kept in 64 bits:
// a day difference times 86,400,000 leaves 32 bits after 24 days.
int32_t SyncDecide(const QD_SYSTEM_TIME& ref, uint32_t elapsed, const QD_SYSTEM_TIME& frame, float speedFactor,
                   bool backward);

// A player was constructed / deleted: the first resets the table, the last
// destroys the shared stopwatch.
void SyncTable_PlayerCreated();
void SyncTable_PlayerDeleted();

// Takes the member slot of `value` in `group`, or the first free one: the
// slot index, or -1 when all sixteen are used.
int32_t SyncTable_Join(int32_t group, int32_t value);
// True when `value` holds a used slot of `group`.
bool SyncTable_IsMember(int32_t group, int32_t value);
// Frees a slot; out-of-range groups or slots are left alone.
void SyncTable_Free(int32_t group, int32_t slot);
void SyncTable_SetReset(int32_t group);
void SyncTable_SetStatus(int32_t group, int32_t slot, int32_t status);
int32_t SyncTable_GetStatus(int32_t group, int32_t slot);
// True when every used slot of the group is idle (status 4).
bool SyncTable_AllLongWait(int32_t group);
void SyncTable_UnsetReference(int32_t group);
QD_SYSTEM_TIME SyncTable_GetReference(int32_t group);

// The shared stopwatch: created and started on first need (0 or an error).
uint32_t SyncTable_EnsureStopwatch(IPlayerClock* clock);

// One member round's look at the table for a frame at `frame`: a set reset
// flag (or a failed stopwatch read) makes the frame the reference with
// elapsed 0; decision 3 also makes it the new reference. The decision.
int32_t SyncTable_Decide(int32_t group, const QD_SYSTEM_TIME& frame, float speedFactor, bool backward);
