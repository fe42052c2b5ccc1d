#!/usr/bin/env python3
"""The API records of the exported functions as ctypes describes them from the
records' own definitions (field order and widths; pointers are 8 bytes on x86-64),
against the sizes and offsets the C++ header gives, printed by the layout program.
Usage: layout_oracle.py LAYOUT_PROGRAM"""

import ctypes as C
import subprocess
import sys

u8, u16, u32 = C.c_uint8, C.c_uint16, C.c_uint32
CALLBACK = C.CFUNCTYPE(None, C.c_int32, u32, C.c_void_p, C.c_void_p)


def record(name, fields):
    return type(name, (C.Structure,), {"_fields_": fields})


RECORDS = [
    record("FLK_DEVICE_INFO", [
        ("sSerialNumber", u8 * 48), ("byInfo48", u8), ("byInfo49", u8), ("byInfo50", u8),
        ("byDevType8", u8), ("byInfo52", u8), ("byInfo53", u8), ("byInfo54", u8), ("byInfo55", u8),
        ("byInfo56", u8), ("byMainTransport", u8), ("bySubTransport", u8), ("byCapabilityA", u8),
        ("byCapabilityB", u8), ("byCapabilityE", u8), ("wDevType", u16), ("byCapabilityC", u8),
        ("byCapabilityD", u8), ("byInfo66", u8), ("byInfo67", u8), ("byInfo68", u8), ("byCapabilityF", u8),
        ("byInfo70", u8), ("byRes71", u8 * 2), ("byInfo73", u8), ("byInfo74", u8), ("byRes75", u8 * 5)]),
    record("FLK_DEVICE_INFO_SHORT", [
        ("sSerialNumber", u8 * 48), ("byInfo48", u8), ("byInfo49", u8), ("byInfo50", u8),
        ("byDevType8", u8), ("byInfo52", u8), ("byInfo53", u8)]),
    # 400 bytes in all: the reserved tail takes what the fields leave.
    record("FLK_LOGIN_PARAM", [
        ("sDeviceAddress", C.c_char * 129), ("byRes1", u8), ("wPort", u16), ("sUserName", C.c_char * 64),
        ("sPassword", C.c_char * 64), ("cbLoginResult", CALLBACK), ("pUser", C.c_void_p),
        ("bUseAsynLogin", u32), ("byRes2", u8 * (400 - 284))]),
    record("SDK_STATE", [(n, u32) for n in (
        "dwTotalLoginNum", "dwTotalRealPlayNum", "dwTotalPlayBackNum", "dwTotalAlarmChanNum",
        "dwTotalFormatNum", "dwTotalFileSearchNum", "dwTotalLogSearchNum", "dwTotalSerialNum",
        "dwTotalUpgradeNum", "dwTotalVoiceComNum", "dwTotalBroadCastNum", "dwTotalListenNum",
        "dwEmailTestNum", "dwBackupNum", "dwTotalInquestUploadNum")] + [("dwRes", u32 * 6)]),
    record("SDK_ABILITY", [(n, u32) for n in (
        "dwMaxLoginNum", "dwMaxRealPlayNum", "dwMaxPlayBackNum", "dwMaxAlarmChanNum", "dwMaxFormatNum",
        "dwMaxFileSearchNum", "dwMaxLogSearchNum", "dwMaxSerialNum", "dwMaxUpgradeNum", "dwMaxVoiceComNum",
        "dwMaxBroadCastNum", "dwMaxListenNum")]),
    record("SDK_LOCAL_CONFIG", [
        ("byEnableAbilityParse", u8), ("byVoiceComMode", u8), ("byEnableAbilityVersion", u8),
        ("byRes", u8 * 381), ("byLoginKeyRecord", u8 * 128)]),
    record("LOCAL_CFG_PORT_RANGE", [("wLowPort", u16), ("wHighPort", u16)]),
    record("LOCAL_CFG_MEM_POOL", [("dwValue", u32), ("dwReleasePeriod", u32)]),
    record("LOCAL_CFG_TIMEOUTS", [("dwPreview", u32), ("dwAlarm", u32), ("dwPlayback", u32), ("dwOther", u32)]),
    record("LOCAL_CFG_RTSP", [("dwValue", u32), ("byValue", u8)]),
    record("LOCAL_CFG_KEEP_ALIVE", [("dwPeriod", u32), ("dwFailCount", u32)]),
    record("FLK_IN_PARAM", [
        ("pCondBuffer", C.c_void_p), ("dwCondSize", u32), ("lpInBuffer", C.c_void_p), ("dwInBufferSize", u32),
        ("dwRecvTimeOut", u32)]),
    record("FLK_OUT_PARAM", [("lpOutBuffer", C.c_void_p), ("dwOutBufferSize", u32), ("lpStatusList", C.c_void_p)]),
    record("FLK_ALARMER", [
        ("byUserIDValid", u8), ("bySerialValid", u8), ("byVersionValid", u8), ("byDeviceNameValid", u8),
        ("byMacAddrValid", u8), ("byLinkPortValid", u8), ("byDeviceIPValid", u8), ("bySocketIPValid", u8),
        ("lUserID", C.c_int32), ("sSerialNumber", u8 * 48), ("dwDeviceVersion", u32), ("sDeviceName", C.c_char * 32),
        ("byMacAddr", u8 * 6), ("wLinkPort", u16), ("sDeviceIP", C.c_char * 128), ("sSocketIP", C.c_char * 128),
        ("byIpProtocol", u8), ("byRes1", u8), ("wSocketPort", u16), ("byRes2", u8 * 12)]),
    record("FLK_SETUPALARM_PARAM", [
        ("dwSize", u32), ("byOptionA", u8), ("byOptionB", u8), ("byOptionC", u8), ("byDefendV40", u8),
        ("byOptionD", u8), ("byRes", u8 * 11)]),
    record("FLK_NAKED_DATA_INFO", [("sSocketIP", C.c_char * 128), ("wSocketPort", u16), ("byRes", u8 * 258)]),
    record("FLK_NAKED_DATA_PARAM", [("wPort", u16), ("byRes", u8 * 126)]),
    record("FLK_PUSH_PREVIEW_REQUEST", [
        ("byLinkKind", u8), ("byStreamKind", u8), ("struAddress", C.c_char * 144), ("wPort", u16),
        ("wSecondPort", u16), ("byValue150", u8), ("byQueryMode", u8), ("byValue152", u8), ("byRes", u8 * 3)]),
    record("FLK_PUSH_PREVIEW_RESULT", [
        ("struAddress", C.c_char * 144), ("wPort", u16), ("wSecondPort", u16), ("dwRequestID", u32)]),
    record("FLK_PUSH_PLAYBACK_REQUEST", [
        ("byKind", u8), ("byRes1", u8 * 3), ("u", u8 * 100), ("struAddress", C.c_char * 144), ("wPort", u16),
        ("byRes2", u8 * 2), ("dwRequestID", u32)]),
    record("FLK_PUSH_VOICE_REQUEST", [
        ("byValue", u8), ("byRes1", u8 * 3), ("struAddress", C.c_char * 144), ("wPort", u16), ("byRes2", u8 * 2)]),
    record("FLK_PUSH_ALARM_REQUEST", [("struAddress", C.c_char * 144), ("wPort", u16), ("byRes", u8 * 2)]),
    record("FLK_PUSH_MODE_PARAM", [("byRecordMode", u8), ("byAlarmMode", u8), ("byRes", u8 * 18)]),
    record("FLK_ALARMHOST_LIST", [("dwSize", u32), ("dwCount", u32), ("byEntries", u8 * 20 * 256), ("byRes", u8 * 12)]),
    record("FLK_SMS_LIST", [
        ("dwSize", u32), ("dwCount", u32), ("byRes", u8 * 8), ("pEntries", C.c_void_p), ("dwEntriesSize", u32)]),
    record("FLK_DIAL_PARAM", [
        ("dwSize", u32), ("byValue4", u8 * 4), ("byValue8", u8 * 10), ("wValue18", u16), ("byText20", u8 * 32),
        ("byText52", u8 * 32), ("byText84", u8 * 32), ("byText116", u8 * 32), ("struAddress148", C.c_char * 144),
        ("struAddress292", C.c_char * 144), ("wValue436", u16), ("byValue438", u8), ("byValue439", u8 * 25),
        ("wValue464", u16), ("wValue466", u16), ("byValue468", u8), ("byValue469", u8 * 7), ("byText476", u8 * 32),
        ("byRes508", u8 * 24)]),
    record("FLK_JPEGPARA", [("wPicSize", u16), ("wPicQuality", u16)]),
    record("FLK_TIME", [(n, u32) for n in ("dwYear", "dwMonth", "dwDay", "dwHour", "dwMinute", "dwSecond")]),
    record("FLK_STREAM_INFO", [("dwSize", u32), ("byID", u8 * 32), ("dwChannel", u32), ("byRes", u8 * 32)]),
    record("FLK_HISTORICDATA_INFO", [("dwSize", u32), ("dwCount", u32), ("byRes", u8 * 16)]),
    record("FLK_RTSPCFG", [("dwSize", u32), ("wPort", u16), ("byRes", u8 * 54)]),
    record("FLK_SCALECFG", [("dwSize", u32), ("dwMajorScale", u32), ("dwMinorScale", u32), ("dwRes", u32 * 2)]),
    record("FLK_DESC_NODE", [("iValue", C.c_int32), ("byDescribe", u8 * 32), ("dwFreeSpace", u32), ("byRes", u8 * 12)]),
    record("FLK_IPC_PROTO_LIST", [("dwSize", u32), ("struProto", (u32 * 5) * 50), ("dwProtoNum", u32),
                                  ("dwRes", u32 * 2)]),
    record("FLK_MOBILE_DEV_STATUS", [("dwSize", u32), ("byData", u8 * 64)]),
    record("FLK_WORKSTATE", [
        ("dwDeviceStatic", u32), ("struHardDiskStatic", (u32 * 3) * 16), ("struChanStatic", (u8 * 36) * 16),
        ("byAlarmInStatic", u8 * 16), ("byAlarmOutStatic", u8 * 4), ("dwLocalDisplay", u32)]),
    record("FLK_CHANNELSTATE_V30", [
        ("byState", u8 * 4), ("dwBitRate", u32), ("dwLinkNum", u32), ("struClientIP", (C.c_char * 144) * 6),
        ("dwIPLinkNum", u32), ("byExceedMaxLink", u8), ("byRes", u8 * 11)]),
    record("FLK_WORKSTATE_V30", [
        ("dwDeviceStatic", u32), ("struHardDiskStatic", (u32 * 3) * 33), ("struChanStatic", (u8 * 892) * 64),
        ("byAlarmInStatic", u8 * 160), ("byAlarmOutStatic", u8 * 96), ("dwLocalDisplay", u32),
        ("byAudioInChanStatus", u8 * 2), ("byRes", u8 * 10)]),
    record("FLK_VCA_DEV_WORKSTATUS", [
        ("dwSize", u32), ("byDeviceStatus", u8), ("byCpuLoad", u8), ("struVcaChanStatus", (u8 * 172) * 16),
        ("byRes", u8 * 162)]),
    record("FLK_FRAMEFORMAT", [
        ("dwSize", u32), ("sATMIP", C.c_char * 16), ("dwWords", u32 * 4), ("byFrameSignContent", u8 * 12),
        ("dwPositions", u32 * 6), ("byFrameTypeCode", u8 * 120)]),
    record("FLK_FRAMEFORMAT_V30", [
        ("dwSize", u32), ("sATMIP", C.c_char * 16), ("sATMIPv6", C.c_char * 128), ("dwATMType", u32),
        ("dwWords", u32 * 3), ("byFrameSignContent", u8 * 12), ("dwPositions", u32 * 6),
        ("byFrameTypeCode", u8 * 120), ("wATMPort", u16), ("wAtmType", u16), ("byRes", u8 * 24)]),
    record("FLK_ATM_FRAMEFORMAT_V30", [("dwSize", u32), ("byData", u8 * 180), ("wATMPort", u16),
                                       ("byBlocks", u8 * 1898)]),
    record("FLK_ATM_PROTOCOL", [("dwSize", u32), ("struTable", (u8 * 9220) * 4), ("struCustomProto", u32 * 9)]),
    record("FLK_CORRECT_DEADPIXEL_PARAM", [("dwSize", u32), ("dwCommand", u32), ("dwDeadPixelX", u32),
                                           ("dwDeadPixelY", u32), ("byRes", u8 * 12)]),
    record("FLK_CONTINUOUS_SHOOT", [("dwSize", u32), ("byShootType", u8), ("byShootNum", u8), ("wIntervalTime", u16),
                                    ("wValues", u16 * 4), ("byRes", u8 * 24)]),
    record("FLK_VPD_SHUTTER", [("dwCommand", u32), ("dwShutterSpeed", u32), ("byRes", u8 * 60)]),
    record("FLK_DEL_LABEL_PARAM", [("dwSize", u32), ("byMode", u8), ("byRes1", u8), ("wLabelNum", u16),
                                   ("struLabel", (u8 * 72) * 20), ("byRes", u8 * 160)]),
    record("FLK_MODIFY_LABEL_PARAM", [("byLabelID", u8 * 64), ("byRes1", u8 * 32), ("sLabelName", C.c_char * 40),
                                      ("byRes", u8 * 40)]),
    record("FLK_RECORD_TIME_SPAN_INQUIRY", [("dwSize", u32), ("dwType", u32), ("byRes", u8 * 60)]),
    record("FLK_RECORD_TIME_SPAN", [("dwSize", u32), ("struBeginTime", u32 * 6), ("struEndTime", u32 * 6),
                                    ("byType", u8), ("byRes", u8 * 35)]),
    record("FLK_MANUALSNAP", [("byOSDEnable", u8), ("byRes", u8 * 23)]),
    record("FLK_PTZ_POSITION", [("byEnable", u8), ("byRes1", u8 * 3), ("byPtzPositionName", u8 * 32),
                                ("struPtzPos", u16 * 4), ("byRes2", u8 * 40)]),
    record("FLK_POSITION_RULE_CFG", [("dwSize", u32), ("struPtzPosition", u8 * 84), ("struVcaRuleCfg", u8 * 3148),
                                     ("byRes", u8 * 80)]),
    record("FLK_POSITION_RULE_CFG_V41", [("dwSize", u32), ("struPtzPosition", u8 * 84), ("struVcaRuleCfg", u8 * 5004),
                                         ("byTrackEnable", u8), ("byRes1", u8), ("wTrackDuration", u16),
                                         ("byRes", u8 * 76)]),
    record("FLK_PATROL_TRACK", [("dwSize", u32), ("struPatrolSceneInfo", (u16 * 4) * 10), ("byRes", u8 * 16)]),
    record("FLK_LIMIT_ANGLE", [("byEnable", u8), ("byRes1", u8 * 3), ("struUp", u16 * 4), ("struDown", u16 * 4),
                               ("struLeft", u16 * 4), ("struRight", u16 * 4), ("byRes2", u8 * 20)]),
    record("FLK_VCA_VERSION", [("wMajorVersion", u16), ("wMinorVersion", u16), ("wRevisionNumber", u16),
                               ("wBuildNumber", u16), ("wVersionYear", u16), ("byVersionMonth", u8),
                               ("byVersionDay", u8)]),
    record("FLK_VCA_DRAW_MODE", [("dwSize", u32), ("byFlags", u8 * 4), ("byRes", u8 * 4)]),
    record("FLK_TRACK_MODE", [("dwSize", u32), ("byTrackMode", u8), ("byRuleConfMode", u8), ("byRes", u8 * 2),
                              ("byModeParam", u8 * 16)]),
    # The live-view requests: the window and the text pointer are pointer-sized,
    # so the fields behind them move.
    record("FLK_LIVE_CLIENT", [
        ("lChannel", C.c_int32), ("lLinkMode", u32), ("hPlayWnd", C.c_void_p), ("sMultiCastIP", C.c_char_p),
        ("byProtoType", u8), ("byRes", u8 * 3)]),
    record("FLK_LIVE_REQUEST", [
        ("lChannel", C.c_int32), ("dwStreamType", u32), ("dwLinkMode", u32), ("hPlayWnd", C.c_void_p),
        ("bBlocked", u32), ("bRecordStream", u32), ("byPreviewMode", u8), ("byStreamID", u8 * 32),
        ("byProtoType", u8), ("byRes1", u8 * 2), ("dwDisplayBufNum", u32)]),
    record("FLK_DATETIME", [(n, u32) for n in (
        "dwYear", "dwMonth", "dwDay", "dwHour", "dwMinute", "dwSecond")]),
    record("FLK_CARD_CLIENT", [
        ("lChannel", C.c_int32), ("lLinkMode", u32), ("sMultiCastIP", C.c_char_p), ("dwFlag", u32 * 2),
        ("dwDisplay", u32 * 4), ("dwRes", u32)]),
    record("FLK_POINT_FRAME", [(n, C.c_int32) for n in ("xTop", "yTop", "xBottom", "yBottom", "bCounter")]),
    record("FLK_PTZ_PROTOCOL_ENTRY", [("dwType", u32), ("byDescribe", u8 * 16)]),
]
RECORDS.append(record("FLK_PTZ_PROTOCOL_LIST", [
    ("dwSize", u32), ("struPtz", RECORDS[-1] * 200), ("dwPtzNum", u32), ("byRes", u8 * 8)]))
