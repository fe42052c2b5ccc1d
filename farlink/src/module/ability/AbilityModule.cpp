/*
 * Loads the device list that lies beside the library and routes ability requests to their
 * converters. InitAbilityAnalyze finds the module's path and InitAbilityAnalyzeAt loads the list
 * and swaps it in; list and path share one reader-writer lock and are given out as copies, so
 * callers work on them without holding it. ConvertDevAbility picks a converter by the request's
 * type number, and type 17 goes on to ConvertVideoPlatformAbilityXml, which picks by the element
 * names in the request text. The start has to come first, since until then the copied list is an
 * empty document.
 */
#include "module/ability/AbilityModule.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

#include "module/ability/AbilityConverters.h"
#include "module/ability/EncodeAbility.h"
#include "module/ability/LocalXml.h"
#include "module/ability/XmlNavigator.h"
#include "xrt/XrtFile.h"

namespace {

// Between 1 and 500 locks; the module makes one at library load.
class CAbilityMutexArray {
public:
    // A mutex can be neither moved nor copied, so the vector gets its final size here and must not
    // grow later.
    explicit CAbilityMutexArray(size_t count) : m_locks(count < 1 ? 1 : (count > 500 ? 500 : count)) {}
    // An index past the end falls back to lock 0, which exists because the count is at least 1.
    // With the single lock made below, every index shares it.
    std::mutex& At(size_t i) { return m_locks[i < m_locks.size() ? i : 0]; }

private:
    std::vector<std::mutex> m_locks;
};

CAbilityMutexArray g_abilityLocks(1);

// Read on every log line without the lock: the value is loaded once per call.
std::atomic<AbilityLogCallback> g_logCallback{nullptr};

// The device list and module path: written by the start, read by every
// template look-up through a copy.
std::shared_mutex g_stateLock;
char g_abilityModulePath[1024];
// Owned here: null until the first start, then deleted and replaced under g_stateLock by each
// later one.
CXmlNavigator* g_deviceListDoc = nullptr;

}  // namespace

// Null is refused, so a callback once set can be replaced through this function but not removed.
int SetAbilityLogCallback(AbilityLogCallback callback)
{
    if (!callback)
        return -1;
    std::lock_guard<std::mutex> guard(g_abilityLocks.At(0));
    g_logCallback.store(callback);
    return 0;
}

int AbilityLog(int level, const char* format, ...)
{
    AbilityLogCallback cb = g_logCallback.load();
    if (!cb)
        return 0;
    char text[1024];
    static const char kPrefix[] = "AbilityAnalyze---";
    std::memcpy(text, kPrefix, sizeof kPrefix);
    va_list ap;
    va_start(ap, format);
    // The prefix has 17 characters and the text starts on its terminator. That leaves 1007 bytes,
    // so a message longer than 1006 characters is cut and still terminated.
    std::vsnprintf(text + sizeof kPrefix - 1, sizeof text - (sizeof kPrefix - 1), format, ap);
    va_end(ap);
    cb(level, text);
    return 1;
}

bool InitAbilityAnalyze()
{
    AbilityLog(3, "Init-- start");
    char path[1024] = {0};
    Dl_info info;
    std::memset(&info, 0, sizeof info);
    // The SDK's own module file: the object that holds this function, when it
    // is the shared library; a program that links the SDK in names itself.
    bool found = false;
    if (dladdr(reinterpret_cast<void*>(&InitAbilityAnalyze), &info) != 0 && info.dli_fname) {
        const char* base = std::strrchr(info.dli_fname, '/');
        base = base ? base + 1 : info.dli_fname;
        // Only an absolute path is taken, as the folder for the device list is cut from it. A
        // length of at most 1023 leaves room for the terminator that strcpy writes.
        if (std::strcmp(base, "libfarlink.so") == 0 && info.dli_fname[0] == '/' &&
            std::strlen(info.dli_fname) < sizeof path) {
            std::strcpy(path, info.dli_fname);
            found = true;
        }
    }
    // Without a usable library path the program's own path serves; if that fails too, the start
    // goes on with an empty one.
    if (!found && XRT_GetCurExePath(path, sizeof path) != 0)
        path[0] = '\0';
    return InitAbilityAnalyzeAt(path);
}

