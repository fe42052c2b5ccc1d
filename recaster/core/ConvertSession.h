// One handle of the conversion library and everything the program knows about
// formats: the source and target descriptions, the source's names, the index
// tables of the ten containers and nine video and audio codecs offered, and the
// tables of convertible sources and offered targets. Every call of the program
// into the conversion library goes through this class.
#pragma once
#include <QString>
#include <cstdint>

#include "RecastlibApi.h"

constexpr int CONTAINER_COUNT = 10;
constexpr int VIDEO_CODEC_COUNT = 9;
constexpr int AUDIO_CODEC_COUNT = 9;
// The audio index of "NONE" (code 0).
constexpr int AUDIO_INDEX_NONE = 8;

class CConvertSession {
public:
    CConvertSession();
    ~CConvertSession();
    CConvertSession(const CConvertSession&) = delete;
    CConvertSession& operator=(const CConvertSession&) = delete;

    bool CreateHandle();
    void DestroyHandle();
    bool GetFileInfo(const char* pSrcPath, RCL_MEDIA_INFO* pInfo);
    bool GetSourceMediaInfo(RCL_MEDIA_INFO* pInfo);
    bool SetSourceSessionInfo(RCL_SESSION_INFO* pSession);
    bool SetTargetMediaInfo(const RCL_MEDIA_INFO* pInfo);
    bool Start(const char* pSrcPath, const char* pDstPath);
    bool Stop();
    bool Pause(bool bPause);
    bool GetProgress(float* pProgress);
    bool InputSourceData(int nKind, const uint8_t* pData, int nLength);
    bool SetFileSwitch(int nPackageSizeMB);

    void UpdateFormatNames();
    QString GetContainerName() const { return m_strSysName; }
    QString GetVideoName() const { return m_strVideoName; }
    QString GetAudioName() const { return m_strAudioName; }
    int GetContainerIndex() const { return m_nSrcSysIndex; }
    int GetVideoIndex() const { return m_nSrcVideoIndex; }
    int GetAudioIndex() const { return m_nSrcAudioIndex; }

    bool IsSupported();
    void BuildSupportTable();

    void SetTargetContainerIndex(int nIndex);
    void SetTargetVideoIndex(int nIndex);
    void SetTargetAudioIndex(int nIndex);
    int GetTargetContainerCode() const { return m_nDstSysCode; }
    int GetTargetVideoCode() const { return m_nDstVideoCode; }
    int GetTargetAudioCode() const { return m_nDstAudioCode; }

    void GetTargetVideoChoices(int* pChoices, int* pCount);
    void GetTargetAudioChoices(int nVideoIndex, int* pChoices, int* pCount);

    static QString GetContainerExt(int nIndex);
    static QString GetTargetContainerName(int nIndex);
    static QString GetTargetVideoName(int nIndex);
    static QString GetTargetAudioName(int nIndex);

    // Read access for the tests and the windows that show the tables.
    bool SourceSupported(int c, int v, int a) const { return m_bySrcSupport[c][v][a] != 0; }
    bool TargetOffered(int c, int v, int a) const { return m_byDstSupport[c][v][a] != 0; }
    const RCL_MEDIA_INFO& SourceInfo() const { return m_stSrcInfo; }
    const RCL_MEDIA_INFO& TargetInfo() const { return m_stDstInfo; }
    RCL_HANDLE Handle() const { return m_hConvert; }
    // The last failed result of a call on the current handle (0 none).
    int32_t GetLastResult() const { return m_nLastResult; }

    // Copies the ten fields the program reads of a library answer, leaving the
    // other bytes of the caller's record as they were.
    static void CopyMediaFields(const RCL_MEDIA_INFO& from, RCL_MEDIA_INFO* to);

private:
    bool Ok(int32_t result);

    RCL_HANDLE m_hConvert = nullptr;
    RCL_MEDIA_INFO m_stSrcInfo;
    RCL_MEDIA_INFO m_stDstInfo;
    QString m_strSysName;
    QString m_strVideoName;
    QString m_strAudioName;
    uint8_t m_bySrcSupport[CONTAINER_COUNT][VIDEO_CODEC_COUNT][AUDIO_CODEC_COUNT];
    uint8_t m_byDstSupport[CONTAINER_COUNT][VIDEO_CODEC_COUNT][AUDIO_CODEC_COUNT];
    int32_t m_nVideoChoices[VIDEO_CODEC_COUNT];
    int32_t m_nAudioChoices[AUDIO_CODEC_COUNT];
    int32_t m_nVideoChoiceCount = 0;
    int32_t m_nAudioChoiceCount = 0;
    int32_t m_nSrcSysIndex = -1;
    int32_t m_nSrcVideoIndex = -1;
    int32_t m_nSrcAudioIndex = -1;
    int32_t m_nDstSysIndex = -1;
    int32_t m_nDstVideoIndex = -1;
    int32_t m_nDstAudioIndex = -1;
    int32_t m_nDstSysCode = -1;
    int32_t m_nDstVideoCode = -1;
    int32_t m_nDstAudioCode = -1;
    int32_t m_nLastResult = 0;
};
