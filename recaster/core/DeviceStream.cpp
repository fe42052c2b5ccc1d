#include "DeviceStream.h"

#include <cstring>

#include "ConvertSession.h"
#include "FarlinkApi.h"

CDeviceStream::CDeviceStream()
{
    std::memset(&m_stMediaInfo, 0, sizeof m_stMediaInfo);
    FLK_Init();  // the SDK counts its users
    m_pSession = new CConvertSession;
}

CDeviceStream::~CDeviceStream()
{
    Cleanup();
    delete m_pSession;
}

void CDeviceStream::Cleanup()
{
    Close();
    if (!m_bCleanedUp)
        FLK_Cleanup();
    m_bCleanedUp = true;
}

bool CDeviceStream::Login(const char* pAddress, const char* pUserName, const char* pPassword, int nPort)
{
    m_bHeaderReceived = false;
    Close();
    FLK_DEVICE_INFO_SHORT info;
    std::memset(&info, 0, sizeof info);
    m_lUserID = FLK_Login(pAddress, static_cast<uint16_t>(nPort), pUserName, pPassword, &info);
    if (m_lUserID < 0)
        m_lUserID = -1;
    return m_lUserID >= 0;
}

void CDeviceStream::Logout()
{
    if (m_lUserID >= 0)
        FLK_Logout(m_lUserID);
    m_lUserID = -1;
}

void CDeviceStream::StopRealPlay()
{
    // No live stream can be running: the SDK's live export is not built.
    m_lRealHandle = -1;
}

void CDeviceStream::Close()
{
    StopRealPlay();
    Logout();
}

bool CDeviceStream::StartRealPlay(int, int)
{
    if (m_lUserID < 0)
        return false;
    StopRealPlay();
    // The SDK does not export its live stream yet.
    return false;
}

bool CDeviceStream::GetDeviceConfig(int, int32_t* pWidth, int32_t* pHeight)
{
    // The SDK does not export its configuration queries yet: no answer.
    if (pWidth)
        *pWidth = 0;
    if (pHeight)
        *pHeight = 0;
    return false;
}

void CDeviceStream::GetSourceMediaInfo(RCL_MEDIA_INFO* pInfo) const
{
    if (pInfo)
        *pInfo = m_stMediaInfo;
}

void CDeviceStream::UpdateFormatNames()
{
    if (m_pSession)
        m_pSession->UpdateFormatNames();
}

int CDeviceStream::GetContainerIndex() const { return m_pSession ? m_pSession->GetContainerIndex() : -1; }
int CDeviceStream::GetVideoIndex() const { return m_pSession ? m_pSession->GetVideoIndex() : -1; }
int CDeviceStream::GetAudioIndex() const { return m_pSession ? m_pSession->GetAudioIndex() : -1; }
QString CDeviceStream::GetContainerName() const { return m_pSession ? m_pSession->GetContainerName() : QString(); }
QString CDeviceStream::GetVideoName() const { return m_pSession ? m_pSession->GetVideoName() : QString(); }
QString CDeviceStream::GetAudioName() const { return m_pSession ? m_pSession->GetAudioName() : QString(); }