bool InitAbilityAnalyzeAt(const char* modulePath)
{
    // Keeps two starts apart during the load. It is not the lock the readers use, so look-ups go
    // on with the old list until the swap.
    std::lock_guard<std::mutex> startGuard(g_abilityLocks.At(0));
    std::string folded = modulePath ? modulePath : "";
    for (char& c : folded)
        if (c == '\\')
            c = '/';
    CXmlNavigator* list = new (std::nothrow) CXmlNavigator;
    bool loaded = false;
    if (list) {
        // The file name is replaced: /opt/app/libfarlink.so gives /opt/app/DeviceList.xml. A path
        // without a slash, or an empty one, gives /DeviceList.xml.
        size_t slash = folded.rfind('/');
        std::string entry = (slash == std::string::npos ? std::string() : folded.substr(0, slash)) +
                            "/DeviceList.xml";
        loaded = LoadLocalXmlFromZip(*list, entry.c_str());
    }
    // Taken only now, after the slow load, so readers wait just for the exchange of path and list.
    std::unique_lock<std::shared_mutex> guard(g_stateLock);
    std::memset(g_abilityModulePath, 0, sizeof g_abilityModulePath);
    // At most 1023 characters are copied, and the memset before it supplies the terminator.
    std::strncpy(g_abilityModulePath, folded.c_str(), sizeof g_abilityModulePath - 1);
    delete g_deviceListDoc;
    // Stored even when the load failed, so after a false return the earlier list is gone as well.
    g_deviceListDoc = list;
    return loaded;
}

bool FiniAbilityAnalyze()
{
    return true;
}

std::unique_ptr<CXmlNavigator> CopyDeviceList()
{
    std::shared_lock<std::shared_mutex> guard(g_stateLock);
    // Before the first start the caller gets an empty document. A null result means the allocation
    // failed, so callers have to test for it.
    if (!g_deviceListDoc)
        return std::unique_ptr<CXmlNavigator>(new (std::nothrow) CXmlNavigator);
    return std::unique_ptr<CXmlNavigator>(new (std::nothrow) CXmlNavigator(*g_deviceListDoc));
}

std::string GetAbilityModulePath()
{
    std::shared_lock<std::shared_mutex> guard(g_stateLock);
    // A failed allocation gives an empty string, which a caller cannot tell from a module path not
    // yet set.
    try {
        return std::string(g_abilityModulePath);
    } catch (...) {
        return std::string();
    }
}

namespace {

// A reply handed in must end inside its buffer; none at all is left to the
// converter.
bool ReplyTerminated(const AbilityConvertRequest* r)
{
    // A null reply passes; a non-null one with length 0 does not. The search stays within
    // replyLength, so it cannot run past the buffer.
    return !r->reply || (r->replyLength > 0 && std::memchr(r->reply, 0, r->replyLength) != nullptr);
}

}  // namespace

int ConvertDevAbility(const AbilityConvertContext* context, AbilityConvertRequest* request,
                      uint32_t contextLength)
{
    if (!request)
        return 17;
    AbilityConvertRequest* r = request;
    int status = static_cast<int>(r->deviceStatus);
    switch (r->type) {
    case 1:
        if (status != 23 && !ReplyTerminated(r))
            return 1004;
        return ConvertSoftHardwareAbility(context, status, r->reply, r->output, r->outputLength);
    case 2:
        if (status == 0 && !ReplyTerminated(r))
            return 1004;
        return ConvertNetworkAbility(context, status, r->reply, r->output, r->outputLength);
    case 7:
        return ConvertRaidAbility(context, status, r->reply, r->output, r->outputLength);
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
        // The device's text answers lie in the output and must end there.
        if (!r->structFormat && status == 0 && !ReplyTerminated(r))
            return 1004;
        // The second switch lets these five types share the check above; its default is type 8.
        switch (r->type) {
        case 3:
            return ConvertEncodeAllAbilityV10(context, contextLength, status, r->reply, r->replyLength, r->output,
                                              r->outputLength, r->input);
        case 4: return ConvertCurrentEncodeAbility(context, status, r->reply, r->output, r->outputLength);
        case 5: return ConvertFrontParamAbilityV10(context, status, r->reply, r->output, r->outputLength);
        case 9: return ConvertFrontParamAbilityV20(context, status, r->reply, r->output, r->outputLength);
        default:
            return ConvertEncodeAllAbilityV20(context, contextLength, status, r->reply, r->replyLength, r->output,
                                              r->outputLength, r->input, r->structFormat);
        }
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 609: {
        // For these six types any status but 23 counts as done: the call returns 0 and no
        // converter touches the output.
        if (status != 23)
            return 0;
        switch (r->type) {
        case 12: return ConvertUserManagerAbility(context, 23, r->input, r->output, r->outputLength);
        case 13: return ConvertNetAppAbility(context, 23, r->input, r->output, r->outputLength);
        case 14: return ConvertVideoPicAbility(context, 23, r->input, r->output, r->outputLength);
        case 15: return ConvertJpegCaptureAbility(context, 23, r->input, r->output, r->outputLength);
        case 16: return ConvertSerialAbility(context, 23, r->input, r->output, r->outputLength);
        // Type 609, the only one of this group that also passes the reply and its length.
        default:
            return ConvertDecoderAbilityXml(context, 23, r->reply, r->replyLength, r->input, r->output,
                                            r->outputLength, r->structFormat);
        }
    }
    case 17:
        return ConvertVideoPlatformAbilityXml(context, contextLength, status, r->reply, r->replyLength,
                                              r->input, r->output, r->outputLength, r->structFormat);
    // Numbers between the known types end here too, for example 6, 10 and 11.
    default:
        return 1005;
    }
}