_DATETIME = [r for r in RECORDS if r.__name__ == "FLK_DATETIME"][0]
_FILECOND = [("lChannel", C.c_int32), ("dwFileType", u32), ("dwSelector1", u32), ("dwSelector2", u32),
             ("sCardNumber", C.c_char * 32), ("struStartTime", _DATETIME), ("struStopTime", _DATETIME)]
RECORDS.append(record("FLK_FILECOND", _FILECOND))
RECORDS.append(record("FLK_FILECOND_V40", _FILECOND + [
    ("byOption", u8 * 4), ("dwOption", u32), ("dwOptionWords", u32 * 4), ("dwCondWords", u32 * 2)]))

# The playback requests: the window is pointer-sized, so the fields behind it move.
_STREAM = [r for r in RECORDS if r.__name__ == "FLK_STREAM_INFO"][0]
RECORDS.append(record("FLK_PLAYCOND", [
    ("lChannel", C.c_int32), ("struStartTime", _DATETIME), ("struStopTime", _DATETIME), ("byCond1", u8),
    ("byRes", u8 * 3)]))
RECORDS.append(record("FLK_PLAYCOND_V40", [
    ("dwSize", u32), ("struIDInfo", _STREAM), ("struStartTime", _DATETIME), ("struStopTime", _DATETIME),
    ("hPlayWnd", C.c_void_p), ("byCond1", u8), ("byCond2", u8), ("byCond3", u8), ("byRes", u8),
    ("dwCondWord", u32)]))
