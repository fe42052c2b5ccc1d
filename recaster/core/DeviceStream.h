// The live device source, as far as this build of the device SDK carries it:
// the login and logout of a device. The live stream and the device's
// configuration queries are not exported by the SDK yet, so starting a live
// stream and asking for a channel's resolution fail, and no stream header
// ever arrives.
#pragma once
#include <QString>
#include <atomic>
#include <cstdint>

#include "RecastlibApi.h"

class CConvertSession;

class CDeviceStream {
public:
    CDeviceStream();
    ~CDeviceStream();
    CDeviceStream(const CDeviceStream&) = delete;
    CDeviceStream& operator=(const CDeviceStream&) = delete;

    void Cleanup();
    bool Login(const char* pAddress, const char* pUserName, const char* pPassword, int nPort);
    void Logout();
    void StopRealPlay();
    void Close();
    bool StartRealPlay(int nChannel, int nStreamType);
    bool GetDeviceConfig(int nChannel, int32_t* pWidth, int32_t* pHeight);

    bool HasStreamHeader() const { return m_bHeaderReceived; }
    void SetStreamHeader(bool bReceived) { m_bHeaderReceived = bReceived; }
    void GetSourceMediaInfo(RCL_MEDIA_INFO* pInfo) const;

    void UpdateFormatNames();
    int GetContainerIndex() const;
    int GetVideoIndex() const;
    int GetAudioIndex() const;
    QString GetContainerName() const;
    QString GetVideoName() const;
    QString GetAudioName() const;

    int32_t UserID() const { return m_lUserID; }

private:
    int32_t m_lUserID = -1;
    int32_t m_lRealHandle = -1;
    // Raised by the SDK's stream thread, read by the GUI thread.
    std::atomic<bool> m_bHeaderReceived{false};
    RCL_MEDIA_INFO m_stMediaInfo;
    CConvertSession* m_pSession = nullptr;
    bool m_bCleanedUp = false;
};
