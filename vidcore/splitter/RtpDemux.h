// The RTP payload reassembler: takes the length-prefixed RTP packets of up to
// two streams (one video, one audio), follows their sequence numbers, reads
// the maker's descriptors and private data carried in header extensions and
// turns payloads into units: whole H.264 NAL units, JPEG frames with their
// main header rebuilt, MPEG-4 and audio payloads. All state lives in work
// memory the caller sizes, allocates and frees.
#pragma once
#include <cstdint>

// A payload name is four characters, the first in the most significant byte.
constexpr uint32_t RtpPayloadName(char a, char b, char c, char d)
{
    return ((uint32_t)(uint8_t)a << 24) | ((uint32_t)(uint8_t)b << 16) | ((uint32_t)(uint8_t)c << 8) |
           (uint32_t)(uint8_t)d;
}
enum : uint32_t {
    RTP_NAME_H264 = RtpPayloadName('H', '2', '6', '4'),
    RTP_NAME_JPEG = RtpPayloadName('J', 'P', 'E', 'G'),
    RTP_NAME_MP4V = RtpPayloadName('M', 'P', '4', 'V'),
    RTP_NAME_AAC = RtpPayloadName('A', 'A', 'C', '\0'),
    RTP_NAME_MPA = RtpPayloadName('M', 'P', 'A', ' '),
    RTP_NAME_PCMU = RtpPayloadName('P', 'C', 'M', 'U'),
    RTP_NAME_PCMA = RtpPayloadName('P', 'C', 'M', 'A'),
    RTP_NAME_G722 = RtpPayloadName('G', '7', '2', '2'),
    RTP_NAME_G726 = RtpPayloadName('G', '7', '2', '6'),
};
bool RtpIsVideoName(uint32_t name);
bool RtpIsAudioName(uint32_t name);

enum : uint32_t {
    RTPDMX_MAX_STREAMS = 2,
    RTPDMX_JPEG_BUFFER_SIZE = 65536,
    RTPDMX_PRIVATE_PT = 112,      // the maker's private packets
    RTPDMX_ENCRYPT_PROFILE = 0x4000,
    RTPDMX_MAX_PACKET = 65535,    // the largest RTP packet a record may hold
    RTPDMX_UNIT_PRIVATE = 2,      // stream index of a private-data unit
};

// Results of the library's calls and of one packet.
enum : uint32_t {
    RTPDMX_OK = 0,
    RTPDMX_ERR_NULL = 0x80000000,
    RTPDMX_ERR_SHORT = 0x80000001,
    RTPDMX_ERR_VERSION = 0x80000002,
    RTPDMX_ERR_INCONSISTENT = 0x80000003,
    RTPDMX_ERR_TOO_LARGE = 0x80000004,
};

// From descriptors 0x40 (date) and 0x41 (device).
struct RTPDMX_GLOBAL_DESC {
    uint32_t nCode;          // 3-bit code of descriptor 0x40
    uint32_t dwDevice[4];    // the four values of descriptor 0x41
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

enum : uint32_t { RTPDMX_DESC_DISPLAY_SIZE = 0x1 }; // flags: descriptor 0x44 seen

// A stream's description from descriptors 0x42 and 0x44 (video) or 0x43 (audio).
struct RTPDMX_STREAM_DESC {
    int32_t nFirst;          // video: -1
    int32_t nWidth;
    int32_t nHeight;
    uint32_t nInterlace;     // byte 10 bit 7 of 0x42
    uint32_t nBCount;        // byte 10 bits 6-5
    uint32_t nField3;        // byte 11 bits 7-5
    float fFrameRate;
    uint32_t nFlags;
    uint32_t dwDisplay[4];   // the four values of 0x44
    int32_t nChannels;
    int32_t nBitsPerSample;
    int32_t nSampleRate;
    int32_t nBitRate;
};

struct RTPDMX_DESC_PAIR {
    const RTPDMX_GLOBAL_DESC* pGlobal;
    const RTPDMX_STREAM_DESC* pStream; // null for private-data units
};

struct RTPDMX_UNIT {
    uint32_t nStream;        // 0 or 1; 2 private data
    uint32_t nPayloadName;   // private data: the extension profile
    int32_t nReserved1;      // -1
    uint32_t nTimeStamp;     // RTP time stamp of the packet
    int32_t nReserved2;      // -1
    const uint8_t* pData;
    uint32_t nLength;
    uint32_t bStart;         // begins a NAL unit
    uint32_t bEnd;           // ends a NAL unit
    uint32_t bMarker;
    uint32_t nEncryptMode;
    const RTPDMX_DESC_PAIR* pDesc;
};

typedef void (*RTPDMX_UNIT_CB)(const RTPDMX_UNIT* unit, void* user);

struct RTPDMX_STREAM_PARAM {
    uint32_t nPayloadName;
    uint32_t nPayloadType;   // 0..127
    uint32_t nClock;         // Hz; kept for the caller, unused here
};

struct RTPDMX_PARAM {
    RTPDMX_STREAM_PARAM stStreams[RTPDMX_MAX_STREAMS];
    uint32_t nStreamCount;
    RTPDMX_UNIT_CB pfnUnit;  // null: the last unit is kept for the cursor
    void* pUser;
    void* pWorkMem;
    uint32_t nWorkMemSize;
};

struct RTPDMX_CURSOR {
    uint8_t* pData;          // packets are rewritten in place (FU headers)
    uint32_t nCount;         // bytes before the call
    uint32_t nLeft;          // bytes not consumed
    const RTPDMX_UNIT* pUnit;
};

struct RTPDMX_CONTEXT;

uint32_t RTPDMX_GetMemSize(RTPDMX_PARAM* param);
uint32_t RTPDMX_Create(RTPDMX_PARAM* param, RTPDMX_CONTEXT** context);
// Parses whole records; without a unit callback one record per call. 1 when
// a video packet of this call broke its sequence or a packet failed to
// parse, else 0.
uint32_t RTPDMX_InputData(RTPDMX_CURSOR* cursor, RTPDMX_CONTEXT* context);

// What the units of the next record would carry, without parsing it or
// touching any state: 1 with the payload name (the profile for private
// packets) and time stamp, 0 when the record is incomplete or yields no
// stream's units.
int RTPDMX_PeekPacket(const RTPDMX_CONTEXT* context, const uint8_t* data, uint32_t count, uint32_t* name,
                      uint32_t* timeStamp);

// The loss flag: set by a video packet out of sequence, cleared by the next
// packet in sequence of either stream.
int RTPDMX_IsLossFlagSet(const RTPDMX_CONTEXT* context);

// The result of the last packet parsed (0 or one of the codes above).
uint32_t RTPDMX_GetLastPacketResult(const RTPDMX_CONTEXT* context);
