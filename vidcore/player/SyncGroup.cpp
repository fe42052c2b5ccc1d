#include "player/SyncGroup.h"

#include <mutex>
#include <new>

#include "graph/ErrorCodes.h"
#include "player/EngineHelpers.h"
#include "player/PlayerClock.h"

namespace {
struct SyncSlot {
    int32_t used;
    int32_t status;
    int32_t value;
};

struct SyncGroupRecord {
    QD_SYSTEM_TIME reference;
    int32_t reset;
    SyncSlot slots[SYNC_MEMBER_COUNT];
};

std::mutex g_mxSync;
SyncGroupRecord g_groups[SYNC_GROUP_COUNT];
CPlayerStopwatch* g_pWatch = nullptr;
int g_nPlayers = 0;

const QD_SYSTEM_TIME kUnset = {2100, 1, 0, 1, 0, 0, 0, 0};

bool InRange(int32_t group, int32_t slot)
{
    return group >= 0 && group < SYNC_GROUP_COUNT && slot >= 0 && slot < SYNC_MEMBER_COUNT;
}

bool IsLeap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int64_t MsOfDay(const QD_SYSTEM_TIME& t)
{
    return (int64_t)t.wHour * 3600000 + (int64_t)t.wMinute * 60000 + (int64_t)t.wSecond * 1000 + t.wMilliseconds;
}

void InitTable()
{
    for (auto& g : g_groups) {
        g.reference = kUnset;
        g.reset = 1;
        for (auto& s : g.slots)
            s = {0, SYC_SHOULD_LONG_WAIT, -1};
    }
}
} // namespace

int32_t DayOfYear(int32_t year, int32_t month, int32_t day)
{
    static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    int32_t len = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
    if (day > len)
        return 0;
    int32_t n = day;
    for (int32_t m = 1; m < month; ++m)
        n += kDays[m - 1] + (m == 2 && IsLeap(year) ? 1 : 0);
    return n;
}

int32_t SyncDecide(const QD_SYSTEM_TIME& ref, uint32_t elapsed, const QD_SYSTEM_TIME& frame, float speedFactor,
                   bool backward)
{
    if (frame.wYear < ref.wYear)
        return SYC_UPDATA_SYSTIME;
    int64_t refDay = DayOfYear(ref.wYear, ref.wMonth, ref.wDay);
    int64_t day = DayOfYear(frame.wYear, frame.wMonth, frame.wDay);
    int64_t tod = MsOfDay(frame) - MsOfDay(ref);
    int64_t offset;
    if (frame.wYear == ref.wYear) {
        if (day < refDay)
            return SYC_UPDATA_SYSTIME;
        if (day == refDay) {
            if (tod < 0)
                return SYC_UPDATA_SYSTIME;
            offset = tod;
        } else {
            offset = (day - refDay) * 86400000 + tod;
        }
    } else {
        int64_t days = day - refDay;
        for (int32_t y = ref.wYear; y < frame.wYear; ++y)
            days += IsLeap(y) ? 366 : 365;
        offset = days * 86400000 + tod;
    }
    offset = (int64_t)((double)offset / (double)speedFactor);
    if (backward)
        offset = -offset;
    int64_t e = elapsed;
    if (e >= offset - 15 && e <= offset + 15)
        return SYC_SHOULD_PLAY;
    if (e >= offset)
        return SYC_UPDATA_SYSTIME;
    return offset - e > 30000 ? SYC_SHOULD_LONG_WAIT : SYC_SHOULD_WAIT;
}

void SyncTable_PlayerCreated()
{
    std::lock_guard<std::mutex> lock(g_mxSync);
    if (g_nPlayers++ == 0) {
        delete g_pWatch;
        g_pWatch = nullptr;
        InitTable();
    }
}

void SyncTable_PlayerDeleted()
{
    std::lock_guard<std::mutex> lock(g_mxSync);
    if (g_nPlayers > 0 && --g_nPlayers == 0) {
        delete g_pWatch;
        g_pWatch = nullptr;
    }
}

