/*
 * Keeps publish sessions in numbered slots, and lists that lead from a URL text to a slot number.
 * Calls that change or feed a session lock the slot's apiMutex first and then, around the session
 * itself, its useMutex. A list's mutex is taken inside apiMutex and released again before useMutex
 * is taken; keep that order, or two threads can deadlock.
 */
#include "ShubPublishTable.h"

#include "ShubHelpers.h"
#include "ShubServer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Valid numbers are 0 to 499. kNotFound is negative as an int32_t (-2147483495), so a failed
// lookup passed on as an index is refused.
bool BadIndex(int32_t i) { return i < 0 || i >= SHUB_PublishTable::kSlots; }
} // namespace

// Takes no mutex, so no other thread may still be using the table. Entry texts come from strdup
// and therefore go back through free.
SHUB_PublishTable::~SHUB_PublishTable()
{
    for (SHUB_PublishSlot& s : slots_) {
        delete s.session;
        s.session = nullptr;
    }
    for (UrlList& l : lists_) {
        while (void* e = l.entries.Take(-1)) {
            free(static_cast<UrlEntry*>(e)->text);
            delete static_cast<UrlEntry*>(e);
        }
    }
}

// Sets *err only when it returns null. A known type without an installed makeSession gives
// SHUB_E_MEMORY.
IPublishSession* SHUB_PublishTable::NewSession(int32_t* err)
{
    const SHUB_ServerTypeMakers* m = SHUB_FindServerType(serverType_);
    if (!m) {
        *err = SHUB_E_TYPE;
        return nullptr;
    }
    IPublishSession* s = m->makeSession ? m->makeSession(port_) : nullptr;
    if (!s)
        *err = SHUB_E_MEMORY;
    return s;
}

int32_t SHUB_PublishTable::RegisterUrl(IPublishSession* s, int32_t index)
{
    char* url = nullptr;
    int32_t r = s->GetUrl(&url);
    if (r < 0)
        return r;
    return AddUrl(kPublishUrls, url, index);
}

// Fills the first free slot and returns its number: with 0 and 1 taken, the result is 2. The
// slot's apiMutex is held from the test to the store, so two callers cannot fill the same one.
int32_t SHUB_PublishTable::CreatePublish(SHUB_PUBLISH_INFO* info)
{
    for (int32_t i = 0; i < kSlots; ++i) {
        SHUB_PublishSlot& slot = slots_[i];
        std::lock_guard<std::mutex> g(slot.apiMutex);
        if (slot.session)
            continue;
        int32_t err = 0;
        IPublishSession* s = NewSession(&err);
        if (!s)
            return err;
        int32_t r = s->Init(info);
        if (r != 0) {
            delete s;
            return r;
        }
        // The URL can be found from here on, before the slot has its session, so a lookup may
        // briefly lead to a null session. On failure no entry was added and only the session needs
        // deleting.
        r = RegisterUrl(s, i);
        if (r != 0) {
            delete s;
            return r;
        }
        s->SetIndex(i);
        // A handler that found the URL reads the session under the use lock.
        std::lock_guard<std::mutex> u(slot.useMutex);
        slot.session = s;
        return i;
    }
    return SHUB_E_FULL;
}

int32_t SHUB_PublishTable::DestroyPublish(int32_t index)
{
    if (BadIndex(index))
        return SHUB_E_RESOURCE;
    SHUB_PublishSlot& slot = slots_[index];
    std::lock_guard<std::mutex> g(slot.apiMutex);
    if (!slot.session)
        return SHUB_E_NO_PUBLISH;
    // The entries go first so that new lookups miss; taking useMutex then waits for its current
    // holder before the session is deleted.
    RemoveUrl(kPublishUrls, nullptr, index);
    RemoveUrl(kSegmentNames, nullptr, index);
    std::lock_guard<std::mutex> u(slot.useMutex);
    delete slot.session;
    slot.session = nullptr;
    // The next session put in this slot must start out stopped.
    slot.state = 1;
    return 0;
}

int32_t SHUB_PublishTable::StartPublish(int32_t index)
{
    if (BadIndex(index))
        return SHUB_E_RESOURCE;
    SHUB_PublishSlot& slot = slots_[index];
    std::lock_guard<std::mutex> g(slot.apiMutex);
    if (!slot.session)
        return SHUB_E_NO_PUBLISH;
    if (slot.state == 2)
        return SHUB_E_STATE;
    std::lock_guard<std::mutex> u(slot.useMutex);
    // The state changes only when Start returns 0, so a failed start can be tried again;
    // StopPublish likewise stays at 2 after a failed Stop.
    int32_t r = slot.session->Start();
    if (r == 0)
        slot.state = 2;
    return r;
}

int32_t SHUB_PublishTable::StopPublish(int32_t index)
{
    if (BadIndex(index))
        return SHUB_E_RESOURCE;
    SHUB_PublishSlot& slot = slots_[index];
    std::lock_guard<std::mutex> g(slot.apiMutex);
    if (!slot.session)
        return SHUB_E_NO_PUBLISH;
    if (slot.state == 1)
        return SHUB_E_STATE;
    std::lock_guard<std::mutex> u(slot.useMutex);
    int32_t r = slot.session->Stop();
    if (r == 0)
        slot.state = 1;
    return r;
}

