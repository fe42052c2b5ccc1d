// The device's voice-talk encodings (VOICE_AUDIO_TYPE) and what a talk does
// with each: own-path capture format, wire frame size, the Intervox type, the
// command a talk opens with, and the head of the device's audio frames.
#pragma once

#include <cstddef>
#include <cstdint>

enum VOICE_AUDIO_TYPE : uint32_t {
    VOICE_AUDIO_G722 = 0,   // the 16 kHz wideband codec at 16000 bit/s
    VOICE_AUDIO_G711U = 1,
    VOICE_AUDIO_G711A = 2,
    VOICE_AUDIO_MPEG2 = 5,
    VOICE_AUDIO_G726 = 6,
    VOICE_AUDIO_AAC = 7,    // with a sub-type byte
};

constexpr uint32_t kVoiceCmdTalk = 0x30500;
constexpr uint32_t kVoiceCmdTalkV30 = 0x111030;
constexpr uint32_t kVoiceCmdAudioType = 0x110044;
constexpr uint32_t kVoiceV30Version = 0x0300209C;

// A reported code: 1, 2, 5, 6 and 7 as they are, anything else 0.
uint32_t VoiceAudioTypeFromCode(uint32_t code);
// The command of a talk: the record's, or for the V30 forms (0) by the device's version.
uint32_t ChooseVoiceCommand(uint32_t recordCommand, uint32_t deviceVersion);

struct VOICE_TYPE_FORMAT {
    uint32_t sampleRate;   // own-path capture and playback
    uint32_t blockBytes;   // own-path capture block
    uint32_t frameBytes;   // payload of one wire frame; 0: variable (AAC)
};
VOICE_TYPE_FORMAT VoiceTypeFormat(uint32_t type);
// The Intervox encoding type a talk opens for a device type and AAC sub-type.
int32_t VoiceTalkIntervoxType(uint32_t type, uint8_t aacSubType);

// The payload of a device audio frame behind its head: 4 bytes for 0x30500,
// 8 for any other command, whose frames with the second word (least
// significant byte first) 2 carry no audio. Null when the frame carries none.
const uint8_t* VoiceDevicePayload(uint32_t command, const uint8_t* frame, uint32_t length, uint32_t* payloadLength);