int ConvertVideoPlatformAbilityXml(const AbilityConvertContext* context, uint32_t contextLength,
                                   int deviceStatus, const char* reply, uint32_t replyLength,
                                   const char* input, char* output, uint32_t outputLength,
                                   uint8_t structFormat)
{
    if (!input)
        return 17;
    CXmlNavigator req;
    req.Parse(input);
    if (req.FindElem("VideoPlatformAbility")) {
        req.IntoElem();
        // The look-ups move a copy, so req keeps its position. Each one resets the copy first, so
        // a name is found or missed regardless of which names were tried before it.
        CXmlNavigator probe(req);
        auto has = [&](const char* name) {
            probe.ResetPos();
            return probe.IntoElem() && probe.FindElem(name);
        };
        if (has("DecodeSubSystemEntry") || has("CodeSubSystemEntry"))
            return 23;
        typedef int (*SubSystemConverter)(const AbilityConvertContext*, int, const void*, uint32_t,
                                          const char*, char*, uint32_t, uint8_t);
        // The order decides when a request has several entries: one with both an input and an
        // alarm host entry goes to the input converter.
        static const struct {
            const char* entry;
            SubSystemConverter convert;
        } kSubSystems[] = {
            {"InputSubSystemEntry", ConvertInputSubSystemAbility},
            {"OutputSubSystemEntry", ConvertOutputSubSystemAbility},
            {"CodeSpitterSubSystemEntry", ConvertCodeSpitterSubSystemAbility},
            {"AlarmHostSubSystemEntry", ConvertAlarmHostSubSystemAbility},
            {"cascadeSubSystemEntry", ConvertCascadeSubSystemAbility},
        };
        for (const auto& s : kSubSystems)
            if (has(s.entry))
                return s.convert(context, deviceStatus, reply, replyLength, input, output, outputLength,
                                 structFormat);
        return ConvertVideoPlatformAbilityStruct(context, deviceStatus, reply, replyLength, input, output,
                                                 outputLength, structFormat);
    }
    static const char* const kNamed[] = {"RecordAbility", "EventAbility",  "PTZAbility",
                                         "AlarmHostAbility", "VcaDevAbility", "VcaCtrlAbility"};
    // A search moves the position, so it is set back before each new name; without that a root
    // could be missed because of the search before it.
    req.ResetPos();
    if (req.FindElem("ChannelInputAbility"))
        return ConvertChannelInputAbilityXml(context, deviceStatus, input, output, outputLength);
    // The first match wins here as well: EventAbility is taken before PTZAbility.
    for (const char* name : kNamed) {
        req.ResetPos();
        if (req.FindElem(name))
            return ConvertNamedAbilityXml(context, deviceStatus, input, output, outputLength, name);
    }
    req.ResetPos();
    if (req.FindElem("VcaChanAbility"))
        return ConvertVcaChanAbilityXml(context, contextLength, deviceStatus, input, output,
                                        outputLength, "VcaChanAbility");
    // The same code as for a null input, so the caller cannot tell an unknown root from a request
    // that was never given.
    return 17;
}