int32_t SyncTable_Join(int32_t group, int32_t value)
{
    if (group < 0 || group >= SYNC_GROUP_COUNT)
        return -1;
    std::lock_guard<std::mutex> lock(g_mxSync);
    SyncSlot* slots = g_groups[group].slots;
    for (int32_t i = 0; i < SYNC_MEMBER_COUNT; ++i)
        if (slots[i].used && slots[i].value == value)
            return i;
    for (int32_t i = 0; i < SYNC_MEMBER_COUNT; ++i)
        if (!slots[i].used) {
            slots[i] = {1, SYC_SHOULD_PLAY, value};
            return i;
        }
    return -1;
}

bool SyncTable_IsMember(int32_t group, int32_t value)
{
    if (group < 0 || group >= SYNC_GROUP_COUNT)
        return false;
    std::lock_guard<std::mutex> lock(g_mxSync);
    for (const auto& s : g_groups[group].slots)
        if (s.used && s.value == value)
            return true;
    return false;
}

void SyncTable_Free(int32_t group, int32_t slot)
{
    if (!InRange(group, slot))
        return;
    std::lock_guard<std::mutex> lock(g_mxSync);
    g_groups[group].slots[slot] = {0, SYC_SHOULD_LONG_WAIT, -1};
}

void SyncTable_SetReset(int32_t group)
{
    if (group < 0 || group >= SYNC_GROUP_COUNT)
        return;
    std::lock_guard<std::mutex> lock(g_mxSync);
    g_groups[group].reset = 1;
}

void SyncTable_SetStatus(int32_t group, int32_t slot, int32_t status)
{
    if (!InRange(group, slot))
        return;
    std::lock_guard<std::mutex> lock(g_mxSync);
    g_groups[group].slots[slot].status = status;
}

int32_t SyncTable_GetStatus(int32_t group, int32_t slot)
{
    if (!InRange(group, slot))
        return -1;
    std::lock_guard<std::mutex> lock(g_mxSync);
    return g_groups[group].slots[slot].status;
}

bool SyncTable_AllLongWait(int32_t group)
{
    if (group < 0 || group >= SYNC_GROUP_COUNT)
        return false;
    std::lock_guard<std::mutex> lock(g_mxSync);
    for (const auto& s : g_groups[group].slots)
        if (s.used && s.status != SYC_SHOULD_LONG_WAIT)
            return false;
    return true;
}

void SyncTable_UnsetReference(int32_t group)
{
    if (group < 0 || group >= SYNC_GROUP_COUNT)
        return;
    std::lock_guard<std::mutex> lock(g_mxSync);
    g_groups[group].reference.wYear = 2100;
}

QD_SYSTEM_TIME SyncTable_GetReference(int32_t group)
{
    if (group < 0 || group >= SYNC_GROUP_COUNT)
        return kUnset;
    std::lock_guard<std::mutex> lock(g_mxSync);
    return g_groups[group].reference;
}

uint32_t SyncTable_EnsureStopwatch(IPlayerClock* clock)
{
    std::lock_guard<std::mutex> lock(g_mxSync);
    if (g_pWatch)
        return 0;
    g_pWatch = new (std::nothrow) CPlayerStopwatch(clock);
    if (!g_pWatch)
        return QD_ERR_NO_MEMORY;
    g_pWatch->Start();
    return 0;
}

int32_t SyncTable_Decide(int32_t group, const QD_SYSTEM_TIME& frame, float speedFactor, bool backward)
{
    if (group < 0 || group >= SYNC_GROUP_COUNT)
        return 0;
    std::lock_guard<std::mutex> lock(g_mxSync);
    SyncGroupRecord& g = g_groups[group];
    uint32_t elapsed = 0;
    if (g.reset || !g_pWatch) {
        g.reference = frame;
        if (g_pWatch)
            g_pWatch->Restart();
        g.reset = 0;
    } else {
        elapsed = g_pWatch->ElapsedMs();
    }
    int32_t d = SyncDecide(g.reference, elapsed, frame, speedFactor, backward);
    if (d == SYC_UPDATA_SYSTIME) {
        g.reference = frame;
        g.reset = 0;
        if (g_pWatch)
            g_pWatch->Restart();
    }
    return d;
}