RECORDS.append(record("FLK_PLAYCOND_PCNVR", [
    ("dwSize", u32), ("sIPv4", C.c_char * 16), ("sIPv6", C.c_char * 128), ("wPort", u16), ("byRes1", u8 * 2),
    ("sTextA", C.c_char * 64), ("sTextB", C.c_char * 48), ("lChannel", C.c_int32), ("struStartTime", _DATETIME),
    ("struStopTime", _DATETIME), ("hPlayWnd", C.c_void_p)]))
RECORDS.append(record("FLK_RECORD_LABEL", [
    ("dwSize", u32), ("struTime", _DATETIME), ("byFlag", u8), ("byRes1", u8 * 3), ("sLabelName", C.c_char * 40),
    ("byRes2", u8 * 40)]))
RECORDS.append(record("FLK_LOCK_BY_NAME", [("sFileName", u8 * 32), ("dwValue", u32)]))
_TIMES = [("dwSize", u32), ("struStartTime", _DATETIME), ("struStopTime", _DATETIME)]
RECORDS.append(record("FLK_LOCK_BY_TIME_COND", _TIMES + [
    ("dwWords", u32 * 3), ("wWord", u16), ("byBytes", u8 * 5), ("byRes", u8 * 5)]))
RECORDS.append(record("FLK_LOCK_STREAM_BY_TIME_COND", _TIMES + [
    ("dwWord52", u32), ("byStreamID", u8 * 32), ("dwWord88", u32), ("byRes1", u8 * 32), ("dwWords", u32 * 2),
    ("wWord", u16), ("byBytes", u8 * 5), ("byRes2", u8 * 5)]))
