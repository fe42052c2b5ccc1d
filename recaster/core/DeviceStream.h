// The live device source: logs in to a device through the SDK, opens one
// channel's live stream and hands its header and packets to the conversion
// library, or lets the SDK draw the live picture into a window.
#pragma once
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "RecastlibApi.h"
#include "TaskRecords.h"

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
    bool StartPreview(int nChannel, int nStreamType, uintptr_t hWnd);
    bool GetDeviceConfig(int nChannel, int32_t* pWidth, int32_t* pHeight);

    bool StartConvert(const STREAM_ITEM_INFO& item);
    void StopConvert();
    void SetConverting(bool bConverting) { m_bConverting = bConverting; }
    bool IsConverting() const { return m_bConverting; }

    // Milliseconds since stream data last came (or the conversion began): a
    // link that is down brings none until the SDK has reconnected.
    int64_t StreamSilenceMs() const;

    bool HasStreamHeader() const { return m_bHeaderReceived; }
    void SetStreamHeader(bool bReceived) { m_bHeaderReceived = bReceived; }
    // Up to eight waits of a second (on the scaled time base) for the header.
    bool WaitStreamHeader();
    // How many waits the last header wait slept.
    int HeaderWaits() const { return m_nHeaderWaits; }
    void GetSourceMediaInfo(RCL_MEDIA_INFO* pInfo) const;
    int DataKind() const { return m_nDataKind; }

    void UpdateFormatNames();
    int GetContainerIndex() const;
    int GetVideoIndex() const;
    int GetAudioIndex() const;
    QString GetContainerName() const;
    QString GetVideoName() const;
    QString GetAudioName() const;
    QString GetContainerExt(int nIndex) const;

    int32_t UserID() const { return m_lUserID; }
    int32_t RealHandle() const { return m_lRealHandle; }

    // One second of the header wait, in milliseconds: 1000 scaled by
    // RECASTER_TIME_SCALE when that holds a number above 0 and at most 1.
    static int HeaderWaitStepMs();

    static void RealDataCallBack(int32_t lRealHandle, uint32_t dwDataType, uint8_t* pBuffer, uint32_t dwBufSize,
                                 void* pUser);

private:
    bool OpenLive(int nChannel, int nStreamType, uintptr_t hWnd, bool bWithData);
    bool OnStreamHeader(uint8_t* pHeader, uint32_t nLength);
    void InputData(const uint8_t* pData, uint32_t nLength);

    int32_t m_lUserID = -1;
    int32_t m_lRealHandle = -1;
    // Raised by the SDK's stream thread, read by the GUI thread.
    std::atomic<bool> m_bHeaderReceived{false};
    RCL_MEDIA_INFO m_stMediaInfo;
    CConvertSession* m_pSession = nullptr;
    std::atomic<int32_t> m_nDataKind{0};
    std::atomic<bool> m_bConverting{false};
    // Steady-clock milliseconds of the last stream data.
    std::atomic<int64_t> m_nLastDataMs{0};
    // Held around each hand-over of stream data to the session and around
    // every stop or release of the session's handle, so that no packet
    // reaches a handle being stopped or destroyed. Never held across an SDK
    // call that waits for the stream thread.
    mutable std::mutex m_inputLock;
    bool m_bCleanedUp = false;
    int m_nHeaderWaits = 0;
};
