// The operations of the play-control interface, listed once for the
// interface, its implementations and the forwarding proxy:
// OP(result type, name, (parameters), (arguments), result without a target).
// OpenFile's key: the stream key's bytes (at most 16 are used), may be null.
#pragma once

// Expands OP once for each operation, so the pure interface, the overrides and the forwarding
// bodies keep identical signatures; an entry added or changed here reaches all of them. The
// parameter and argument lists carry their own parentheses because their commas would otherwise
// split one macro argument into several. With the proxy's macro the GetFileTime entry becomes a
// body that returns m_pImpl->GetFileTime(), or 0 when m_pImpl is null; the bool operations fall
// back to false in the same way.
#define PLAY_CONTROL_OPERATIONS(OP) \
    OP(bool, OpenFile, (const QString& path, int unused, bool encrypted, const char* key), (path, unused, encrypted, key), false) \
    OP(bool, Play, (HWND window), (window), false) \
    OP(bool, Pause, (int pause), (pause), false) \
    OP(bool, Stop, (), (), false) \
    OP(bool, OneByOne, (), (), false) \
    OP(bool, OneByOneBack, (), (), false) \
    OP(bool, Fast, (), (), false) \
    OP(bool, Slow, (), (), false) \
    OP(bool, RefreshPlayEx, (), (), false) \
    OP(bool, PlaySound, (), (), false) \
    OP(bool, StopSound, (), (), false) \
    OP(bool, SetVolume, (int volume), (volume), false) \
    OP(bool, SetPlayedTimeEx, (int milliseconds), (milliseconds), false) \
    OP(int, GetFileTime, (), (), 0) \
    OP(int, GetPlayedTimeEx, (), (), 0) \
    OP(bool, RegisterDrawFun, (VCX_DrawCallBack callback, void* user), (callback, user), false) \
    OP(bool, FEC_Enable, (), (), false) \
    OP(bool, FEC_Disable, (), (), false) \
    OP(bool, FEC_GetPort, (int* subPort, tagFECPlaceType place, tagFECCorrectType correct), (subPort, place, correct), false) \
    OP(bool, FEC_DelPort, (int subPort), (subPort), false) \
    OP(bool, FEC_SetParam, (int subPort, tagFECParam* param), (subPort, param), false) \
    OP(bool, FEC_GetParam, (int subPort, tagFECParam* param), (subPort, param), false) \
    OP(bool, FEC_SetWnd, (int subPort, HWND window), (subPort, window), false) \
    OP(bool, FEC_SetCallBack, (int subPort, VCX_FECDrawCallBack callback, void* user), (subPort, callback, user), false) \
    OP(bool, FEC_Scan, (int subPort, float step, float* x, float* y, tagFECPlaceType place), (subPort, step, x, y, place), false) \
    OP(bool, FEC_PTZ2WindowEx, (int ptzSubPort, int targetSubPort, float ptzX, float ptzY, float fromX, float fromY, float toX, float toY, float* x, float* y), (ptzSubPort, targetSubPort, ptzX, ptzY, fromX, fromY, toX, toY, x, y), false) \
    OP(bool, FEC_GetCurrentPTZPort, (float x, float y, int* subPort), (x, y, subPort), false) \
    OP(bool, FEC_SetCurrentPTZPort, (int subPort), (subPort), false) \
    OP(bool, FEC_Capture, (int subPort, int format, const char* path), (subPort, format, path), false) \
    OP(bool, FEC_SetPTZOutLineShowMode, (int mode), (mode), false) \
    OP(bool, CaptureToFile, (int bmp, const char* path), (bmp, path), false) \
    OP(bool, GetPictureSize, (int* width, int* height), (width, height), false) \
    OP(int, GetCurrentFrameNum, (), (), 0) \
    OP(int, GetFileTotalFrames, (), (), 0) \
    OP(bool, RenderPrivateData, (int mask), (mask), false)

// Declares every operation as an override, in a class derived from CPlayControl.
#define PLAY_CONTROL_OVERRIDE(ret, name, params, args, fail) ret name params override;
// PLAY_CONTROL_OVERRIDE must stay defined wherever a class uses this macro, because the expansion
// happens there and not here. That is why it is not undefined after use, unlike the helper macros
// of the interface and the proxy. The declarations bring their own semicolons, so a class writes
// the name alone, and the class must repeat each signature exactly for override to compile.
#define PLAY_CONTROL_OVERRIDES PLAY_CONTROL_OPERATIONS(PLAY_CONTROL_OVERRIDE)