RECORDS.append(record("FLK_LOCK_TIME_RANGE", _TIMES + [("byRes", u8 * 20)]))
# The decoder-device records.
RECORDS.append(record("FLK_DECODER_STATE", [("byState", u8 * 50), ("wPort", u16), ("dwValue", u32), ("byRes", u8 * 4)]))
RECORDS.append(record("FLK_DECCHAN_CFG", [("dwSize", u32), ("byValue4", u8), ("byValue5", u8), ("byValue6", u8),
                                          ("byBlock", u8 * 64), ("byValue71", u8)]))
RECORDS.append(record("FLK_REMOTE_PLAY_STATUS", [("dwSize", u32), ("dwValues", u32 * 6), ("byBlock", u8 * 72)]))
RECORDS.append(record("FLK_PASSIVE_LINK_PARAM", [("wTransport", u16), ("wPassivePort", u16), ("sAddress", C.c_char * 144),
                                                 ("byStreamMode", u8), ("byRes", u8 * 3)]))
RECORDS.append(record("FLK_PASSIVE_CTRL_PARAM", [("dwSize", u32), ("dwCode", u32), ("dwParam", u32), ("byRes", u8 * 16)]))
RECORDS.append(record("FLK_PASSIVE_TRANS_PARAM", [
    ("dwSize", u32), ("byStreamSelector", u8), ("byLinkMode", u8), ("byValue6", u8), ("byRes1", u8 * 5),
    ("byDataMode", u8), ("byRes2", u8), ("wHeaderLength", u16), ("pHeader", C.c_void_p), ("byRes3", u8 * 24)]))

