/*
 * Wraps one converter handle and decides which container, video and audio combinations can be read
 * or written. GetFileInfo or GetSourceMediaInfo fills m_stSrcInfo; UpdateFormatNames turns its
 * codes into names and table indexes; IsSupported looks those indexes up. For the target, the
 * caller sets a container index and then asks for video choices and, for one video, audio choices.
 * Those two read a table that stays all zero until BuildSupportTable or IsSupported has run, so
 * one of these must come first. Calls into the converter report through Ok, which keeps the last
 * failure code.
 */
#include "ConvertSession.h"

#include <cstring>

namespace {

struct CodeName {
    int32_t code;
    const char* name;
};

// The names a source's codes show as.
const CodeName kContainerNames[] = {
    {1, "ORV"}, {2, "MPEG2_PS"}, {3, "MPEG2_TS"}, {4, "RTP"}, {5, "MP4"}, {6, "ASF"}, {7, "AVI"},
    {32, "MOV"}, {33, "3GP"}, {34, "MKV"}, {35, "WEBM"}, {36, "FLV"}, {37, "SWF"}, {38, "RM"},
};
// Wider than kVideoIndex: a source can have a name to show and still no index. VP8 is named here,
// but IsSupported refuses it.
const CodeName kVideoNames[] = {
    {0, "NONE"}, {1, "ORV264"}, {2, "MPEG2"}, {3, "MPEG4"}, {4, "MJPEG"}, {0x100, "H264"},
    {0x801, "YV12"}, {0x802, "H263"}, {0x803, "FFH264"}, {0x811, "MS_MPEGV1"}, {0x812, "MS_MPEGV2"},
    {0x813, "MS_MPEGV3"}, {0x821, "WMV1"}, {0x822, "WMV2"}, {0x823, "FLV1"}, {0x824, "FLASHSV"},
    {0x825, "VP8"}, {0x826, "MXPEG"},
};
const CodeName kAudioNames[] = {
    {0, "NONE"}, {0x2000, "MP2"}, {0x2001, "AAC"}, {0x7110, "G711U"}, {0x7111, "G711A"},
    {0x7221, "G722"}, {0x7231, "G723_1"}, {0x7262, "G726"}, {0x7290, "G729"}, {0x8001, "PCM"},
    {0x8002, "MP3"}, {0x8003, "AMR_NB"}, {0x8004, "AMR_WB"}, {0x8005, "DTS"}, {0x8007, "VORBIS"},
    {0x8008, "DVAUDIO"}, {0x8010, "WMAV1"}, {0x8011, "WMAV2"}, {0x8012, "WMAVOICE"},
    {0x8013, "WMAPRO"}, {0x8014, "WMALOSSLESS"}, {0x8015, "FLAC"},
};

// The index tables: the code of each index (also the source code mapped to it),
// the target name and, for containers, the extension.
struct Container {
    // Codes do not follow the index order: 3GP has index 5 and code 33, MOV index 6 and code 32.
    // Support rows and choices use the index, the converter's media info uses the code.
    int32_t code;
    const char* name;
    // Not unique: indexes 0 and 4 both use ".mp4", so the extension does not lead back to one
    // container.
    const char* ext;
};
const Container kContainers[CONTAINER_COUNT] = {
    {1, "ORV", ".mp4"}, {2, "PS", ".ps"}, {3, "TS", ".ts"}, {4, "RTP", ".rtp"}, {5, "MP4", ".mp4"},
    {33, "3GP", ".3gp"}, {32, "MOV", ".mov"}, {7, "AVI", ".avi"}, {6, "ASF", ".asf"}, {34, "MKV", ".mkv"},
};
const CodeName kVideoIndex[VIDEO_CODEC_COUNT] = {
    {1, "ORV264"}, {2, "MPEG2"}, {3, "MPEG4"}, {0x100, "H264"}, {4, "MJPEG"},
    {0x811, "MS_MPEG4V1"}, {0x812, "MS_MPEG4V2"}, {0x813, "MS_MPEG4V3"}, {0x822, "WMV2"},
};
// G711A comes before G711U here although its code is the higher one. The audio mask bits follow
// this order, so a moved entry needs its bit moved too. Code 0 has an index, which lets a source
// without audio pass as supported.
const CodeName kAudioIndex[AUDIO_CODEC_COUNT] = {
    {0x2000, "MP2"}, {0x2001, "AAC"}, {0x7111, "G711A"}, {0x7110, "G711U"}, {0x7221, "G722"},
    {0x7231, "G723_1"}, {0x7262, "G726"}, {0x8011, "WMAV2"}, {0, "NONE"},
};

// Video indexes.
enum : unsigned { ORV264 = 1u << 0, MPEG2 = 1u << 1, MPEG4 = 1u << 2, H264 = 1u << 3, MJPEG = 1u << 4,
                  MSV1 = 1u << 5, MSV2 = 1u << 6, MSV3 = 1u << 7, WMV2 = 1u << 8 };
// Audio indexes.
enum : unsigned { MP2 = 1u << 0, AAC = 1u << 1, G711A = 1u << 2, G711U = 1u << 3, G722 = 1u << 4,
                  G7231 = 1u << 5, G726 = 1u << 6, WMAV2 = 1u << 7, ANONE = 1u << 8 };

// One row: every video of the mask pairs with every audio of the mask.
struct SupportRow {
    int container;
    // Bit v stands for kVideoIndex[v]; WMV2, for example, is bit 8 and index 8. The two orders
    // must stay the same, or rows would allow the wrong codecs.
    unsigned video;
    // Bit a stands for kAudioIndex[a], up to ANONE at bit 8.
    unsigned audio;
};

const SupportRow kSourceRows[] = {
    {0, ORV264 | MPEG4 | H264, MP2 | G711A | G711U | G722 | G7231 | G726 | ANONE},
    {1, ORV264 | MPEG2 | MPEG4 | H264 | MJPEG, MP2 | AAC | G711A | G711U | G722 | G7231 | G726 | ANONE},
    {2, ORV264 | MPEG2 | MPEG4 | H264 | MJPEG, MP2 | AAC | G711A | G711U | G722 | G7231 | G726 | ANONE},
    {3, MPEG4 | H264 | MJPEG, MP2 | AAC | G711A | G711U | G722 | G726 | ANONE},
    {4, MPEG4 | H264 | MJPEG, AAC | G711A | G711U | ANONE},
    {5, MPEG4 | H264 | MJPEG, AAC | G711A | G711U | ANONE},
    {6, MPEG4 | H264 | MJPEG, AAC | G711A | G711U | ANONE},
    {7, MPEG4 | H264 | MJPEG | MSV1 | MSV2 | MSV3 | WMV2, MP2 | G711A | G711U | WMAV2 | ANONE},
    {8, MPEG4 | H264 | MJPEG | MSV1 | MSV2 | MSV3 | WMV2, MP2 | WMAV2 | ANONE},
    {9, MPEG2 | MPEG4 | H264 | MJPEG | MSV1 | MSV2 | MSV3 | WMV2, MP2 | AAC | G711A | G711U | WMAV2 | ANONE},
};

// A container may have several rows when the allowed audio depends on the video. Container 2 takes
// G722 with H264 or MJPEG but not with MPEG2, so one combined mask would allow too much.
const SupportRow kTargetRows[] = {
    {0, MPEG4 | H264, MP2 | G711A | G711U | G722 | G726 | ANONE},
    {1, MPEG2 | MPEG4 | H264 | MJPEG, MP2 | AAC | G711A | G711U | G722 | G726 | ANONE},
    {2, MPEG2, MP2 | AAC | ANONE},
    {2, MPEG4, MP2 | AAC | G711A | G711U | ANONE},
    {2, H264 | MJPEG, MP2 | AAC | G711A | G711U | G722 | G726 | ANONE},
    {3, MPEG4 | H264 | MJPEG, MP2 | AAC | G711A | G711U | G722 | G726 | ANONE},
    {4, MPEG4 | H264 | MJPEG, AAC | G711A | G711U | ANONE},
    {5, MPEG4 | H264 | MJPEG, AAC | G711A | G711U | ANONE},
    {6, MPEG4 | H264 | MJPEG, AAC | G711A | G711U | ANONE},
    {7, MPEG4 | H264 | MJPEG | MSV1 | MSV2 | MSV3 | WMV2, MP2 | G711A | G711U | WMAV2 | ANONE},
    {8, H264 | MJPEG | MSV1 | MSV2 | MSV3 | WMV2, WMAV2 | ANONE},
    {9, MPEG2 | H264 | MJPEG | MSV1 | MSV2 | MSV3 | WMV2, MP2 | AAC | G711A | G711U | WMAV2 | ANONE},
};

// Expands each row into single cells. Row {2, MPEG2, MP2 | AAC | ANONE} has video bit 1 and audio
// bits 0, 1 and 8, so it sets [2][1][0], [2][1][1] and [2][1][8]. It writes only ones, which lets
// rows of the same container add up but means the table must be zeroed beforehand.
template <size_t N>
void FillTable(uint8_t (&table)[CONTAINER_COUNT][VIDEO_CODEC_COUNT][AUDIO_CODEC_COUNT], const SupportRow (&rows)[N])
{
    for (const SupportRow& r : rows)
        for (int v = 0; v < VIDEO_CODEC_COUNT; ++v)
            for (int a = 0; a < AUDIO_CODEC_COUNT; ++a)
                if ((r.video >> v & 1u) && (r.audio >> a & 1u))
                    table[r.container][v][a] = 1;
}

template <size_t N>
QString NameOf(const CodeName (&table)[N], int32_t code)
{
    for (const CodeName& e : table)
        if (e.code == code)
            return QString::fromLatin1(e.name);
    // An unknown code gives an empty name, unlike code 0 in the video and audio tables, which
    // shows as "NONE".
    return QString();
}

template <size_t N>
int IndexOf(const CodeName (&table)[N], int32_t code)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i].code == code)
            return static_cast<int>(i);
    // -1 because 0 is a valid index; callers must check for it before using the result as a
    // subscript.
    return -1;
}

}  // namespace

