// Port positions, times, media information, buffers and decoding options.
#include "graph/ErrorCodes.h"
#include "QdApi.h"
#include "port/PortCall.h"
#include "port/PortTime.h"
#include "source/StreamInfo.h"

namespace {

// A position by time or frame as an int; -1 with the code recorded.
int GetPosition(int port, QD_POS_TYPE kind) {
    CPortCall call(port);
    if (!call.Ok()) return -1;
    QD_POS_INFO pos{};
    if (!call.Result(QD_GetPlayPosition(call.Handle(), kind, &pos))) return -1;
    return int(pos.nValue);
}

// The kind decides which field of pos counts: the callers fill fPos for a fraction and nValue for
// a time or a frame, and leave the rest zero.
int SetPosition(int port, QD_POS_TYPE kind, QD_POS_INFO pos) {
    return PortSimpleCall(port, [&](void* h) { return QD_SetPlayPosition(h, kind, pos); });
}

// The first video stream's information; null with a code when there is none.
const STREAM_VIDEO_INFO* FirstVideo(const QD_MEDIA_INFO& m) { return m.nVideoCount ? m.pVideo[0] : nullptr; }

// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// High 1 and low 5 give 4294967301.
uint64_t Join(uint32_t high, uint32_t low) { return (uint64_t(high) << 32) | low; }

// Public buffer types and the engine's kinds and indexes.
bool BufferKind(unsigned type, QD_BUFFER* kind, uint32_t* index) {
    // Types 1 and 2 both mean the source buffer, and the audio kinds use index 1. For an unknown
    // type kind and index stay unset, so callers must test the result before reading them.
    switch (type) {
    case 1:
    case 2: *kind = QD_BUFFER_SOURCE; *index = 0; return true;
    case 3: *kind = QD_BUFFER_VIDEO; *index = 0; return true;
    case 4: *kind = QD_BUFFER_AUDIO; *index = 1; return true;
    case 5: *kind = QD_BUFFER_VIDEO_FILLED; *index = 0; return true;
    case 6: *kind = QD_BUFFER_AUDIO_FILLED; *index = 1; return true;
    default: return false;
    }
}

// Returns -1 on failure, since 0 is a valid buffer value.
int GetBuffer(int port, QD_BUFFER kind, uint32_t index) {
    CPortCall call(port);
    if (!call.Ok()) return -1;
    uint32_t value = 0;
    if (!call.Result(QD_GetBufferValue(call.Handle(), kind, &value, index))) return -1;
    return int(value);
}

// One body for both key frame searches; next picks the engine call. The caller's pos is written
// only on success, with each field narrowed to 32 bits.
int KeyFrame(int port, unsigned value, unsigned type, VCX_FRAME_POS* pos, bool next) {
    CPortCall call(port);
    if (!call.Ok()) return 0;
    if (!pos || (type != 1 && type != 2)) return call.Result(QD_ERR_PARAM);
    // Value type 1 is a frame number, 2 a time.
    QD_POS_TYPE kind = type == 1 ? QD_POS_FRAME : QD_POS_TIME;
    QD_FRAME_POS p{};
    uint32_t r = next ? QD_GetNextKeyFramePos(call.Handle(), kind, value, &p, 0)
                      : QD_GetKeyFramePos(call.Handle(), kind, value, &p, 0);
    if (r == 0) {
        pos->nFilePos = int32_t(p.nFilePos);
        pos->nFrameNum = int32_t(p.nFrameNum);
        pos->nFrameTime = int32_t(p.nTimeStamp);
    }
    return call.Result(r);
}

}  // namespace

