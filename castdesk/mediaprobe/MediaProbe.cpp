// The probe's entries: the order of the tests and the records they fill.
#include <cstring>

#include "ProbeTests.h"

using namespace mediaprobe;

namespace {

// Closes the file on whichever return is taken; `file` must not be null, so it is made after the
// fopen check.
struct FileCloser {
    FILE* file;
    ~FileCloser() { fclose(file); }
};

// A test may leave the file position anywhere, so this goes before each one; if the seek fails,
// that test is skipped.
bool Rewind(FILE* file) { return SeekTo(file, 0, SEEK_SET) == 0; }

// The first test to return 0 wins, so the order settles a file that more than one would accept.
int RunFileTests(FILE* file, const char* path, MEDIA_PROBE_RESULT* result, unsigned char* work, int workSize,
                 MEDIA_PROBE_INFO* info) {
    if (Rewind(file) && TestMp4File(file, result, work, info) == 0) return 0;
    if (Rewind(file) && TestOrvFile(file, result, work, workSize, info) == 0) {
        if (info) info->origin = 1;
        return 0;
    }
    if (Rewind(file) && TestMpegFile(file, result, work, workSize, info) == 0) return 0;
    if (Rewind(file) && TestAviFile(file, result, work, workSize, info) == 0) return 0;
    // The remaining tests fill `info` alone and take no `result`, so without it they would have
    // nowhere to report a match.
    if (!info) return MEDIA_PROBE_NO_MATCH;
    if (Rewind(file) && TestJpegFile(file, work, workSize, info) == 0) return 0;
    if (Rewind(file) && TestMp3File(file, info) == 0) return 0;
    if (Rewind(file) && TestAsfFile(file, info) == 0) return 0;
    if (Rewind(file) && TestRawVideoFile(file, work, workSize, info) == 0) {
        // Case-sensitive, and the whole path is searched, folders included; a path with both words
        // gets 8.
        if (strstr(path, "sdv"))
            info->origin = 8;
        else if (strstr(path, "h3crd"))
            info->origin = 4;
        return 0;
    }
    return MEDIA_PROBE_NO_MATCH;
}

}  // namespace

int MediaProbe_DetectFileEx(const char* path, MEDIA_PROBE_RESULT* result, unsigned char* workBuffer, int workSize,
                            MEDIA_PROBE_INFO* info) {
    if (!path || !result || !workBuffer || workSize == 0) return MEDIA_PROBE_E_ARGUMENT;
    // Cleared ahead of fopen, so a file that cannot be opened leaves zeroed records, while bad
    // arguments leave them untouched.
    memset(result, 0, sizeof *result);
    if (info) memset(info, 0, sizeof *info);
    FILE* file = fopen(path, "rb");
    if (!file) return MEDIA_PROBE_E_OPEN;
    FileCloser closer{file};
    return RunFileTests(file, path, result, workBuffer, workSize, info);
}

int MediaProbe_DetectFile(const char* path, MEDIA_PROBE_RESULT* result, unsigned char* workBuffer, int workSize) {
    // With no `info` the last four tests are not run, so a file that MediaProbe_DetectFileEx knows
    // by them ends as no match here.
    return MediaProbe_DetectFileEx(path, result, workBuffer, workSize, nullptr);
}

// `info` is not cleared here, as it is for files; MediaProbe_GetStreamInfo does so before its
// call. The last two tests do not take it, so a match there fills `result` alone.
int MediaProbe_DetectStreamEx(const unsigned char* data, int length, MEDIA_PROBE_RESULT* result,
                              MEDIA_PROBE_INFO* info) {
    if (!data || length <= 0 || !result) return MEDIA_PROBE_E_ARGUMENT;
    memset(result, 0, sizeof *result);
    const long n = length;
    if (TestOrvData(data, n, result, info) == 0) return 0;
    if (TestTransportStream(data, n, result, info) == 0) return 0;
    if (TestProgramStream(data, n, result, info) == 0) return 0;
    if (TestAviData(data, n, result, info) == 0) return 0;
    if (TestRtpData(data, n, result) == 0) return 0;
    if (TestMp4Marks(data, n, result) == 0) return 0;
    return MEDIA_PROBE_NO_MATCH;
}

int MediaProbe_DetectStream(const unsigned char* data, int length, MEDIA_PROBE_RESULT* result) {
    return MediaProbe_DetectStreamEx(data, length, result, nullptr);
}

int MediaProbe_GetStreamInfo(const unsigned char* data, int length, MEDIA_PROBE_INFO* info) {
    if (!info) return 1;
    memset(info, 0, sizeof *info);
    MEDIA_PROBE_RESULT result;
    const int rc = MediaProbe_DetectStreamEx(data, length, &result, info);
    // `result` may be read only past this point: on bad arguments it was never cleared.
    if (rc != 0) return rc;
    info->reserved0 = result.reserved0;
    info->reserved1 = result.reserved1;
    info->systemFormat = result.systemFormat;
    // Both counts become 1 even where a codec is 0, so a reader has to look at the codec itself.
    info->videoCount = 1;
    info->video[0].codec = result.videoCodec;
    info->video[0].duration = 0;
    info->video[0].frameCount = 0;
    info->video[0].reserved = 0;
    info->audioCount = 1;
    info->audio[0].codec = result.audioCodec;
    info->audio[0].channels = result.channels;
    info->audio[0].bitsPerSample = result.bitsPerSample;
    info->audio[0].sampleRate = result.sampleRate;
    info->audio[0].duration = 0;
    info->audio[0].reserved = 0;
    info->privateCount = 0;
    return 0;
}

int MediaProbe_GetFileInfo(const char* path, MEDIA_PROBE_INFO* info, unsigned char* workBuffer, int workSize) {
    MEDIA_PROBE_RESULT result;
    const int rc = MediaProbe_DetectFileEx(path, &result, workBuffer, workSize, info);
    if (rc != 0) return rc;
    if (!info) return 0;
    info->reserved0 = result.reserved0;
    info->reserved1 = result.reserved1;
    // For these values the test's own record stands: an AVI file (7) with known video alone keeps
    // an audioCount of 0. Other values get `result` copied in and both counts set to 1.
    switch (info->systemFormat) {
    case 0: case 5: case 7: case 8: case 9: case 11:
        return 0;
    default:
        break;
    }
    info->systemFormat = result.systemFormat;
    info->video[0].codec = result.videoCodec;
    info->video[0].duration = 0;
    info->video[0].frameCount = 0;
    info->video[0].reserved = 0;
    info->audio[0].codec = result.audioCodec;
    info->audio[0].channels = result.channels;
    info->audio[0].bitsPerSample = result.bitsPerSample;
    info->audio[0].sampleRate = result.sampleRate;
    info->audio[0].bitRate = result.bitRate;
    info->audio[0].duration = 0;
    info->audio[0].reserved = 0;
    info->videoCount = 1;
    info->audioCount = 1;
    return 0;
}