CConvertSession::CConvertSession()
{
    std::memset(&m_stSrcInfo, 0, sizeof m_stSrcInfo);
    std::memset(&m_stDstInfo, 0, sizeof m_stDstInfo);
    std::memset(m_bySrcSupport, 0, sizeof m_bySrcSupport);
    std::memset(m_byDstSupport, 0, sizeof m_byDstSupport);
    // Unused choice slots hold -1, since 0 would mean the first codec of the table.
    for (int i = 0; i < VIDEO_CODEC_COUNT; ++i)
        m_nVideoChoices[i] = -1;
    for (int i = 0; i < AUDIO_CODEC_COUNT; ++i)
        m_nAudioChoices[i] = -1;
}

CConvertSession::~CConvertSession() { DestroyHandle(); }

// Turns a converter result into success or failure. A success does not clear m_nLastResult, so the
// code of an earlier failure stays readable until CreateHandle resets it or another failure
// replaces it.
bool CConvertSession::Ok(int32_t result)
{
    if (result != 0)
        m_nLastResult = result;
    return result == 0;
}

bool CConvertSession::CreateHandle()
{
    // Releases the earlier handle first, so a session can be reused without leaking one.
    DestroyHandle();
    m_nLastResult = 0;
    m_hConvert = RCL_CreateHandle();
    return m_hConvert != nullptr;
}