// Packs a time into 32 bits, from the top: 6 for the year since 2000, 4 month, 5 day, 5 hour, 6
// minute and 6 second. Year 2001, month 2, day 3, 04:05:06 gives 67108864 + 8388608 + 393216 +
// 16384 + 320 + 6 = 75907398. With the largest unit on top, unsigned values compare in time order
// for the years 2000 to 2063.
uint32_t PackAbsoluteTime(const QD_SYSTEM_TIME& t) {
    return ((uint32_t(t.wYear - 2000) & 0x3F) << 26) | ((uint32_t(t.wMonth) & 0xF) << 22) |
           ((uint32_t(t.wDay) & 0x1F) << 17) | ((uint32_t(t.wHour) & 0x1F) << 12) |
           ((uint32_t(t.wMinute) & 0x3F) << 6) | (uint32_t(t.wSecond) & 0x3F);
}

VCX_API int Vcx_SetPlayPos(int nPort, float fRelativePos) {
    QD_POS_INFO pos{};
    pos.fPos = fRelativePos;
    return SetPosition(nPort, QD_POS_FRACTION, pos);
}

VCX_API int Vcx_SetPlayedTimeEx(int nPort, unsigned nTime) {
    QD_POS_INFO pos{};
    pos.nValue = nTime;
    return SetPosition(nPort, QD_POS_TIME, pos);
}

VCX_API int Vcx_SetCurrentFrameNum(int nPort, unsigned nFrameNum) {
    QD_POS_INFO pos{};
    pos.nValue = nFrameNum;
    return SetPosition(nPort, QD_POS_FRAME, pos);
}

// Failure gives 0.0, the same as a position at the very start; the last error tells which it was.
VCX_API float Vcx_GetPlayPos(int nPort) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0.0f;
    QD_POS_INFO pos{};
    if (!call.Result(QD_GetPlayPosition(call.Handle(), QD_POS_FRACTION, &pos))) return 0.0f;
    return pos.fPos;
}

VCX_API int Vcx_GetPlayedTime(int nPort) {
    CPortCall call(nPort);
    if (!call.Ok()) return -1;
    QD_POS_INFO pos{};
    if (!call.Result(QD_GetPlayPosition(call.Handle(), QD_POS_TIME, &pos))) return -1;
    // Whole seconds with the rest dropped: 2999 gives 2. Vcx_GetPlayedTimeEx returns the undivided
    // value.
    return int(pos.nValue / 1000u);
}

VCX_API int Vcx_GetPlayedTimeEx(int nPort) { return GetPosition(nPort, QD_POS_TIME); }

VCX_API int Vcx_GetCurrentFrameNum(int nPort) { return GetPosition(nPort, QD_POS_FRAME); }

VCX_API int Vcx_GetPlayedFrames(int nPort) {
    int frame = Vcx_GetCurrentFrameNum(nPort);
    // Frame numbers start at 0, so being on frame 0 means one frame played. The failure value is
    // kept apart, or it would turn into a count of 0.
    return frame == -1 ? -1 : frame + 1;
}

VCX_API int Vcx_GetFileTime(int nPort) {
    CPortCall call(nPort);
    if (!call.Ok()) return -1;
    QD_MEDIA_INFO m{};
    if (!call.Result(QD_GetMediaInfo(call.Handle(), &m))) return -1;
    const STREAM_VIDEO_INFO* v = FirstVideo(m);
    if (!v) {
        // Called only to record the code: the media query itself succeeded, but there is no video
        // stream to measure.
        call.Result(QD_ERR_STATE);
        return -1;
    }
    // The span is made unsigned before the division, which drops the part below a whole second.
    return int(uint32_t(VideoTimeSpan(*v)) / 1000u);
}

VCX_API int Vcx_GetFileTotalFrames(int nPort) {
    CPortCall call(nPort);
    if (!call.Ok()) return -1;
    QD_MEDIA_INFO m{};
    if (!call.Result(QD_GetMediaInfo(call.Handle(), &m))) return -1;
    const STREAM_VIDEO_INFO* v = FirstVideo(m);
    if (!v) {
        call.Result(QD_ERR_STATE);
        return -1;
    }
    // Both ends count, hence the 1: first frame 10 and last frame 109 give 100. The numbers are
    // joined to 64 bits first so that a carry between the halves is not lost.
    const uint64_t count = Join(v->nLastFrameHigh, v->nLastFrameLow) - Join(v->nFirstFrameHigh, v->nFirstFrameLow) + 1;
    return int(uint32_t(count));
}