# The decoder, matrix, video-wall and video-platform records. The lists carry
# their buffer pointers, so they take the natural layout.
PTR = C.c_void_p
RECORDS += [
    record("FLK_MATRIX_DEVICE_STATUS", [("dwSize", u32), ("byDecChan", u8 * 52 * 32), ("byDispChan", u8 * 68 * 24),
                                        ("byTail", u8 * 192)]),
    record("FLK_MATRIX_DEVICE_STATUS_V41", [("dwSize", u32), ("byDecChan", u8 * 52 * 32),
                                            ("byDispChan", u8 * 108 * 32), ("byTail", u8 * 192)]),
    record("FLK_MATRIX_DISPLAY_CFG", [("dwSize", u32), ("byRes4", u8 * 4), ("dwValue8", u32), ("dwValues12", u32 * 4),
                                      ("byRes28", u8 * 2), ("byBlock30", u8 * 16), ("bySwitch46", u8),
                                      ("byValue47", u8)]),
    record("FLK_MATRIX_DISPLAY_CFG_V40", [("dwSize", u32), ("byBody", u8 * 308)]),
    record("FLK_MATRIX_DISPLAY_CFG_V41", [("dwSize", u32), ("byBody", u8 * 292)]),
    record("FLK_MATRIX_ZOOM", [("dwSize", u32), ("dwValues", u32 * 7), ("byRes", u8 * 8)]),
    record("FLK_MATRIX_SCENE_CFG", [("dwSize", u32), ("sSceneName", u8 * 32), ("byWallCount", u8),
                                    ("byValue37", u8 * 2), ("byValue39", u8), ("wWindowCount", u16),
                                    ("wItemCount", u16), ("dwValues", u32 * 3), ("pWalls", PTR), ("pWindows", PTR),
                                    ("pItems", PTR)]),
    record("FLK_MATRIX_LIST", [("dwSize", u32), ("byRes", u8 * 12), ("dwCount", u32), ("pBuffer", PTR),
                               ("dwBufferSize", u32)]),
    record("FLK_VCS_LIST", [("dwSize", u32), ("wValue", u16), ("byValue", u8), ("byRes", u8 * 9), ("dwCount", u32),
                            ("pBuffer", PTR), ("dwBufferSize", u32)]),
    record("FLK_VCS_LIST_EX", [("dwSize", u32), ("dwCount", u32), ("pBuffer", PTR), ("byValue", u8),
                               ("byRes1", u8 * 3), ("dwBufferSize", u32), ("byRes", u8 * 64)]),
    record("FLK_VCS_DEV_LIST", [("dwSize", u32), ("dwCount", u32), ("pBuffer", PTR), ("dwBufferSize", u32)]),
    record("FLK_MATRIX_LOGO", [("dwValue0", u32), ("dwValue4", u32), ("wValue8", u16), ("wValue10", u16),
                               ("byRes12", u8 * 4), ("byFlag16", u8), ("byFlag17", u8), ("byRes18", u8 * 6),
                               ("dwDataLength", u32)]),
    record("FLK_MATRIX_LOGO_V2", [("dwSize", u32), ("dwDataLength", u32), ("byRes", u8 * 32)]),
    record("FLK_MATRIX_CONFIG_FILE_HEAD", [("dwValue1", u32), ("dwValue2", u32), ("byValue", u8), ("byRes", u8 * 3)]),
]

# The face records carry real pointers.
_PIC_ENTRY = record("FLK_FACE_PIC_ENTRY", [
    ("dwFirstLength", u32), ("dwSecondLength", u32), ("byRes", u8 * 20), ("pFirst", C.c_void_p),
    ("pSecond", C.c_void_p)])
RECORDS.append(_PIC_ENTRY)
RECORDS.append(record("FLK_BLACKLIST_PARA", [
    ("dwSize", u32), ("struInfo", u8 * 156), ("byRes1", u8 * 20), ("dwValue180", u32), ("struPic", _PIC_ENTRY * 10),
    ("byRes2", u8 * 40)]))
RECORDS.append(record("FLK_BLACKLIST_PICTURE", [
    ("dwSize", u32), ("dwValue4", u32), ("byRes", u8 * 20), ("struPic", _PIC_ENTRY * 10)]))
RECORDS.append(record("FLK_FACE_MATCH_PIC", [
    ("dwSize", u32), ("dwFirstLength", u32), ("dwSecondLength", u32), ("byRes", u8 * 20), ("pFirst", C.c_void_p),
    ("pSecond", C.c_void_p)]))
RECORDS.append(record("FLK_FIND_MATCH_RESULT", [
    ("dwSize", u32), ("dwValue", u32 * 3), ("dwPicLength", u32), ("byRes", u8 * 64), ("pPicture", C.c_void_p)]))