void CConvertSession::DestroyHandle()
{
    if (m_hConvert) {
        RCL_DestroyHandle(m_hConvert);
        // Cleared so that a second call, such as the one from the destructor, does not release the
        // handle twice.
        m_hConvert = nullptr;
    }
}

// Writes only the fields named here; anything else in the target struct keeps the caller's value.
// A new field that callers should receive has to be added to this list.
void CConvertSession::CopyMediaFields(const RCL_MEDIA_INFO& from, RCL_MEDIA_INFO* to)
{
    to->nSystemFormat = from.nSystemFormat;
    to->nVideoFormat = from.nVideoFormat;
    to->nVideoBitrate = from.nVideoBitrate;
    to->fFrameRate = from.fFrameRate;
    to->wWidth = from.wWidth;
    to->wHeight = from.wHeight;
    to->nAudioFormat = from.nAudioFormat;
    to->wChannels = from.wChannels;
    to->nSampleRate = from.nSampleRate;
    to->nAudioBitrate = from.nAudioBitrate;
}

bool CConvertSession::GetFileInfo(const char* pSrcPath, RCL_MEDIA_INFO* pInfo)
{
    std::memset(&m_stSrcInfo, 0, sizeof m_stSrcInfo);
    if (!Ok(RCL_GetFileInfo(m_hConvert, pSrcPath, &m_stSrcInfo))) {
        // Cleared again because a failed call may have filled part of the struct. With zeros,
        // UpdateFormatNames finds no container or video index, so IsSupported answers false. The
        // caller's pInfo is not touched on this path.
        std::memset(&m_stSrcInfo, 0, sizeof m_stSrcInfo);
        return false;
    }
    if (pInfo)
        CopyMediaFields(m_stSrcInfo, pInfo);
    return true;
}

