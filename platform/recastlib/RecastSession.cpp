#include "RecastSession.h"

#include <system_error>

#include "Conversion.h"
#include "FileProbe.h"
#include "Trace.h"

namespace rcl {

RecastSession::RecastSession() = default;

RecastSession::~RecastSession()
{
    std::lock_guard<std::mutex> lock(m_mx);
    StopLocked();
}

void RecastSession::SetSource(const RCL_MEDIA_INFO& info)
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_source = info;
    m_bHasSource = true;
}

int32_t RecastSession::GetSource(RCL_MEDIA_INFO* info)
{
    if (!info)
        return RCL_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_mx);
    if (!m_bHasSource)
        return RCL_ERR_STATE;
    *info = m_source;
    return 0;
}

int32_t RecastSession::SetTarget(const RCL_MEDIA_INFO& info)
{
    ConversionTarget t;
    const int32_t r = ReadTarget(info, &t);
    if (r)
        return r;
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_pConversion && m_pConversion->GetState() == Conversion::RUNNING)
        return RCL_ERR_STATE;
    m_target = t;
    m_bHasTarget = true;
    return 0;
}

int32_t RecastSession::Start(const char* src, const char* dst)
{
    if (!src)
        return RCL_ERR_NOT_BUILT; // pushed live data
    if (!dst || !*dst)
        return RCL_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_mx);
    if (!m_bHasTarget)
        return RCL_ERR_STATE;
    if (m_pConversion && m_pConversion->GetState() == Conversion::RUNNING)
        return RCL_ERR_STATE;
    StopLocked();
    auto c = std::make_unique<Conversion>();
    const int32_t r = c->Prepare(src, dst, m_target);
    if (r)
        return r;
    Conversion* raw = c.get();
    try {
        m_worker = std::thread([raw] { raw->Run(); });
    } catch (const std::system_error&) {
        return RCL_ERR_MEMORY; // the conversion's destructor removes its temporary file
    }
    m_pConversion = std::move(c);
    return 0;
}

int32_t RecastSession::GetProgress(float* value)
{
    if (!value)
        return RCL_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_mx);
    if (!m_pConversion)
        return RCL_ERR_STATE;
    switch (m_pConversion->GetState()) {
    case Conversion::FAILED:
        return RCL_ERR_FAILED;
    case Conversion::CANCELLED:
        return RCL_ERR_STATE;
    default:
        *value = m_pConversion->Progress();
        return 0;
    }
}

int32_t RecastSession::Pause(bool pause)
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (!m_pConversion || m_pConversion->GetState() != Conversion::RUNNING)
        return RCL_ERR_STATE;
    m_pConversion->SetPaused(pause);
    return 0;
}

int32_t RecastSession::Stop()
{
    std::lock_guard<std::mutex> lock(m_mx);
    StopLocked();
    return 0;
}

void RecastSession::StopLocked()
{
    if (m_pConversion)
        m_pConversion->Cancel(); // after completion this changes nothing
    if (m_worker.joinable())
        m_worker.join();
    m_pConversion.reset();
}

} // namespace rcl
