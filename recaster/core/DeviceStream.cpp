/*
 * Logs in to a device, opens one live channel and feeds its stream to a conversion session from
 * the SDK's callback. The first header packet gives the session a handle and the source
 * description, then raises the flag that StartConvert polls. Only after that are the target and
 * file switch set and the conversion started; media packets pass through while the converting flag
 * is up. m_inputLock keeps packets apart from the stop and release of the handle, so it must be
 * free whenever the live stream is being closed.
 */
#include "DeviceStream.h"

#include <QDateTime>
#include <QDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ConvertHelpers.h"
#include "ConvertSession.h"
#include "DeviceStreamFormats.h"
#include "TargetMedia.h"
#include "FarlinkApi.h"

namespace {

// Packets of this type carry the stream header; the first one accepted sets up the session.
constexpr uint32_t kStreamHeaderType = 1;
constexpr int kHeaderWaits = 8;
constexpr uint32_t kCompressionCommand = 1040;
constexpr uint32_t kCompressionSize = 116;
constexpr uint32_t kPictureCommand = 1002;
constexpr uint32_t kPictureSize = 7752;

// A steady clock, so that setting the system time neither stretches nor shortens the measured
// silence.
int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CDeviceStream::CDeviceStream()
{
    // Until a header is accepted, GetSourceMediaInfo hands out this zeroed record.
    std::memset(&m_stMediaInfo, 0, sizeof m_stMediaInfo);
    FLK_Init();  // the SDK counts its users
    m_pSession = new CConvertSession;
}

CDeviceStream::~CDeviceStream()
{
    {
        // Once the lock is gained no packet is inside the session, and later ones find the flag
        // down and are dropped. The lock is released again before Cleanup, which waits for
        // callbacks that may need it.
        std::lock_guard<std::mutex> hold(m_inputLock);
        m_bConverting = false;
    }
    Cleanup();
    std::lock_guard<std::mutex> hold(m_inputLock);
    delete m_pSession;  // a running conversion keeps what it wrote
    m_pSession = nullptr;
}

void CDeviceStream::Cleanup()
{
    Close();
    // One FLK_Cleanup answers the constructor's FLK_Init, even when Cleanup is called by hand
    // before the destructor runs.
    if (!m_bCleanedUp)
        FLK_Cleanup();
    m_bCleanedUp = true;
}

bool CDeviceStream::Login(const char* pAddress, const char* pUserName, const char* pPassword, int nPort)
{
    m_bHeaderReceived = false;
    Close();
    // A header of the stream just closed may have slipped in before it ended.
    m_bHeaderReceived = false;
    FLK_DEVICE_INFO_SHORT info;
    std::memset(&info, 0, sizeof info);
    m_lUserID = FLK_Login(pAddress, static_cast<uint16_t>(nPort), pUserName, pPassword, &info);
    // Any negative answer becomes -1, the same value as before the first login, so the other
    // methods need only test the sign.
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
    // Returns only once no data callback of this stream can come; the input
    // lock is not held here, since a callback may be waiting for it.
    if (m_lRealHandle >= 0)
        FLK_StopRealPlay(m_lRealHandle);
    m_lRealHandle = -1;
}

// The stream goes first because it was opened on the login that Logout ends.
void CDeviceStream::Close()
{
    StopRealPlay();
    Logout();
}

bool CDeviceStream::OpenLive(int nChannel, int nStreamType, uintptr_t hWnd, bool bWithData)
{
    if (m_lUserID < 0)
        return false;
    // Only one live handle is kept, so an earlier stream is closed before its handle is
    // overwritten.
    StopRealPlay();
    char multicast[1] = {0};
    FLK_LIVE_CLIENT client;
    std::memset(&client, 0, sizeof client);
    client.lChannel = nChannel;
    client.lLinkMode = LiveLinkMode(nStreamType);
    client.hPlayWnd = hWnd;
    client.sMultiCastIP = multicast;
    // A preview passes neither callback nor object: the SDK only draws, no header is ever flagged
    // and the silence clock is not touched.
    m_lRealHandle = FLK_RealPlay_V30(m_lUserID, &client, bWithData ? &CDeviceStream::RealDataCallBack : nullptr,
                                     bWithData ? this : nullptr, 0);
    if (m_lRealHandle < 0)
        m_lRealHandle = -1;
    return m_lRealHandle >= 0;
}

bool CDeviceStream::StartRealPlay(int nChannel, int nStreamType)
{
    return OpenLive(nChannel, nStreamType, 0, true);
}

bool CDeviceStream::StartPreview(int nChannel, int nStreamType, uintptr_t hWnd)
{
    return OpenLive(nChannel, nStreamType, hWnd, false);
}

// Runs on the SDK's stream thread; pUser is the object that OpenLive registered.
void CDeviceStream::RealDataCallBack(int32_t, uint32_t dwDataType, uint8_t* pBuffer, uint32_t dwBufSize, void* pUser)
{
    CDeviceStream* self = static_cast<CDeviceStream*>(pUser);
    if (!self || dwBufSize == 0 || !pBuffer)
        return;
    self->m_nLastDataMs = SteadyMs();
    // A header that OnStreamHeader refuses leaves the flag down, so the next header packet tries
    // again. A header that comes after an accepted one takes the path below and is handed on like
    // media data.
    if (dwDataType == kStreamHeaderType && !self->m_bHeaderReceived) {
        if (self->OnStreamHeader(pBuffer, dwBufSize))
            self->m_bHeaderReceived = true;
        return;
    }
    self->InputData(pBuffer, dwBufSize);
}

// Describes the source to a fresh handle and keeps the media information the library reads from
// it. False means that no handle or no information was obtained, and m_stMediaInfo stays as it
// was.
bool CDeviceStream::OnStreamHeader(uint8_t* pHeader, uint32_t nLength)
{
    std::lock_guard<std::mutex> hold(m_inputLock);
    if (!m_pSession || !m_pSession->CreateHandle())
        return false;
    RCL_SESSION_INFO session;
    session.nType = 1;
    session.pHeader = pHeader;
    session.nHeaderLength = static_cast<int32_t>(nLength);
    RCL_MEDIA_INFO info;
    std::memset(&info, 0, sizeof info);
    if (!m_pSession->SetSourceSessionInfo(&session) || !m_pSession->GetSourceMediaInfo(&info)) {
        m_pSession->DestroyHandle();
        return false;
    }
    m_stMediaInfo = info;
    // The kind goes with every later packet: 0 for video with audio, 1 for video alone, -1 for
    // anything without video, audio alone included.
    if (info.nVideoFormat != 0 && info.nAudioFormat != 0)
        m_nDataKind = 0;
    else if (info.nVideoFormat != 0)
        m_nDataKind = 1;
    else
        m_nDataKind = -1;
    if (!m_bConverting)
        m_pSession->DestroyHandle();  // the header only told the media information
    return true;
}

void CDeviceStream::InputData(const uint8_t* pData, uint32_t nLength)
{
    std::lock_guard<std::mutex> hold(m_inputLock);
    if (m_pSession && m_bConverting)
        m_pSession->InputSourceData(m_nDataKind, pData, static_cast<int>(nLength));
}

int CDeviceStream::HeaderWaitStepMs()
{
    const char* text = std::getenv("RECASTER_TIME_SCALE");
    double scale = text ? std::strtod(text, nullptr) : 1.0;
    // Written as a negation so that NaN also falls back to 1. Text that is no number reads as 0
    // and ends here too.
    if (!(scale > 0.0) || scale > 1.0)
        scale = 1.0;
    const int ms = static_cast<int>(1000.0 * scale);
    // A scale of 0.25 gives 250 ms, so eight waits last two seconds; 0.0005 would truncate to 0
    // and is raised to 1 ms.
    return ms > 0 ? ms : 1;
}

bool CDeviceStream::WaitStreamHeader()
{
    const int step = HeaderWaitStepMs();
    m_nHeaderWaits = 0;
    // The flag is tested before each sleep, so a header already received costs no wait and leaves
    // the count at 0. It is read once more on return, which lets a header arriving during the
    // eighth sleep count.
    for (; m_nHeaderWaits < kHeaderWaits && !m_bHeaderReceived; ++m_nHeaderWaits)
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
    return m_bHeaderReceived;
}

int64_t CDeviceStream::StreamSilenceMs() const { return SteadyMs() - m_nLastDataMs.load(); }

// Blocks the caller for the login and the header wait. A false return undoes nothing: login,
// stream, converting flag and handle stay as far as they got, until StopConvert and Close are
// called.
bool CDeviceStream::StartConvert(const STREAM_ITEM_INFO& item)
{
    // Must precede StartRealPlay, since the header callback reads the flag on another thread and
    // would otherwise destroy the handle needed below.
    m_bConverting = true;  // the coming header keeps its conversion handle
    m_nLastDataMs = SteadyMs();
    if (!Login(item.szDeviceIP, item.szUserName, item.szPassword, item.nPort))
        return false;
    if (!StartRealPlay(item.nChannel, item.nStreamType))
        return false;
    if (!WaitStreamHeader())
        return false;

    const MEDIA_PARA& dst = item.stDstPara;
    // The session can take a target only now, because its handle was created by the header
    // callback.
    RCL_MEDIA_INFO info = TargetMediaInfo(*m_pSession, dst);
    info.wChannels = 1;  // a live target has one channel

    const QString dstPath = QString::fromLocal8Bit(item.szDstPath);
    const QString output = LiveOutputName(dstPath, QDateTime::currentDateTime(), GetContainerExt(dst.nContainerIndex));
    if (!m_pSession->SetTargetMediaInfo(&info))
        return false;
    if (!m_pSession->SetFileSwitch(item.nPackageSize))
        return false;
    const QString dir = GetDirOfPath(dstPath);
    if (!dir.isEmpty() && !QDir(dir).exists())
        QDir().mkpath(dir);  // a folder that cannot be made fails the start instead
    // There is no source path: the input is the packets that InputData delivers.
    return m_pSession->Start(nullptr, output.toLocal8Bit().constData());
}

// Ends the conversion but not the live stream or the login; packets that still arrive are dropped
// because the flag is down.
void CDeviceStream::StopConvert()
{
    std::lock_guard<std::mutex> hold(m_inputLock);
    m_bConverting = false;
    if (m_pSession) {
        m_pSession->Stop();
        m_pSession->DestroyHandle();
    }
}

bool CDeviceStream::GetDeviceConfig(int nChannel, int32_t* pWidth, int32_t* pHeight)
{
    if (!pWidth || !pHeight)
        return false;
    // Each record begins with its own size.
    std::vector<uint8_t> compression(kCompressionSize, 0), picture(kPictureSize, 0);
    std::memcpy(compression.data(), &kCompressionSize, 4);
    std::memcpy(picture.data(), &kPictureSize, 4);
    uint32_t returned = 0;
    // Both records are needed, the first for the resolution code and the second for the video
    // standard. If either query fails, the size is reported as 0 x 0.
    if (!FLK_GetDVRConfig(m_lUserID, kCompressionCommand, nChannel, compression.data(), kCompressionSize, &returned) ||
        !FLK_GetDVRConfig(m_lUserID, kPictureCommand, nChannel, picture.data(), kPictureSize, &returned)) {
        *pWidth = 0;
        *pHeight = 0;
        return false;
    }
    int32_t standard = 0;
    // The record is a plain byte buffer, so the standard is copied out of offset 36 rather than
    // read through a cast pointer.
    std::memcpy(&standard, picture.data() + 36, 4);
    // Starts from the caller's values, which survive when the code has no fixed size and the
    // standard is neither 1 nor 2.
    int width = *pWidth, height = *pHeight;
    MapDeviceResolution(compression[5], standard, &width, &height);
    *pWidth = width;
    *pHeight = height;
    return true;
}

void CDeviceStream::GetSourceMediaInfo(RCL_MEDIA_INFO* pInfo) const
{
    // The header callback writes this record on the stream thread; the lock prevents a
    // half-written copy.
    std::lock_guard<std::mutex> hold(m_inputLock);
    if (pInfo)
        *pInfo = m_stMediaInfo;
}

void CDeviceStream::UpdateFormatNames()
{
    // Keeps the header callback from creating or destroying the handle during the update.
    std::lock_guard<std::mutex> hold(m_inputLock);
    if (m_pSession)
        m_pSession->UpdateFormatNames();
}

// Without a session the indexes read -1 and the names are empty.
int CDeviceStream::GetContainerIndex() const { return m_pSession ? m_pSession->GetContainerIndex() : -1; }
int CDeviceStream::GetVideoIndex() const { return m_pSession ? m_pSession->GetVideoIndex() : -1; }
int CDeviceStream::GetAudioIndex() const { return m_pSession ? m_pSession->GetAudioIndex() : -1; }
QString CDeviceStream::GetContainerName() const { return m_pSession ? m_pSession->GetContainerName() : QString(); }
QString CDeviceStream::GetVideoName() const { return m_pSession ? m_pSession->GetVideoName() : QString(); }
QString CDeviceStream::GetAudioName() const { return m_pSession ? m_pSession->GetAudioName() : QString(); }
QString CDeviceStream::GetContainerExt(int nIndex) const
{
    return m_pSession ? m_pSession->GetContainerExt(nIndex) : QString();
}