// Both times come from the first video stream in the PackAbsoluteTime layout. Success is 1 and
// failure -1, and neither output is written unless both times exist.
VCX_API int Vcx_GetFileTimeEx(int nPort, unsigned* pStart, unsigned* pEnd, unsigned) {
    CPortCall call(nPort);
    if (!call.Ok()) return -1;
    if (!pStart || !pEnd) {
        call.Result(QD_ERR_PARAM);
        return -1;
    }
    QD_MEDIA_INFO m{};
    if (!call.Result(QD_GetMediaInfo(call.Handle(), &m))) return -1;
    const STREAM_VIDEO_INFO* v = FirstVideo(m);
    // The two time pointers may be null even when there is a video stream, so they are tested
    // before being read.
    if (!v || !v->pStartAbsTime || !v->pEndAbsTime) {
        call.Result(QD_ERR_STATE);
        return -1;
    }
    *pStart = PackAbsoluteTime(*v->pStartAbsTime);
    *pEnd = PackAbsoluteTime(*v->pEndAbsTime);
    return 1;
}

VCX_API int Vcx_GetCurrentFrameRate(int nPort) {
    CPortCall call(nPort);
    if (!call.Ok()) return -1;
    QD_FRAME_INFO f{};
    if (!call.Result(QD_GetCurrentFrameInfo(call.Handle(), &f, 0))) return -1;
    // The period is in milliseconds, and 0 stands for unknown and reads as 25 frames, which also
    // avoids dividing by zero. The result is cut to a whole number: 40 gives 25 and 33 gives 30.
    return f.nFramePeriod == 0 ? 25 : int(1000u / uint32_t(f.nFramePeriod));
}

// Keeps the fraction that Vcx_GetCurrentFrameRate drops: a period of 33 gives about 30.3. The rate
// goes through pRate, so the return value is just 1 or 0.
VCX_API int Vcx_GetCurrentFrameRateEx(int nPort, float* pRate) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    if (!pRate) return call.Result(QD_ERR_PARAM);
    QD_FRAME_INFO f{};
    uint32_t r = QD_GetCurrentFrameInfo(call.Handle(), &f, 0);
    // The output is set to 0 on an engine failure, so the caller does not keep an old rate.
    if (r) {
        *pRate = 0.0f;
        return call.Result(r);
    }
    *pRate = f.nFramePeriod == 0 ? 25.0f : 1000.0f / float(f.nFramePeriod);
    return 1;
}

// Tries three sources in turn: the current frame, the size stored on the port, then 352 x 288.
// Once the port and pointers are accepted it succeeds, so callers get a usable size before the
// first picture.
VCX_API int Vcx_GetPictureSize(int nPort, int* pWidth, int* pHeight) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    if (!pWidth || !pHeight) return call.Result(QD_ERR_PARAM);
    QD_FRAME_INFO f{};
    int w, h;
    // The code is compared directly and not given to call.Result, so a missing frame is not
    // reported as an error.
    if (QD_GetCurrentFrameInfo(call.Handle(), &f, 0) == 0) {
        w = f.nWidth;
        h = f.nHeight;
    } else {
        // The size last reported to the picture-size adapter; not an error.
        CPortInfo& r = call.Info();
        // Both fields are read under one lock, so width and height belong to the same report.
        std::lock_guard<std::mutex> lock(r.m_cbLock);
        w = r.m_nPicWidth;
        h = r.m_nPicHeight;
    }
    // One zero side is enough to replace both, so a half-known size is not mixed with the default.
    if (w == 0 || h == 0) {
        w = 352;
        h = 288;
    }
    *pWidth = w;
    *pHeight = h;
    return 1;
}