int32_t SHUB_PublishTable::InputData(int32_t index, int32_t dataType, void* data, int32_t len)
{
    if (BadIndex(index))
        return SHUB_E_RESOURCE;
    SHUB_PublishSlot& slot = slots_[index];
    std::lock_guard<std::mutex> g(slot.apiMutex);
    if (!slot.session)
        return SHUB_E_NO_PUBLISH;
    // Input needs a started session; SetParam and SetMsgCallBack reach a stopped one too.
    if (slot.state != 2)
        return SHUB_E_STATE;
    if (!data)
        return SHUB_E_NULL;
    std::lock_guard<std::mutex> u(slot.useMutex);
    return slot.session->InputData(dataType, data, len);
}

int32_t SHUB_PublishTable::SetParam(int32_t index, int32_t paramType, void* block, int32_t len)
{
    if (BadIndex(index))
        return SHUB_E_RESOURCE;
    SHUB_PublishSlot& slot = slots_[index];
    std::lock_guard<std::mutex> g(slot.apiMutex);
    if (!slot.session)
        return SHUB_E_NO_PUBLISH;
    if (!block)
        return SHUB_E_NULL;
    std::lock_guard<std::mutex> u(slot.useMutex);
    return slot.session->SetParam(paramType, block, len);
}

int32_t SHUB_PublishTable::SetMsgCallBack(int32_t index, SHUB_MsgCallBack cb, void* user)
{
    if (BadIndex(index))
        return SHUB_E_RESOURCE;
    SHUB_PublishSlot& slot = slots_[index];
    std::lock_guard<std::mutex> g(slot.apiMutex);
    if (!slot.session)
        return SHUB_E_NO_PUBLISH;
    std::lock_guard<std::mutex> u(slot.useMutex);
    return slot.session->SetMsgCallBack(cb, user);
}

int32_t SHUB_PublishTable::FindByUrl(List list, const char* text)
{
    if (!text)
        return kNotFound;
    UrlList& l = lists_[list];
    std::lock_guard<std::mutex> g(l.mutex);
    for (int32_t i = 0; i < l.entries.Count(); ++i) {
        UrlEntry* e = static_cast<UrlEntry*>(l.entries.Get(i));
        if (strcmp(e->text, text) == 0)
            return e->index;
    }
    return kNotFound;
}

int32_t SHUB_PublishTable::FindByPath(List list, const char* path, size_t pathLen)
{
    if (!path)
        return kNotFound;
    UrlList& l = lists_[list];
    std::lock_guard<std::mutex> g(l.mutex);
    for (int32_t i = 0; i < l.entries.Count(); ++i) {
        UrlEntry* e = static_cast<UrlEntry*>(l.entries.Get(i));
        size_t n = 0;
        const char* p = SHUB_UrlPath(e->text, &n);
        // Lengths are compared first, so path needs no terminating null. An entry path of 6 bytes
        // does not match a pathLen of 5, even if the first 5 agree.
        if (n == pathLen && memcmp(p, path, n) == 0)
            return e->index;
    }
    return kNotFound;
}

// Locks nothing. An empty slot gives 0 with *out null, so test the pointer too; it stays valid
// only while the caller holds the slot's useMutex, under which DestroyPublish deletes the session.
int32_t SHUB_PublishTable::GetSession(int32_t index, IPublishSession** out)
{
    if (BadIndex(index))
        return SHUB_E_RESOURCE;
    if (!out)
        return SHUB_E_NULL;
    *out = slots_[index].session;
    return 0;
}

// Only an identical text is a duplicate, so several texts may lead to one index. Check and append
// share one lock, so two callers cannot both add the same text.
int32_t SHUB_PublishTable::AddUrl(List list, const char* text, int32_t index)
{
    if (!text)
        return SHUB_E_NULL;
    UrlList& l = lists_[list];
    std::lock_guard<std::mutex> g(l.mutex);
    for (int32_t i = 0; i < l.entries.Count(); ++i)
        if (strcmp(static_cast<UrlEntry*>(l.entries.Get(i))->text, text) == 0)
            return SHUB_E_URL_IN_USE;
    UrlEntry* e = new (std::nothrow) UrlEntry{strdup(text), index};
    // If new gives null, strdup is not run; if strdup fails, the entry exists with a null text.
    // Both cases end here.
    if (!e || !e->text) {
        if (e)
            free(e->text);
        delete e;
        return SHUB_E_MEMORY;
    }
    if (l.entries.Append(e) != 0) {
        free(e->text);
        delete e;
        return SHUB_E_MEMORY;
    }
    return 0;
}

// The index is ignored when a text is given. Finding no match still returns 0, so DestroyPublish
// can clear both lists without asking what they hold.
int32_t SHUB_PublishTable::RemoveUrl(List list, const char* text, int32_t index)
{
    UrlList& l = lists_[list];
    std::lock_guard<std::mutex> g(l.mutex);
    int32_t i = 0;
    while (i < l.entries.Count()) {
        UrlEntry* e = static_cast<UrlEntry*>(l.entries.Get(i));
        bool match = text ? strcmp(e->text, text) == 0 : e->index == index;
        if (!match) {
            ++i;
            continue;
        }
        // The entry that moves into this place is examined next.
        l.entries.Take(i);
        free(e->text);
        delete e;
    }
    return 0;
}

int32_t SHUB_PublishTable::UrlCount(List list)
{
    UrlList& l = lists_[list];
    std::lock_guard<std::mutex> g(l.mutex);
    return l.entries.Count();
}