bool CConvertSession::GetSourceMediaInfo(RCL_MEDIA_INFO* pInfo)
{
    std::memset(&m_stSrcInfo, 0, sizeof m_stSrcInfo);
    if (!Ok(RCL_GetSourceMediaInfo(m_hConvert, &m_stSrcInfo))) {
        std::memset(&m_stSrcInfo, 0, sizeof m_stSrcInfo);
        return false;
    }
    if (pInfo)
        CopyMediaFields(m_stSrcInfo, pInfo);
    return true;
}

bool CConvertSession::SetSourceSessionInfo(RCL_SESSION_INFO* pSession)
{
    return Ok(RCL_SetSourceSessionInfo(m_hConvert, 1, pSession));
}

bool CConvertSession::SetTargetMediaInfo(const RCL_MEDIA_INFO* pInfo)
{
    if (!pInfo)
        return false;
    // The copy is stored before the call, so m_stDstInfo holds the requested settings even if the
    // converter refuses them.
    m_stDstInfo = *pInfo;
    return Ok(RCL_SetTargetMediaInfo(m_hConvert, &m_stDstInfo));
}

bool CConvertSession::Start(const char* pSrcPath, const char* pDstPath)
{
    return Ok(RCL_Start(m_hConvert, pSrcPath, pDstPath));
}

bool CConvertSession::Stop() { return Ok(RCL_Stop(m_hConvert)); }

bool CConvertSession::Pause(bool bPause) { return Ok(RCL_Pause(m_hConvert, bPause ? 1 : 0)); }

bool CConvertSession::GetProgress(float* pProgress) { return Ok(RCL_GetProgress(m_hConvert, pProgress)); }

bool CConvertSession::InputSourceData(int nKind, const uint8_t* pData, int nLength)
{
    return Ok(RCL_InputSourceData(m_hConvert, nKind, pData, nLength));
}

bool CConvertSession::SetFileSwitch(int nPackageSizeMB) { return Ok(RCL_SetFileSwitch(m_hConvert, 1, nPackageSizeMB)); }

void CConvertSession::UpdateFormatNames()
{
    // Reset first because the container loop below assigns only on a match; an unknown container
    // would otherwise keep the index of the previous source.
    m_nSrcSysIndex = m_nSrcVideoIndex = m_nSrcAudioIndex = -1;

    m_strSysName = NameOf(kContainerNames, m_stSrcInfo.nSystemFormat);
    // Container codes in the table are unique, so going on after a match cannot change the result.
    for (int i = 0; i < CONTAINER_COUNT; ++i)
        if (kContainers[i].code == m_stSrcInfo.nSystemFormat)
            m_nSrcSysIndex = i;

    m_strVideoName = NameOf(kVideoNames, m_stSrcInfo.nVideoFormat);
    m_nSrcVideoIndex = IndexOf(kVideoIndex, m_stSrcInfo.nVideoFormat);

    m_strAudioName = NameOf(kAudioNames, m_stSrcInfo.nAudioFormat);
    m_nSrcAudioIndex = IndexOf(kAudioIndex, m_stSrcInfo.nAudioFormat);
}

void CConvertSession::BuildSupportTable()
{
    std::memset(m_bySrcSupport, 0, sizeof m_bySrcSupport);
    // FillTable never writes zeros, so both tables are cleared here before their rows are added.
    std::memset(m_byDstSupport, 0, sizeof m_byDstSupport);
    FillTable(m_bySrcSupport, kSourceRows);
    FillTable(m_byDstSupport, kTargetRows);
}

bool CConvertSession::IsSupported()
{
    // Also fills the target table that the choice methods read, so calling this first is enough
    // for them.
    BuildSupportTable();
    // An index of -1 means a source format without a table entry. AVI with H264 and MP3 stops here
    // because MP3 has a name but no index; with G711A the indexes are 7, 3 and 2, and the cell is
    // set.
    if (m_nSrcSysIndex < 0 || m_nSrcVideoIndex < 0 || m_nSrcAudioIndex < 0)
        return false;
    return m_bySrcSupport[m_nSrcSysIndex][m_nSrcVideoIndex][m_nSrcAudioIndex] == 1;
}

void CConvertSession::SetTargetContainerIndex(int nIndex)
{
    // The index is stored even when it is outside the table, and GetTargetVideoChoices then offers
    // nothing. The code changes only for a valid index.
    m_nDstSysIndex = nIndex;
    if (nIndex >= 0 && nIndex < CONTAINER_COUNT)
        m_nDstSysCode = kContainers[nIndex].code;
}