VCX_API int Vcx_GetSpecialData(int nPort) {
    CPortCall call(nPort);
    if (!call.Ok()) return -1;
    QD_FRAME_INFO f{};
    if (!call.Result(QD_GetCurrentFrameInfo(call.Handle(), &f, 0))) return -1;
    // The current frame's absolute time in the packed layout; the int holds the same 32 bits.
    return int(PackAbsoluteTime(f.stAbsTime));
}

VCX_API int Vcx_GetAbsFrameNum(int nPort) {
    CPortCall call(nPort);
    if (!call.Ok()) return -1;
    QD_FRAME_INFO f{};
    if (!call.Result(QD_GetCurrentFrameInfo(call.Handle(), &f, 0))) return -1;
    return f.nSequence;
}

VCX_API int Vcx_GetSystemTime(int nPort, VCX_SYSTEM_TIME* pTime) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    QD_SYSTEM_TIME t{};
    uint32_t r = QD_GetSystemTime(call.Handle(), &t);
    if (!pTime) return call.Result(QD_ERR_PARAM);
    *pTime = PublicTime(t);
    return call.Result(r);
}

VCX_API int Vcx_GetKeyFramePos(int nPort, unsigned nValue, unsigned nType, VCX_FRAME_POS* pPos) {
    return KeyFrame(nPort, nValue, nType, pPos, false);
}

VCX_API int Vcx_GetNextKeyFramePos(int nPort, unsigned nValue, unsigned nType, VCX_FRAME_POS* pPos) {
    return KeyFrame(nPort, nValue, nType, pPos, true);
}

VCX_API int Vcx_SetSycGroup(int nPort, unsigned nGroup) {
    return PortSimpleCall(nPort, [&](void* h) { return QD_SetSyncGroup(h, nGroup); });
}

VCX_API int Vcx_SetSycStartTime(int nPort, VCX_SYSTEM_TIME* pTime) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    if (!pTime) return call.Result(QD_ERR_PARAM);
    QD_SYSTEM_TIME t = EngineTime(*pTime);
    call.Result(QD_SetSyncStartTime(call.Handle(), &t));
    return 0;
}

// Asks for a different engine kind than types 1 and 2 of Vcx_GetBufferValue, which read
// QD_BUFFER_SOURCE.
VCX_API int Vcx_GetSourceBufferRemain(int nPort) { return GetBuffer(nPort, QD_BUFFER_SOURCE_VALUE, 0); }

VCX_API int Vcx_ResetSourceBuffer(int nPort) {
    return PortSimpleCall(nPort, [](void* h) { return QD_ResetBuffer(h, QD_BUFFER_SOURCE, 0); });
}

VCX_API int Vcx_SetDisplayBuf(int nPort, unsigned nCount) {
    return PortSimpleCall(nPort, [&](void* h) { return QD_SetBufferValue(h, QD_BUFFER_VIDEO, nCount, 0); });
}

VCX_API int Vcx_GetDisplayBuf(int nPort) { return GetBuffer(nPort, QD_BUFFER_VIDEO, 0); }

// Takes types 1 to 4. Types 5 and 6 are stopped by the range test and 0 by BufferKind, and kind
// and index are read only after BufferKind has filled them.
VCX_API int Vcx_ResetBuffer(int nPort, unsigned nType) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    QD_BUFFER kind;
    uint32_t index;
    // The two read-only counts cannot be reset.
    if (nType > 4 || !BufferKind(nType, &kind, &index)) return call.Result(QD_ERR_PARAM);
    return call.Result(QD_ResetBuffer(call.Handle(), kind, index));
}

