/*
 * Stateless lookups that turn a device's reported encoding and version into a capture format, an
 * Intervox type and an opening command, plus the parser that finds the audio behind a device
 * frame's head.
 */
#include "module/voice/VoiceAudioType.h"

#include "Intervox.h"

uint32_t VoiceAudioTypeFromCode(uint32_t code)
{
    switch (code) {
    case VOICE_AUDIO_G711U:
    case VOICE_AUDIO_G711A:
    case VOICE_AUDIO_MPEG2:
    case VOICE_AUDIO_G726:
    case VOICE_AUDIO_AAC:
        return code;
    default:
        return VOICE_AUDIO_G722;
    }
}

uint32_t ChooseVoiceCommand(uint32_t recordCommand, uint32_t deviceVersion)
{
    if (recordCommand != 0) {
        return recordCommand;
    }
    return deviceVersion >= kVoiceV30Version ? kVoiceCmdTalkV30 : kVoiceCmdTalk;
}

VOICE_TYPE_FORMAT VoiceTypeFormat(uint32_t type)
{
    switch (type) {
    case VOICE_AUDIO_G711U:
    case VOICE_AUDIO_G711A: return {8000, 320, 160};
    case VOICE_AUDIO_G726: return {8000, 640, 80};
    case VOICE_AUDIO_MPEG2: return {16000, 1280, 576};
    case VOICE_AUDIO_AAC: return {16000, 1280, 0};
    default: return {16000, 1280, 80};
    }
}

int32_t VoiceTalkIntervoxType(uint32_t type, uint8_t aacSubType)
{
    switch (type) {
    case VOICE_AUDIO_G711U: return INTERVOX_TYPE_ULAW;
    case VOICE_AUDIO_G711A: return INTERVOX_TYPE_ALAW;
    case VOICE_AUDIO_MPEG2: return INTERVOX_TYPE_MP2;
    case VOICE_AUDIO_G726: return INTERVOX_TYPE_G726;
    case VOICE_AUDIO_AAC:
        // Sub-types 0 and 2 share one type; 3 and above give 0, not the G.722.1 default that
        // unknown encodings get.
        return aacSubType == 0 || aacSubType == 2 ? INTERVOX_TYPE_AAC32K : aacSubType == 1 ? INTERVOX_TYPE_AAC16K : 0;
    default: return INTERVOX_TYPE_G7221;
    }
}

const uint8_t* VoiceDevicePayload(uint32_t command, const uint8_t* frame, uint32_t length, uint32_t* payloadLength)
{
    *payloadLength = 0;
    const uint32_t head = command == kVoiceCmdTalk ? 4 : 8;
    // A frame that is all head counts as empty: with an 8-byte head, length 8 gives null and
    // length 88 gives 80 payload bytes.
    if (frame == nullptr || length <= head) {
        return nullptr;
    }
    if (head == 8) {
        // The top byte is widened before the shift because 0x80 or more moved up 24 bits doesn't
        // fit an int.
        const uint32_t word = frame[4] | (frame[5] << 8) | (frame[6] << 16) | (static_cast<uint32_t>(frame[7]) << 24);
        if (word == 2) {
            return nullptr;
        }
    }
    *payloadLength = length - head;
    return frame + head;
}
