// Program and transport stream tests, with the maker's descriptors and the stream types.
#include <cstring>

#include "ProbeTests.h"

namespace mediaprobe {
namespace {

// Recognises MPEG program and transport streams by following their own tables to the list of
// elementary streams. A program stream is walked from pack to stream map, a transport stream from
// the program association table to the program map table. Both paths collect stream types and the
// maker's descriptor values in one findings record, which is copied to the caller's records only
// once a map is accepted. The maker's mark must come before the descriptors that depend on it.
// Damaged data leads to a search for the next plausible start, until the data runs out.
struct MpegFindings {
    uint32_t videoType = 0, audioType = 0;
    bool hasVideo = false, hasAudio = false;
    // Set by a descriptor with the letters ZQ. Until then the maker's size and audio descriptors
    // are passed over, as are the descriptors of single streams.
    bool makerSeen = false;
    // The interval is the time of one frame in 1/90000 second units, so 3600 means 25 frames per
    // second.
    uint32_t width = 0, height = 0, interval = 0;
    uint32_t channels = 0, sampleRate = 0, bitRate = 0;
};

// Walks one descriptor loop; a length running past the loop ends it.
void ReadDescriptors(const uint8_t* p, long length, MpegFindings* f) {
    long at = 0;
    while (length - at >= 2) {
        const uint8_t tag = p[at];
        const uint8_t len = p[at + 1];
        // The two bytes already read for tag and length are taken off, so a descriptor may end
        // exactly at the end of the loop but not past it.
        if (len > length - at - 2) return;
        const uint8_t* d = p + at;  // byte 0 is the tag
        if (tag >= 0x40 && tag <= 0x44) {
            // Required lengths for tags 0x40 to 0x44. Another length ends the loop, and a match
            // guarantees that the fixed offsets read below lie inside the descriptor.
            static const uint8_t kLength[5] = {14, 18, 14, 10, 10};
            if (len != kLength[tag - 0x40]) return;
            if (tag <= 0x41) {
                if (d[2] == 'Z' && d[3] == 'Q') f->makerSeen = true;
            } else {
                if (tag == 0x42 && f->makerSeen) {
                    f->width = Be16(d + 6);
                    f->height = Be16(d + 8);
                    // A 23-bit number: 16 bits from bytes 13 and 14, then the top 7 bits of byte
                    // 15. Bytes 00 1C 20 give 28 * 128 + 16 = 3600.
                    f->interval = uint32_t(Be16(d + 13)) << 7 | d[15] >> 1;
                } else if (tag == 0x43 && f->makerSeen) {
                    // The low bit tells mono from stereo: 0 gives 1 channel, 1 gives 2.
                    f->channels = (d[4] & 1) + 1u;
                    // A 22-bit number, 16 bits and then the top 6 of the next byte: 00 7D 00 gives
                    // 125 * 64 = 8000. The bit rate is packed in the same way.
                    f->sampleRate = uint32_t(Be16(d + 5)) << 6 | d[7] >> 2;
                    f->bitRate = uint32_t(Be16(d + 8)) << 6 | d[10] >> 2;
                }
            }
        }
        at += 2 + len;
    }
}

bool IsVideoType(uint32_t t, bool programStream) {
    switch (t) {
    case 0x01: case 0x02: case 0x10: case 0x1B: case 0xB0: case 0xB1: return true;
    // These types count as video only in a program stream; a transport stream carrying them gets
    // no video from them.
    case 0x24: case 0x80: case 0xB2: return programStream;
    default: return false;
    }
}

bool IsAudioType(uint32_t t, bool programStream) {
    switch (t) {
    case 0x03: case 0x04: case 0x0F: case 0x90: case 0x91: case 0x92: case 0x93: case 0x96: case 0x99:
    case 0x9C: case 0x9D: return true;
    case 0x98: return programStream;
    default: return false;
    }
}

// Translates stream types to the codes shared with the other tests, so H.264 gives 0x100 here as
// avc1 does in MP4. A type added to IsVideoType needs a case here too, or ApplyMpeg sees 0 and
// does not count the video.
uint16_t VideoCode(uint32_t t) {
    switch (t) {
    case 0x01: case 0x02: return 2;
    case 0x10: return 3;
    case 0x1B: return 0x100;
    case 0x24: case 0xB2: return 5;
    case 0x80: return 6;
    case 0xB0: return 1;
    case 0xB1: return 4;
    default: return 0;
    }
}

// Covers the types IsAudioType accepts; the two lists have to change together, as for video.
uint16_t AudioCode(uint32_t t) {
    switch (t) {
    case 0x03: case 0x04: return 0x2000;
    case 0x0F: return 0x2001;
    case 0x90: return 0x7111;
    case 0x91: return 0x7110;
    case 0x92: return 0x7221;
    case 0x93: return 0x7231;
    case 0x96: return 0x7260;
    case 0x98: return 0x7262;
    case 0x99: return 0x7290;
    case 0x9C: return 0x7001;
    case 0x9D: return 0x7000;
    default: return 0;
    }
}

// Of several streams of one kind the last one listed wins; types in neither list are ignored.
void NoteEntry(uint32_t type, bool programStream, MpegFindings* f) {
    if (IsVideoType(type, programStream)) {
        f->videoType = type;
        f->hasVideo = true;
    } else if (IsAudioType(type, programStream)) {
        f->audioType = type;
        f->hasAudio = true;
    }
}

void ApplyMpeg(const MpegFindings& f, uint16_t format, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info) {
    result->systemFormat = format;
    const uint16_t video = f.hasVideo ? VideoCode(f.videoType) : 0;
    const uint16_t audio = f.hasAudio ? AudioCode(f.audioType) : 0;
    result->videoCodec = video;
    result->audioCodec = audio;
    // Audio details come only from the maker's descriptors, so for other streams the codec is
    // reported and these fields stay as they were.
    if (f.makerSeen) {
        result->channels = static_cast<uint8_t>(f.channels);
        result->sampleRate = f.sampleRate;
        result->bitRate = f.bitRate;
        result->bitsPerSample = 16;
    }
    if (!info) return;
    info->systemFormat = format;
    info->video[0].codec = video;
    if (video) info->videoCount = 1;
    info->video[0].width = f.width;
    info->video[0].height = f.height;
    // 90000 / 3600 gives 25, which is also the answer when no interval was found.
    info->video[0].frameRate = f.interval ? 90000 / f.interval : 25;
    info->audio[0].codec = audio;
    if (audio) info->audioCount = 1;
    if (f.makerSeen) {
        info->audio[0].channels = static_cast<uint8_t>(f.channels);
        info->audio[0].bitsPerSample = 16;
        info->audio[0].sampleRate = f.sampleRate;
        info->audio[0].bitRate = f.bitRate;
    }
}

bool StartCodeAt(const uint8_t* d, long length, long at) {
    // Asking for four bytes, not three, lets the caller read the stream id at at + 3 straight
    // after a match.
    return length - at >= 4 && d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 1;
}

long Resync(const uint8_t* d, long length, long from) {
    for (long i = from; length - i >= 4; ++i) {
        if (d[i] || d[i + 1] || d[i + 2] != 1) continue;
        // Only these ids are taken as a new start, which makes a chance 00 00 01 inside picture
        // data less likely to mislead the walk.
        switch (d[i + 3]) {
        case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBF: case 0xC0: case 0xE0: return i;
        default: break;
        }
    }
    return -1;
}

// Reads a program stream map at `at` (after a pack): false when malformed.
bool ReadMap(const uint8_t* d, long length, long at, MpegFindings* f) {
    if (length - at < 6) return false;
    const long mapLength = Be16(d + at + 4);
    // The length counts the bytes after its own field, so the whole map is mapLength + 6 bytes.
    // 1018 is the largest value the MPEG standard allows.
    if (mapLength > 1018 || mapLength + 6 > length - at) return false;
    const uint8_t* m = d + at;
    if (mapLength < 6) return false;
    const long infoLength = Be16(m + 8);
    // Ten fixed bytes, the descriptor loop and the two-byte length after it must fit. This is the
    // last way to return false, so a rejected map leaves the findings untouched.
    if (10 + infoLength + 2 > mapLength + 6) return false;
    ReadDescriptors(m + 10, infoLength, f);
    long pos = 10 + infoLength;
    pos += 2;  // the elementary-stream-map length
    // The last four bytes of the map are its checksum. With mapLength 18 and no descriptors the
    // map is 24 bytes, the entries fill 12 to 19 and the loop stops at 20.
    while (pos < mapLength + 2) {
        if (pos + 4 > mapLength + 6) break;
        const uint32_t type = m[pos];
        const long esInfo = Be16(m + pos + 2);
        // An entry that runs past the map ends the list, but the entries before it still count and
        // the map is accepted.
        if (pos + 4 + esInfo > mapLength + 6) break;
        NoteEntry(type, true, f);
        if (f->makerSeen) ReadDescriptors(m + pos + 4, esInfo, f);
        pos += 4 + esInfo;
    }
    return true;
}

}  // namespace

int TestProgramStream(const uint8_t* d, long length, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info) {
    MpegFindings f;
    bool packSeen = false;
    long at = 0;
    while (at < length) {
        bool bad = false;
        if (!StartCodeAt(d, length, at)) {
            bad = true;
        } else {
            const uint8_t code = d[at + 3];
            if (code == 0xBA) {
                // An MPEG-2 pack header has at least 14 bytes and the bits 01 at the top of byte
                // 4, hence the range 0x40 to 0x7F.
                if (length - at < 14 || d[at + 4] < 0x40 || d[at + 4] > 0x7F) {
                    bad = true;
                } else {
                    // The low three bits of byte 13 count stuffing bytes: 0xFA gives 2, so the
                    // next unit starts 16 bytes after this one.
                    long next = at + 14 + (d[at + 13] & 7);
                    if (next > length) return -2;
                    if (StartCodeAt(d, length, next) && d[next + 3] == 0xBB) {
                        if (length - next < 12) return -2;
                        // The low seven bits here are reserved and all ones in a genuine system
                        // header; otherwise the pack is dropped and the search goes on.
                        if ((d[next + 11] & 0x7F) != 0x7F) {
                            bad = true;
                        } else {
                            next += 6 + Be16(d + next + 4);
                            if (next > length) return -2;
                        }
                    }
                    if (!bad) {
                        packSeen = true;
                        at = next;
                        continue;
                    }
                }
            } else if (code == 0xBC) {
                if (length - at < 6) return -2;
                const long mapLength = Be16(d + at + 4);
                // A map counts only after a valid pack; an earlier one is stepped over by its
                // length.
                if (!packSeen) {
                    if (at + 6 + mapLength > length) return -2;
                    at += 6 + mapLength;
                    continue;
                }
                if (ReadMap(d, length, at, &f)) {
                    ApplyMpeg(f, 2, result, info);
                    if (info) info->origin = f.makerSeen ? 1 : 0;
                    return 0;
                }
                bad = true;
            } else {
                if (length - at < 6) return -2;
                // Other units are skipped by the 16-bit length after their start code. A length of
                // 0 moves on just six bytes, and Resync finds the next start if none is there.
                const long next = at + 6 + Be16(d + at + 4);
                if (next > length) return -2;
                at = next;
                continue;
            }
        }
        if (bad) {
            // Starting one byte further on keeps the same bad unit from being found again.
            at = Resync(d, length, at + 1);
            if (at < 0) return -2;
        }
    }
    return -2;
}

int TestTransportStream(const uint8_t* d, long length, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info) {
    MpegFindings f;
    uint32_t program = 0, pmtPid = 0;
    bool havePmt = false;
    long at = 0;
    while (length - at >= 188) {
        const uint8_t* p = d + at;
        bool bad = p[0] != 0x47;
        if (!bad) {
            // 1 means payload only and 3 an adaptation field before the payload; packets with the
            // other two values carry no payload and are skipped.
            const uint32_t afc = (p[3] >> 4) & 3;
            const uint32_t pid = (p[1] & 0x1F) << 8 | p[2];
            long payload = 4;
            if (afc == 3) {
                if (p[4] > 183) bad = true;
                payload = 5 + p[4];
            } else if (afc != 1) {
                at += 188;
                continue;
            }
            // PID 0 carries the association table. The map's PID is known only after that table
            // was read, so map packets before it are passed over.
            if (!bad && (pid == 0 || (havePmt && pid == pmtPid))) {
                // When a section starts in this packet, a pointer byte comes first and tells how
                // many bytes to skip before it.
                if (p[1] & 0x40) {
                    if (payload >= 188) { bad = true; }
                    else payload += 1 + p[payload];
                }
                if (!bad && payload + 3 > 188) bad = true;
                const uint8_t* s = p + payload;
                const long room = 188 - payload;
                long sectionLength = 0;
                if (!bad) {
                    sectionLength = (s[1] & 0x0F) << 8 | s[2];
                    // The section must lie wholly inside this packet; a longer one is treated as
                    // bad. Later reads of the table depend on this bound.
                    if ((s[1] & 0x40) || sectionLength + 3 > room) bad = true;
                }
                if (!bad && pid == 0) {
                    // Entries run from byte 8 up to the four checksum bytes. A length of 13 means
                    // 16 bytes in all, so there is one entry at 8 and the loop stops at 12.
                    for (long e = 8; e < sectionLength - 1 && e + 4 <= sectionLength + 3; e += 4) {
                        const uint32_t number = Be16(s + e);
                        // Program number 0 names the network table rather than a program. With
                        // several programs the last one is followed.
                        if (number) {
                            program = number;
                            pmtPid = (s[e + 2] & 0x1F) << 8 | s[e + 3];
                            havePmt = true;
                        }
                    }
                    at += 188;
                    continue;
                }
                if (!bad) {
                    // A length of 9 is the least that makes bytes 10 and 11 readable; a map for
                    // another program is ignored.
                    if (sectionLength < 9 || Be16(s + 3) != program) {
                        at += 188;
                        continue;
                    }
                    const long infoLength = (s[10] & 0x0F) << 8 | s[11];
                    if (12 + infoLength > sectionLength + 3) {
                        bad = true;
                    } else {
                        ReadDescriptors(s + 12, infoLength, &f);
                        long e = 12 + infoLength;
                        // Each entry is five bytes plus its descriptors, and the list ends before
                        // the checksum. Unlike in ReadMap, an entry that runs over spoils the
                        // whole section.
                        while (!bad && e < sectionLength - 1) {
                            if (e + 5 > sectionLength + 3) { bad = true; break; }
                            const uint32_t type = s[e];
                            const long esInfo = (s[e + 3] & 0x0F) << 8 | s[e + 4];
                            if (e + 5 + esInfo > sectionLength + 3) { bad = true; break; }
                            NoteEntry(type, false, &f);
                            if (f.makerSeen) ReadDescriptors(s + e + 5, esInfo, &f);
                            e += 5 + esInfo;
                        }
                        // The answer is given only at the section whose number equals the last
                        // section number; findings of earlier sections are kept and added to.
                        if (!bad && s[6] == s[7]) {
                            ApplyMpeg(f, 3, result, info);
                            if (info) info->origin = f.makerSeen ? 1 : (pmtPid == 0xFF || pmtPid == 0x62) ? 3 : 0;
                            return 0;
                        }
                        if (!bad) {
                            at += 188;
                            continue;
                        }
                    }
                }
            } else if (!bad) {
                at += 188;
                continue;
            }
        }
        // Resynchronise on the next sync byte.
        long next = at + 1;
        while (next < length && d[next] != 0x47) ++next;
        // With no sync byte left this equals length, which ends the loop.
        at = next;
    }
    return -2;
}

int TestMpegFile(FILE* file, MEDIA_PROBE_RESULT* result, unsigned char* work, int workSize, MEDIA_PROBE_INFO* info) {
    const long n = FillWorkBuffer(file, work, workSize);
    if (n < 1024) return -2;
    // The program stream test writes its outputs only when it succeeds, so the transport test
    // starts with them unchanged.
    if (TestProgramStream(work, n, result, info) == 0) return 0;
    return TestTransportStream(work, n, result, info);
}

}  // namespace mediaprobe