// Accepts all six types, including the filled counts that Vcx_ResetBuffer refuses. The type is
// looked up while the port is held so that an unknown one can be recorded on it.
VCX_API int Vcx_GetBufferValue(int nPort, unsigned nType) {
    CPortCall call(nPort);
    if (!call.Ok()) return -1;
    QD_BUFFER kind;
    uint32_t index;
    if (!BufferKind(nType, &kind, &index)) {
        call.Result(QD_ERR_PARAM);
        return -1;
    }
    uint32_t value = 0;
    if (!call.Result(QD_GetBufferValue(call.Handle(), kind, &value, index))) return -1;
    return int(value);
}

VCX_API int Vcx_SetDecodeFrameType(int nPort, unsigned nType) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    static const QD_DECODE_TYPE kTypes[3] = {QD_DECODE_ALL, QD_DECODE_KEY_ONLY, QD_DECODE_NONE};
    // Must come before the table is indexed. 0 decodes everything, 1 only key frames and 2
    // nothing.
    if (nType > 2) return call.Result(QD_ERR_PARAM);
    return call.Result(QD_SetDecodeType(call.Handle(), kTypes[nType], PORT_PIN_VIDEO));
}

VCX_API int Vcx_ThrowBFrameNum(int nPort, unsigned nNum) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    // Uses the same engine call and pin as Vcx_SetDecodeFrameType, with its own table: 0 skips
    // nothing, while 1 and 2 select the two B-frame skipping types.
    static const QD_DECODE_TYPE kTypes[3] = {QD_DECODE_VIDEO_ALL, QD_DECODE_SKIP_B1, QD_DECODE_SKIP_B2};
    if (nNum > 2) return call.Result(QD_ERR_PARAM);
    return call.Result(QD_SetDecodeType(call.Handle(), kTypes[nNum], PORT_PIN_VIDEO));
}

VCX_API int Vcx_SkipErrorData(int nPort, int bSkip) {
    return PortSimpleCall(nPort, [&](void* h) { return QD_SetSkipType(h, QD_SKIP_RESYNC_KEY, uint32_t(bSkip)); });
}

VCX_API int Vcx_SetTimerType(int nPort, unsigned nTimerType, unsigned) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    if (nTimerType != 1 && nTimerType != 2) return call.Result(QD_ERR_PARAM);
    return call.Result(QD_SetTimerType(call.Handle(), QD_TIMER(nTimerType)));
}

VCX_API int Vcx_GetTimerType(int nPort, unsigned* pTimerType, unsigned*) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    if (!pTimerType) return call.Result(QD_ERR_PARAM);
    QD_TIMER t = QD_TIMER_MULTIMEDIA;
    uint32_t r = QD_GetTimerType(call.Handle(), &t);
    // The output is written only for the two timer types that Vcx_SetTimerType accepts; for
    // another one it stays as it was, and the result still follows the engine's code.
    if (r == 0 && (t == QD_TIMER_MULTIMEDIA || t == QD_TIMER_WAITABLE)) *pTimerType = unsigned(t);
    return call.Result(r);
}

VCX_API int Vcx_SetDisplayMode(int nPort, unsigned nMode) {
    // The one port function without the port lock.
    if (!PortTable::IsValidPort(nPort)) return 0;
    // With no CPortCall to vouch for the handle, it is fetched and tested here, and the code is
    // recorded through PortTable directly.
    void* h = PortTable::GetHandle(nPort);
    if (!h) return 0;
    return PortTable::SetLastError(nPort, QD_SetDisplayMode(h, nMode));
}

// The size is a pointer here, so the engine can reach the caller's variable; Vcx_SetRefValue
// passes it by value.
VCX_API int Vcx_GetRefValue(int nPort, char* pBuffer, unsigned* pSize) {
    return PortSimpleCall(nPort, [&](void* h) { return QD_GetRefValue(h, reinterpret_cast<uint8_t*>(pBuffer), pSize); });
}

VCX_API int Vcx_SetRefValue(int nPort, char* pBuffer, unsigned nSize) {
    return PortSimpleCall(nPort, [&](void* h) { return QD_SetRefValue(h, reinterpret_cast<const uint8_t*>(pBuffer), nSize); });
}
