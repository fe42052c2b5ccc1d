/*
 * Default publisher behaviour: ResetKeyFrame leaves the flag alone while a transform handles
 * rewinds, and SetPaused does nothing.
 */
#include "Protocol.h"

#include "TaskInfo.h"

CProtocol::CProtocol() : QObject(nullptr)
{
    RegisterTaskInfoType();
}

void CProtocol::ResetKeyFrame()
{
    if (!m_keyResetInStream.load())
        m_keyFrameSeen.store(false);
}

void CProtocol::SetPaused(bool) {}

void CProtocol::ResetTimeStamp()
{
    m_refTimeStamp.store(0);
    m_timeResets.fetch_add(1);
}
