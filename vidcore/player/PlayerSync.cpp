// A player's side of the synchronised playback groups: joining, leaving and
// the member's render loop.
#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "player/EngineHelpers.h"
#include "player/Player.h"
#include "player/SyncGroup.h"

namespace {
// Indexed directly by the decision in SyncRound, so the entries must stay in the order of the
// values 1 to 4; entry 0 only fills the gap.
const char* const kDecisionText[] = {
    nullptr,
    "SYC_SHOULD_PLAY [%d]\n",
    "SYC_SHOULD_WAIT [%d]\n",
    "SYC_UPDATA_SYSTIME [%d]\n",
    "SYC_SHOULD_LONG_WAIT [%d]\n",
};
} // namespace

uint32_t CPlayer::SetSyncGroup(uint32_t group)
{
    if (group == 0xFFFFFFFFu)
        return LeaveSyncGroup();
    // Joining is refused once playback has begun, because RenderThreadLoop chooses between the
    // group loop and the plain loop only once, when the thread starts.
    if (m_nState != STATE_OPENED)
        return QD_ERR_STATE;
    if (group > 3)
        return QD_ERR_PARAM;
    m_nSyncGroup = (int32_t)group;
    m_nSyncMember = SyncTable_Join((int32_t)group, m_nValue);
    return m_nSyncMember < 0 ? QD_ERR_NOT_SUPPORTED : QD_OK;
}

uint32_t CPlayer::LeaveSyncGroup()
{
    if (!SyncTable_IsMember(m_nSyncGroup, m_nValue))
        return QD_ERR_PARAM;
    int32_t s = m_nState;
    if (s == STATE_CLOSED || s == STATE_STOPPED)
        return QD_OK;
    bool running = s == STATE_PLAYING || s == STATE_BACKWARD;
    if (running) {
        m_nPrevState = s;
        m_nRenderEnabled = 0;
    }
    m_nResync = 1;
    // The clock must stop before the seat is given up, since SyncRound uses the group and member
    // numbers. StartRenderTimer below then finds group -1, so a new render thread takes the plain
    // loop.
    StopRenderClock();
    SyncTable_Free(m_nSyncGroup, m_nSyncMember);
    m_nSyncGroup = -1;
    m_nSyncMember = -1;
    m_nShowFirstFrame = 1;
    uint32_t r = StartRenderTimer();
    if (running)
        m_nRenderEnabled = 1;
    return r;
}

void CPlayer::MarkSyncReset()
{
    if (m_nSyncGroup >= 0)
        SyncTable_SetReset(m_nSyncGroup);
}

void CPlayer::FreeSyncSlot()
{
    SyncTable_Free(m_nSyncGroup, m_nSyncMember);
    m_nSyncGroup = -1;
    m_nSyncMember = -1;
}

bool CPlayer::InSyncGroup() const
{
    // A player in realtime mode renders on its own clock even if it holds a seat.
    return m_nSyncGroup >= 0 && m_nSyncGroup < SYNC_GROUP_COUNT && m_nOpenMode != OPEN_REALTIME;
}

uint32_t CPlayer::BeginSyncLoop()
{
    if (!m_pRenderer)
        return QD_ERR_NO_OBJECT;
    return SyncTable_EnsureStopwatch(m_pClock);
}

void CPlayer::SyncRound()
{
    int32_t group = m_nSyncGroup;
    if (!m_nRenderEnabled || m_nPlayEndReported) {
        RedrawIfChanged();
        Sleep(IDLE_ROUND_MS);
        // After play end the member still records a status each idle round, as a long wait.
        if (m_nPlayEndReported)
            SyncTable_SetStatus(group, m_nSyncMember, SYC_SHOULD_LONG_WAIT);
        return;
    }
    QD_SYSTEM_TIME abs{};
    if (m_pRenderer->GetNextFrameAbsTime(&abs, 0) != QD_OK) {
        Sleep(1);
        return;
    }
    int32_t d = SyncTable_Decide(group, abs, m_fSpeedFactor, m_nState == STATE_BACKWARD);
    SyncTable_SetStatus(group, m_nSyncMember, d);
    if (d >= 1 && d <= 4)
        DebugTrace(kDecisionText[d], m_nValue);
    switch (d) {
    case SYC_SHOULD_PLAY:
    case SYC_UPDATA_SYSTIME:
        break;
    case SYC_SHOULD_LONG_WAIT:
        // Once the whole group is in long wait, this member resets it and asks for its next
        // picture to be shown at once by the wait branch below.
        if (SyncTable_AllLongWait(group)) {
            SyncTable_SetReset(group);
            m_nShowFirstFrame = 1;
        }
        // fall through
    case SYC_SHOULD_WAIT:
        // The first waiting round presents one picture, so the window is not left without one;
        // later rounds only redraw it.
        if (m_nShowFirstFrame) {
            RenderFrame(0);
            m_nShowFirstFrame = 0;
        } else {
            RedrawIfChanged();
        }
        Sleep(d == SYC_SHOULD_LONG_WAIT ? 100 : 1);
        return;
    default:
        Sleep(1);
        return;
    }
    // At normal speed the queued sound is handed over before the picture, until the queue is empty
    // or rendering stops. At other speeds one sound frame is dropped per round instead.
    if (SoundOn() && m_nSpeedCode == 1) {
        while (!RenderStopped()) {
            int32_t queued = 0, free = 0;
            m_pRenderer->GetQueueCounts(&queued, &free, 1);
            if (queued <= 0)
                break;
            if (RenderFrame(1) == QD_ERR_SOUND)
                Sleep(1);
        }
    } else {
        m_pRenderer->DropFrame(1);
    }
    RenderFrame(0);
    Sleep(1);
}

void CPlayer::EndSyncLoop() { SyncTable_UnsetReference(m_nSyncGroup); }