# The device jobs.
RECORDS += [
    record("FLK_T1TEST_PARAM", [("byParam", u8 * 268), ("fnCallback", C.c_void_p), ("pUserData", C.c_void_p)]),
    record("FLK_AUDIO_UPLOAD_PARAM", [
        ("dwSize", u32), ("bySource", u8), ("byOne", u8), ("byAudioIndex", u8), ("byType", u8),
        ("szFilePath", C.c_char * 260), ("pMemory", C.c_void_p), ("dwMemoryLength", u32)]),
    record("FLK_AUDIO_DOWNLOAD_PARAM", [
        ("dwSize", u32), ("byTarget", u8), ("byOne", u8), ("byAudioIndex", u8), ("byRes", u8),
        ("szFilePath", C.c_char * 260), ("fnDataCallBack", C.c_void_p), ("pUserData", C.c_void_p)]),
    record("FLK_PICTURE_UPLOAD", [
        ("dwSize", u32), ("byValue4", u8), ("byValue5", u8), ("byRes6", u8 * 2), ("byValue8", u8),
        ("byValue9", u8), ("byRes10", u8 * 2), ("wValue12", u16), ("wValue14", u16), ("byName", u8 * 32),
        ("dwValue48", u32), ("byRes52", u8 * 28)]),
    record("FLK_PICTURE_PREVIEW", [
        ("dwSize", u32), ("dwValue4", u32), ("dwValue8", u32), ("byRes12", u8 * 12), ("byValue24", u8),
        ("byRes25", u8 * 3), ("dwValue28", u32), ("dwValue32", u32), ("dwValue36", u32), ("byValue40", u8),
        ("byRes41", u8 * 15)]),
    record("FLK_DVCS_UPGRADE", [("dwSize", u32), ("dwValue4", u32), ("dwValue8", u32), ("byData", u8 * 44)]),
    record("FLK_PIC_VIEW_REQUEST", [
        ("dwSize", u32), ("sIpV4", C.c_char * 16), ("sIpV6", C.c_char * 128), ("wPort", u16), ("byValue150", u8),
        ("byRes151", u8 * 29)]),
    record("FLK_PD_LIST", [("dwSize", u32), ("dwCount", u32), ("struPDInfo", (u8 * 172) * 16)]),
    record("FLK_ARRAY_LIST", [("dwSize", u32), ("dwCount", u32), ("struArrayInfo", (u8 * 192) * 8)]),
    record("FLK_VD_LIST", [("dwSize", u32), ("dwCount", u32), ("struVDInfo", (u8 * 264) * 128)]),
    record("FLK_ARRAY_SPACE_ALLOC_INFO", [
        ("byArraySpaceNum", u8), ("byRes", u8 * 3), ("struArraySpaceInfo", (u8 * 16) * 128)]),
]