void CConvertSession::SetTargetVideoIndex(int nIndex)
{
    m_nDstVideoIndex = nIndex;
    if (nIndex >= 0 && nIndex < VIDEO_CODEC_COUNT)
        m_nDstVideoCode = kVideoIndex[nIndex].code;
}

void CConvertSession::SetTargetAudioIndex(int nIndex)
{
    m_nDstAudioIndex = nIndex;
    if (nIndex >= 0 && nIndex < AUDIO_CODEC_COUNT)
        m_nDstAudioCode = kAudioIndex[nIndex].code;
}

// Lists the videos that pair with at least one audio in the chosen container, in ascending index
// order. pChoices, if given, needs room for VIDEO_CODEC_COUNT entries, because all of them are set
// to -1 first. With the table built, container 2 gives 1, 2, 3, 4 and a count of 4.
void CConvertSession::GetTargetVideoChoices(int* pChoices, int* pCount)
{
    for (int i = 0; i < VIDEO_CODEC_COUNT; ++i) {
        m_nVideoChoices[i] = -1;
        if (pChoices)
            pChoices[i] = -1;
    }
    // Reset before the range check, so an invalid container leaves an empty list and not the
    // choices of the previous one.
    m_nVideoChoiceCount = 0;
    if (pCount)
        *pCount = 0;
    if (m_nDstSysIndex < 0 || m_nDstSysIndex >= CONTAINER_COUNT)
        return;
    for (int v = 0; v < VIDEO_CODEC_COUNT; ++v) {
        bool offered = false;
        for (int a = 0; a < AUDIO_CODEC_COUNT; ++a)
            offered = offered || m_byDstSupport[m_nDstSysIndex][v][a] == 1;
        if (!offered)
            continue;
        m_nVideoChoices[m_nVideoChoiceCount] = v;
        if (pChoices)
            pChoices[m_nVideoChoiceCount] = v;
        ++m_nVideoChoiceCount;
    }
    if (pCount)
        *pCount = m_nVideoChoiceCount;
}

void CConvertSession::GetTargetAudioChoices(int nVideoIndex, int* pChoices, int* pCount)
{
    // Asking for the audio choices also selects this video index, even when it is out of range and
    // the list comes back empty.
    m_nDstVideoIndex = nVideoIndex;
    for (int i = 0; i < AUDIO_CODEC_COUNT; ++i) {
        m_nAudioChoices[i] = -1;
        if (pChoices)
            pChoices[i] = -1;
    }
    m_nAudioChoiceCount = 0;
    if (pCount)
        *pCount = 0;
    if (m_nDstSysIndex < 0 || m_nDstSysIndex >= CONTAINER_COUNT || nVideoIndex < 0 || nVideoIndex >= VIDEO_CODEC_COUNT)
        return;
    for (int a = 0; a < AUDIO_CODEC_COUNT; ++a) {
        // For container 2 and video 1 the set cells are 0, 1 and 8, so the choices are MP2, AAC
        // and NONE with a count of 3.
        if (m_byDstSupport[m_nDstSysIndex][nVideoIndex][a] != 1)
            continue;
        m_nAudioChoices[m_nAudioChoiceCount] = a;
        if (pChoices)
            pChoices[m_nAudioChoiceCount] = a;
        ++m_nAudioChoiceCount;
    }
    if (pCount)
        *pCount = m_nAudioChoiceCount;
}

QString CConvertSession::GetContainerExt(int nIndex)
{
    // An index outside the table, such as -1 for an unknown container, gives an empty string, as
    // in the three name getters below.
    return nIndex >= 0 && nIndex < CONTAINER_COUNT ? QString::fromLatin1(kContainers[nIndex].ext) : QString();
}

QString CConvertSession::GetTargetContainerName(int nIndex)
{
    return nIndex >= 0 && nIndex < CONTAINER_COUNT ? QString::fromLatin1(kContainers[nIndex].name) : QString();
}

QString CConvertSession::GetTargetVideoName(int nIndex)
{
    return nIndex >= 0 && nIndex < VIDEO_CODEC_COUNT ? QString::fromLatin1(kVideoIndex[nIndex].name) : QString();
}

QString CConvertSession::GetTargetAudioName(int nIndex)
{
    return nIndex >= 0 && nIndex < AUDIO_CODEC_COUNT ? QString::fromLatin1(kAudioIndex[nIndex].name) : QString();
}
