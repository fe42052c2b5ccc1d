// The decoder and matrix unit: the record converters of the matrix-decode calls,
// chosen by a conversion type, the stream sources of the V30 and V41 forms, the
// transmission tables and the camera list. Direction 1 is wire to API, 0 API to
// wire; each converter returns 0, or -1 with the last error set.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// The conversion types of ConvertDecoderCmdParam.
enum DecoderConvType : uint32_t {
    DEC_CONV_DEC_INFO = 4112,
    DEC_CONV_TRANS_PORT = 4113,
    DEC_CONV_PLAYBACK_CTRL = 4114,
    DEC_CONV_SPECIAL_CON = 4115,
    DEC_CONV_CUR_LINK_STATUS = 4116,
    DEC_CONV_DYNAMIC_DECODE = 4160,
    DEC_CONV_CFG_4168 = 4168,
    DEC_CONV_CHAN_STATUS = 4169,
    DEC_CONV_CHAN_INFO = 4170,
    DEC_CONV_REMOTE_PLAY = 4172,
    DEC_CONV_REMOTE_PLAY_V41 = 4253,
    DEC_CONV_DYNAMIC_DECODE_V30 = 4352,
    DEC_CONV_CHAN_INFO_V30 = 4353,
    DEC_CONV_DYNAMIC_DECODE_EX = 4354,
    DEC_CONV_DYNAMIC_DECODE_V41 = 0x119001,
    DEC_CONV_LOOP_GET_V41 = 0x119002,
    DEC_CONV_LOOP_SET_V41 = 0x119003,
    DEC_CONV_CHAN_INFO_V41 = 0x119004,
};

// Sizes of the records (wire / API).
constexpr uint32_t kDecInfoWire = 1256, kDecInfoApi = 1144;
constexpr uint32_t kDecTransPortWire = 36, kDecTransPortApi = 60;
constexpr uint32_t kDecPlayBackCtrlWire = 112, kDecPlayBackCtrlApi = 124;
constexpr uint32_t kDecSpecialConWire = 72, kDecSpecialConApi = 70;
constexpr uint32_t kDecCurLinkStatusWire = 468, kDecCurLinkStatusApi = 516;
constexpr uint32_t kDynamicDecodeWire = 64, kDynamicDecodeApi = 76;
constexpr uint32_t kDecCfg4168Size = 32;
constexpr uint32_t kDecChanStatusSize = 76;
constexpr uint32_t kDecChanInfoWire = 244, kDecChanInfoApi = 256;
constexpr uint32_t kRemotePlayWire = 240, kRemotePlayApi = 252;
constexpr uint32_t kRemotePlayV41Wire = 324, kRemotePlayV41Api = 444;
constexpr uint32_t kDynamicDecodeV30Wire = 252, kDynamicDecodeV30Api = 492;
constexpr uint32_t kDecChanInfoV30Wire = 504, kDecChanInfoV30Api = 864;
constexpr uint32_t kDynamicDecodeExWire = 384, kDynamicDecodeExApi = 624;
constexpr uint32_t kDynamicDecodeV41Size = 372;
constexpr uint32_t kLoopDecChanInfoV41Size = 19480;
constexpr uint32_t kDecChanInfoV41Wire = 560, kDecChanInfoV41Api = 680;
constexpr uint32_t kDecStreamSrcV41Size = 300;
constexpr uint32_t kTranInfoWire = 1288, kTranInfoApi = 2056;
constexpr uint32_t kTranInfoV30Wire = 6664, kTranInfoV30Api = 14344;
constexpr uint32_t kCameraListInfoWire = 252, kCameraListInfoApi = 492;

// The record converter of a conversion type; -1 without a last error for a type
// it does not know. extra is the value the calls pass along; none of the
// converters reads it.
int ConvertDecoderCmdParam(uint32_t type, WireSpan wire, ApiSpan api, int direction, uint32_t extra);

int ConvertDecInfo(WireSpan wire, ApiSpan api, int direction);
int ConvertDecTransPort(WireSpan wire, ApiSpan api, int direction);
int ConvertDecPlayBackCtrl(WireSpan wire, ApiSpan api, int direction);
int ConvertDecSpecialCon(WireSpan wire, ApiSpan api, int direction);
int ConvertDecCurLinkStatus(WireSpan wire, ApiSpan api, int direction);
int ConvertDynamicDecode(WireSpan wire, ApiSpan api, int direction);
int ConvertDecCfg4168(WireSpan wire, ApiSpan api, int direction);
int ConvertDecChanStatus(WireSpan wire, ApiSpan api, int direction);
int ConvertDecChanInfo(WireSpan wire, ApiSpan api, int direction);
int ConvertRemotePlay(WireSpan wire, ApiSpan api, int direction);
int ConvertRemotePlayV41Cfg(WireSpan wire, ApiSpan api, int direction);
// The V30 stream source; the video control system's signal records carry one too.
int ConvertDynamicDecodeV30(WireSpan wire, ApiSpan api, int direction);
int ConvertDecChanInfoV30(WireSpan wire, ApiSpan api, int direction);
int ConvertDynamicDecodeEx(WireSpan wire, ApiSpan api, int direction);
int ConvertDynamicDecodeV41(WireSpan wire, ApiSpan api, int direction);
int ConvertLoopDecChanInfoV41(WireSpan wire, ApiSpan api, int direction);
int ConvertDecChanInfoV41(WireSpan wire, ApiSpan api, int direction);

// The 300-byte V41 stream-source union, chosen by a kind byte held outside it;
// the destination is zero-filled first and an unknown kind leaves it zero.
void ConvertDecStreamSrcV41(uint8_t kind, uint8_t* wire300, uint8_t* api300, int direction);

// The transmission tables. The old and V30 forms both ways, no size checked.
int ConvertMatrixTranInfo(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixTranInfoV30(WireSpan wire, ApiSpan api, int direction);
// An older device's 1288-byte reply into the V30 API record (wire to API only).
int ConvertMatrixTranInfoV30Reply(WireSpan wire, ApiSpan api, int direction);
// The V30 API record narrowed to the old API record, before ConvertMatrixTranInfo.
int CopyMatrixTranInfoV30(const uint8_t* v30Api, uint64_t v30Size, uint8_t* oldApi, uint64_t oldCap);

// One camera of the camera list (the 252 bytes behind each entry's first 80).
int ConvertCameraListInfo(WireSpan wire, ApiSpan api, int direction);
// The V41 remote-play record (444) narrowed to the older API record (252), which
// then goes through ConvertRemotePlay.
int ConvertRemotePlayV41(const uint8_t* v41Api, uint64_t v41Size, uint8_t* oldApi, uint64_t oldCap);