# Sizes and offsets the records' definitions pin.
PINNED = {
    "FLK_PUSH_PREVIEW_REQUEST.wPort": 146, "FLK_PUSH_PREVIEW_REQUEST.byQueryMode": 151,
    "FLK_PUSH_PREVIEW_RESULT.dwRequestID": 148, "FLK_PUSH_PLAYBACK_REQUEST.struAddress": 104,
    "FLK_PUSH_PLAYBACK_REQUEST.wPort": 248, "FLK_PUSH_PLAYBACK_REQUEST.dwRequestID": 252,
    "FLK_PUSH_VOICE_REQUEST.wPort": 148, "FLK_PUSH_ALARM_REQUEST.wPort": 144,
    "FLK_ALARMHOST_LIST size": 5140, "FLK_SMS_LIST size": 32, "FLK_SMS_LIST.pEntries": 16,
    "FLK_DIAL_PARAM size": 532, "FLK_DIAL_PARAM.wValue436": 436, "FLK_DIAL_PARAM.byText476": 476,
    "FLK_ALARMER size": 376, "FLK_ALARMER.wSocketPort": 362, "FLK_SETUPALARM_PARAM size": 20,
    "FLK_DEVICE_INFO size": 80, "FLK_DEVICE_INFO.byDevType8": 51, "FLK_DEVICE_INFO.wDevType": 62,
    "FLK_DEVICE_INFO.byInfo73": 73, "FLK_DEVICE_INFO_SHORT size": 54, "FLK_LOGIN_PARAM size": 400,
    "FLK_LOGIN_PARAM.cbLoginResult": 264, "FLK_LOGIN_PARAM.pUser": 272, "FLK_LOGIN_PARAM.bUseAsynLogin": 280,
    "SDK_STATE size": 84, "SDK_ABILITY size": 48, "SDK_LOCAL_CONFIG size": 512,
    "SDK_LOCAL_CONFIG.byLoginKeyRecord": 384,
    "FLK_IN_PARAM size": 32, "FLK_OUT_PARAM size": 24, "FLK_STREAM_INFO size": 72, "FLK_RTSPCFG size": 60,
    "FLK_SCALECFG size": 20, "FLK_DESC_NODE size": 52, "FLK_IPC_PROTO_LIST size": 1016,
    "FLK_IPC_PROTO_LIST.dwProtoNum": 1004, "FLK_MOBILE_DEV_STATUS size": 68,
    "FLK_WORKSTATE size": 796, "FLK_WORKSTATE.struChanStatic": 196, "FLK_WORKSTATE.dwLocalDisplay": 792,
    "FLK_WORKSTATE_V30 size": 57760, "FLK_WORKSTATE_V30.struChanStatic": 400,
    "FLK_WORKSTATE_V30.byAlarmInStatic": 57488, "FLK_WORKSTATE_V30.dwLocalDisplay": 57744,
    "FLK_WORKSTATE_V30.byAudioInChanStatus": 57748, "FLK_CHANNELSTATE_V30.dwIPLinkNum": 876,
    "FLK_VCA_DEV_WORKSTATUS size": 2920, "FLK_VCA_DEV_WORKSTATUS.struVcaChanStatus": 6,
    "FLK_FRAMEFORMAT size": 192, "FLK_FRAMEFORMAT.byFrameTypeCode": 72, "FLK_FRAMEFORMAT_V30 size": 348,
    "FLK_FRAMEFORMAT_V30.dwATMType": 148, "FLK_FRAMEFORMAT_V30.wATMPort": 320,
    "FLK_ATM_FRAMEFORMAT_V30 size": 2084, "FLK_ATM_FRAMEFORMAT_V30.wATMPort": 184,
    "FLK_ATM_PROTOCOL size": 36920, "FLK_ATM_PROTOCOL.struCustomProto": 36884,
    "FLK_CORRECT_DEADPIXEL_PARAM size": 28, "FLK_CONTINUOUS_SHOOT size": 40, "FLK_CONTINUOUS_SHOOT.wValues": 8,
    "FLK_VPD_SHUTTER size": 68, "FLK_DEL_LABEL_PARAM size": 1608, "FLK_DEL_LABEL_PARAM.struLabel": 8,
    "FLK_MODIFY_LABEL_PARAM.sLabelName": 96, "FLK_RECORD_TIME_SPAN_INQUIRY size": 68,
    "FLK_RECORD_TIME_SPAN size": 88, "FLK_RECORD_TIME_SPAN.byType": 52,
    "FLK_MANUALSNAP size": 24, "FLK_PTZ_POSITION size": 84, "FLK_PTZ_POSITION.struPtzPos": 36, "FLK_POSITION_RULE_CFG size": 3316,
    "FLK_POSITION_RULE_CFG.struVcaRuleCfg": 88, "FLK_POSITION_RULE_CFG_V41 size": 5172,
    "FLK_POSITION_RULE_CFG_V41.byTrackEnable": 5092, "FLK_POSITION_RULE_CFG_V41.wTrackDuration": 5094,
    "FLK_PATROL_TRACK size": 100, "FLK_LIMIT_ANGLE size": 56, "FLK_LIMIT_ANGLE.struRight": 28,
    "FLK_VCA_VERSION size": 12, "FLK_VCA_VERSION.byVersionMonth": 10, "FLK_VCA_DRAW_MODE size": 12,
    "FLK_TRACK_MODE size": 24, "FLK_TRACK_MODE.byModeParam": 8,
    "FLK_LIVE_CLIENT.byProtoType": 24,
    "FLK_LIVE_REQUEST.hPlayWnd": 16, "FLK_LIVE_REQUEST.byStreamID": 33, "FLK_DATETIME size": 24, "FLK_CARD_CLIENT.dwFlag": 16, "FLK_CARD_CLIENT.dwDisplay": 24,
    "FLK_PTZ_PROTOCOL_LIST size": 4016, "FLK_PTZ_PROTOCOL_LIST.dwPtzNum": 4004,
    "FLK_FILECOND size": 96, "FLK_FILECOND.struStartTime": 48, "FLK_FILECOND.struStopTime": 72,
    "FLK_FILECOND_V40 size": 128, "FLK_FILECOND_V40.byOption": 96, "FLK_FILECOND_V40.dwOption": 100,
    "FLK_FILECOND_V40.dwCondWords": 120,
    "FLK_PLAYCOND.struStopTime": 28, "FLK_PLAYCOND.byCond1": 52,
    "FLK_PLAYCOND_V40.struIDInfo": 4, "FLK_PLAYCOND_V40.struStartTime": 76, "FLK_PLAYCOND_V40.struStopTime": 100,
    "FLK_PLAYCOND_PCNVR size": 328, "FLK_PLAYCOND_PCNVR.wPort": 148, "FLK_PLAYCOND_PCNVR.sTextA": 152,
    "FLK_PLAYCOND_PCNVR.sTextB": 216, "FLK_PLAYCOND_PCNVR.lChannel": 264, "FLK_PLAYCOND_PCNVR.struStartTime": 268,
    "FLK_PLAYCOND_PCNVR.struStopTime": 292, "FLK_RECORD_LABEL size": 112,
    "FLK_LOCK_BY_TIME_COND size": 76, "FLK_LOCK_BY_TIME_COND.wWord": 64, "FLK_LOCK_BY_TIME_COND.byBytes": 66,
    "FLK_LOCK_STREAM_BY_TIME_COND size": 144, "FLK_LOCK_STREAM_BY_TIME_COND.byStreamID": 56,
    "FLK_LOCK_STREAM_BY_TIME_COND.dwWord88": 88, "FLK_LOCK_STREAM_BY_TIME_COND.dwWords": 124,
    "FLK_LOCK_STREAM_BY_TIME_COND.wWord": 132, "FLK_LOCK_STREAM_BY_TIME_COND.byBytes": 134,
    "FLK_LOCK_TIME_RANGE size": 72,
    "FLK_DECODER_STATE size": 60, "FLK_DECODER_STATE.wPort": 50, "FLK_DECODER_STATE.dwValue": 52,
    "FLK_DECCHAN_CFG size": 72, "FLK_DECCHAN_CFG.byBlock": 7, "FLK_DECCHAN_CFG.byValue71": 71,
    "FLK_REMOTE_PLAY_STATUS size": 100, "FLK_REMOTE_PLAY_STATUS.byBlock": 28,
    "FLK_PASSIVE_LINK_PARAM size": 152, "FLK_PASSIVE_LINK_PARAM.byStreamMode": 148,
    "FLK_PASSIVE_CTRL_PARAM size": 28, "FLK_PASSIVE_CTRL_PARAM.byRes": 12,
    "FLK_PASSIVE_TRANS_PARAM.byDataMode": 12, "FLK_PASSIVE_TRANS_PARAM.wHeaderLength": 14,
    "FLK_PASSIVE_TRANS_PARAM.pHeader": 16,
    "FLK_MATRIX_DEVICE_STATUS size": 3492, "FLK_MATRIX_DEVICE_STATUS.byDispChan": 1668,
    "FLK_MATRIX_DEVICE_STATUS_V41 size": 5316, "FLK_MATRIX_DEVICE_STATUS_V41.byTail": 5124,
    "FLK_MATRIX_DISPLAY_CFG size": 48, "FLK_MATRIX_DISPLAY_CFG.bySwitch46": 46,
    "FLK_MATRIX_DISPLAY_CFG_V40 size": 312, "FLK_MATRIX_DISPLAY_CFG_V41 size": 296, "FLK_MATRIX_ZOOM size": 40,
    "FLK_MATRIX_SCENE_CFG size": 80, "FLK_MATRIX_SCENE_CFG.wWindowCount": 40, "FLK_MATRIX_SCENE_CFG.pWalls": 56,
    "FLK_MATRIX_LIST size": 40, "FLK_MATRIX_LIST.dwCount": 16, "FLK_MATRIX_LIST.pBuffer": 24,
    "FLK_VCS_LIST size": 40, "FLK_VCS_LIST.dwCount": 16, "FLK_VCS_LIST_EX size": 88, "FLK_VCS_LIST_EX.pBuffer": 8,
    "FLK_VCS_DEV_LIST size": 24, "FLK_VCS_DEV_LIST.dwBufferSize": 16, "FLK_MATRIX_LOGO size": 28,
    "FLK_MATRIX_LOGO.dwDataLength": 24, "FLK_MATRIX_LOGO_V2 size": 40, "FLK_MATRIX_CONFIG_FILE_HEAD size": 12,
    "FLK_FACE_PIC_ENTRY size": 48, "FLK_FACE_PIC_ENTRY.pFirst": 32, "FLK_BLACKLIST_PARA size": 704,
    "FLK_BLACKLIST_PARA.struPic": 184, "FLK_BLACKLIST_PICTURE size": 512, "FLK_BLACKLIST_PICTURE.struPic": 32,
    "FLK_FACE_MATCH_PIC size": 48, "FLK_FACE_MATCH_PIC.pFirst": 32, "FLK_FIND_MATCH_RESULT size": 96,
    "FLK_FIND_MATCH_RESULT.pPicture": 88,
    "FLK_T1TEST_PARAM size": 288, "FLK_T1TEST_PARAM.fnCallback": 272,
    "FLK_AUDIO_UPLOAD_PARAM size": 288, "FLK_AUDIO_UPLOAD_PARAM.pMemory": 272,
    "FLK_AUDIO_DOWNLOAD_PARAM size": 288, "FLK_AUDIO_DOWNLOAD_PARAM.pUserData": 280,
    "FLK_PICTURE_UPLOAD size": 80, "FLK_PICTURE_UPLOAD.byName": 16, "FLK_PICTURE_UPLOAD.dwValue48": 48,
    "FLK_PICTURE_PREVIEW size": 56, "FLK_PICTURE_PREVIEW.byValue24": 24, "FLK_PICTURE_PREVIEW.byValue40": 40,
    "FLK_DVCS_UPGRADE size": 56, "FLK_PIC_VIEW_REQUEST size": 180, "FLK_PIC_VIEW_REQUEST.wPort": 148,
    "FLK_PIC_VIEW_REQUEST.byValue150": 150, "FLK_PD_LIST size": 2760, "FLK_ARRAY_LIST size": 1544,
    "FLK_VD_LIST size": 33800, "FLK_ARRAY_SPACE_ALLOC_INFO size": 2052,
    "FLK_ARRAY_SPACE_ALLOC_INFO.struArraySpaceInfo": 4,
}


def main():
    expected = {}
    for r in RECORDS:
        expected[r.__name__ + " size"] = C.sizeof(r)
        for name, _ in r._fields_:
            expected[r.__name__ + "." + name] = getattr(r, name).offset
    for key, value in PINNED.items():
        if expected[key] != value:
            print("the description itself is off: %s is %d, not %d" % (key, expected[key], value))
            return 1
    out = subprocess.run([sys.argv[1]], capture_output=True, text=True, check=True).stdout
    problems = 0
    seen = 0
    for line in out.splitlines():
        key, value = line.rsplit(" ", 1)
        if key not in expected:
            print("no description for", key)
            problems += 1
        elif expected[key] != int(value):
            print("%s: header %s, description %d" % (key, value, expected[key]))
            problems += 1
        seen += 1
    print("%d sizes and offsets compared, %d differ" % (seen, problems))
    return 1 if problems or seen == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
