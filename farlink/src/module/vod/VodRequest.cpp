/*
 * Lays out the request bodies that a playback sends to the device. BodyLength fixes the size from
 * type and command; BuildPlayBackRequest checks it against the room, clears that many bytes and
 * then fills in the fields, so gaps go out as zero. The time helpers also serve the session's time
 * jump. A change to a field offset has to be matched in the body length.
 */
#include "module/vod/VodRequest.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertStreamInfo.h"

namespace {

uint32_t NameLength(const char* name)
{
    // A name that fills all 100 bytes without a terminator is cut to 99 characters.
    const void* end = std::memchr(name, 0, 100);
    return end != nullptr ? static_cast<uint32_t>(static_cast<const char*>(end) - name) : 99u;
}

uint32_t BodyLength(const VOD_REQUEST& r)
{
    switch (r.dwType) {
    case VOD_PLAY_BY_NAME:
    case VOD_DOWN_BY_NAME: {
        const uint32_t n = NameLength(r.struTarget.szFileName);
        // The extended form puts a 4-byte length in front and a download flag behind, so a
        // 10-character name takes 15 bytes.
        return r.dwCommand == kVodOpenByNameEx ? n + 5 : n;
    }
    case VOD_PLAY_BY_TIME:
    case VOD_DOWN_BY_TIME:
        return r.dwCommand == kVodOpenPcNvr ? kVodPcNvrBodyLength : kVodByTimeBodyLength;
    case VOD_PLAY_BY_TIME_EX:
        return kVodByTimeExBodyLength;
    case VOD_PLAY_BY_STREAM:
        return kVodByStreamBodyLength;
    default:
        return 0;
    }
}

void ChannelAndTimes(uint8_t* p, const VOD_TARGET_BY_TIME& t)
{
    // The channel and two 24-byte times take 4 + 24 + 24 = 52 bytes, so a caller's own fields
    // start 52 bytes after p.
    wire::PutBe32(p, static_cast<uint32_t>(t.lChannel));
    PutVodTime(p + 4, t.struStart);
    PutVodTime(p + 28, t.struStop);
}

} // namespace

void PutVodTime(uint8_t* wire24, const FLK_TIME& t)
{
    wire::PutBe32(wire24, t.dwYear);
    wire::PutBe32(wire24 + 4, t.dwMonth);
    wire::PutBe32(wire24 + 8, t.dwDay);
    wire::PutBe32(wire24 + 12, t.dwHour);
    wire::PutBe32(wire24 + 16, t.dwMinute);
    wire::PutBe32(wire24 + 20, t.dwSecond);
}

void GetVodTime(const uint8_t* w, FLK_TIME* t)
{
    t->dwYear = wire::GetBe32(w);
    t->dwMonth = wire::GetBe32(w + 4);
    t->dwDay = wire::GetBe32(w + 8);
    t->dwHour = wire::GetBe32(w + 12);
    t->dwMinute = wire::GetBe32(w + 16);
    t->dwSecond = wire::GetBe32(w + 20);
}

int BuildPlayBackRequest(const VOD_REQUEST& r, uint8_t* out, size_t room)
{
    const uint32_t length = BodyLength(r);
    // Tested before the first write, so a buffer that is too short is left untouched.
    if (length > room) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::memset(out, 0, length);
    const uint8_t download = VodIsDownload(r.dwType) ? 1 : 0;
    const VOD_TARGET_BY_TIME& t = r.struTarget.struTime;
    switch (r.dwType) {
    case VOD_PLAY_BY_NAME:
    case VOD_DOWN_BY_NAME: {
        const uint32_t n = NameLength(r.struTarget.szFileName);
        if (r.dwCommand == kVodOpenByNameEx) {
            wire::PutBe32(out, n);
            std::memcpy(out + 4, r.struTarget.szFileName, n);
            out[4 + n] = download;
        } else {
            std::memcpy(out, r.struTarget.szFileName, n);
        }
        break;
    }
    case VOD_PLAY_BY_TIME:
    case VOD_DOWN_BY_TIME:
        if (r.dwCommand == kVodOpenPcNvr) {
            char address[144];
            std::memcpy(address, r.szPcNvrAddr, sizeof address);
            ConvertIpAddr(out, address, 0, 0);
            // High byte first: port 8000, 0x1F40, goes out as 1F 40.
            out[24] = static_cast<uint8_t>(r.wPcNvrPort >> 8);
            out[25] = static_cast<uint8_t>(r.wPcNvrPort);
            std::memcpy(out + 28, r.szPcNvrTextA, 64);
            std::memcpy(out + 92, r.szPcNvrTextB, 48);
            // 140 + 52 ends exactly at the 192 bytes of this body.
            ChannelAndTimes(out + 140, t);
        } else {
            ChannelAndTimes(out, t);
            out[52] = t.byCond1;
            out[53] = download;
            out[54] = t.byCond2;
            out[55] = t.byCond3;
            wire::PutBe32(out + 56, t.dwCondWord);
        }
        break;
    case VOD_PLAY_BY_TIME_EX:
        ChannelAndTimes(out, t);
        wire::PutBe32(out + 52, t.dwWordA);
        wire::PutBe32(out + 56, t.dwWordB);
        break;
    case VOD_PLAY_BY_STREAM: {
        const VOD_TARGET_BY_STREAM& s = r.struTarget.struStream;
        FLK_STREAM_INFO info = s.struStream;
        // This form opens with its whole length, these 4 bytes included.
        wire::PutBe32(out, kVodByStreamBodyLength);
        ConvertStreamInfo(out + 4, &info, 0);
        PutVodTime(out + 76, s.struStart);
        PutVodTime(out + 100, s.struStop);
        out[124] = s.byCond2;
        out[125] = s.byCond3;
        out[126] = s.byCond1;
        // Byte 127 and bytes 132 to 155 are not filled in here and keep the zeros of the memset.
        wire::PutBe32(out + 128, s.dwCondWord);
        break;
    }
    default:
        break;
    }
    return static_cast<int>(length);
}

void BuildVodConvertBody(const uint8_t* record, uint8_t* wire28)
{
    std::memset(wire28, 0, 28);
    std::memcpy(wire28, record, 4);
    uint32_t a = 0;
    uint32_t b = 0;
    uint16_t c = 0;
    // The fields are copied out because the record is a plain byte pointer that need not be
    // aligned for 32-bit reads.
    std::memcpy(&a, record + 4, 4);
    std::memcpy(&b, record + 8, 4);
    std::memcpy(&c, record + 12, 2);
    wire::PutBe32(wire28 + 4, a);
    wire::PutBe32(wire28 + 8, b);
    wire28[12] = static_cast<uint8_t>(c >> 8);
    wire28[13] = static_cast<uint8_t>(c);
    std::memcpy(wire28 + 14, record + 14, 7);
}
