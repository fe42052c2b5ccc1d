// The test program's own name resolution: it stands in front of the C library's
// for the two test names and passes every other name on.
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "ExportTestSupport.h"

namespace {

// Defines getaddrinfo and freeaddrinfo with default visibility so that lookups bind here first.
// Two test names get canned outcomes, a two-entry list or EAI_NONAME; other names, and a null
// node, go to the next definition found through dlsym. Lists built here carry a marker pointer,
// which tells freeaddrinfo whether to free them itself or hand them on. The counter covers only
// the two canned names and is atomic, so lookups on different threads are all counted.
std::atomic<int> g_calls{0};

addrinfo* Entry(int family, const char* text)
{
    // Zeroed memory leaves the port at 0 and ai_next null, which ends the list. The entry and its
    // address are separate blocks, and freeaddrinfo below frees both.
    addrinfo* a = static_cast<addrinfo*>(std::calloc(1, sizeof(addrinfo)));
    a->ai_family = family;
    a->ai_socktype = SOCK_STREAM;
    if (family == AF_INET6) {
        sockaddr_in6* s = static_cast<sockaddr_in6*>(std::calloc(1, sizeof(sockaddr_in6)));
        s->sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &s->sin6_addr);
        a->ai_addr = reinterpret_cast<sockaddr*>(s);
        a->ai_addrlen = sizeof *s;
    } else {
        sockaddr_in* s = static_cast<sockaddr_in*>(std::calloc(1, sizeof(sockaddr_in)));
        s->sin_family = AF_INET;
        inet_pton(AF_INET, text, &s->sin_addr);
        a->ai_addr = reinterpret_cast<sockaddr*>(s);
        a->ai_addrlen = sizeof *s;
    }
    return a;
}

// Lists of ours carry this canonical name, so that freeaddrinfo knows them.
char g_mark[] = "fake-resolver";

}  // namespace

int exporttest::FakeResolverCalls() { return g_calls.load(); }

extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res)
{
    if (node != nullptr && std::strcmp(node, exporttest::kTwoAnswers) == 0) {
        g_calls.fetch_add(1);
        addrinfo* first = Entry(AF_INET6, "::1");
        first->ai_canonname = g_mark;
        // A caller walking the list meets ::1 before 127.0.0.2. Only the head carries the mark, so
        // a list must be freed from its head.
        first->ai_next = Entry(AF_INET, "127.0.0.2");
        *res = first;
        return 0;
    }
    if (node != nullptr && std::strcmp(node, exporttest::kNoAnswer) == 0) {
        g_calls.fetch_add(1);
        return EAI_NONAME;
    }
    using Fn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    // RTLD_NEXT skips this definition; an ordinary lookup could find it again and recurse without
    // end.
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, res);
}

extern "C" __attribute__((visibility("default"))) void freeaddrinfo(addrinfo* list)
{
    // The pointer is compared, not the text, so a library list with the same canonical name would
    // still go to the library.
    if (list != nullptr && list->ai_canonname == g_mark) {
        while (list != nullptr) {
            // The link is read before its entry is freed.
            addrinfo* next = list->ai_next;
            std::free(list->ai_addr);
            std::free(list);
            list = next;
        }
        return;
    }
    using Fn = void (*)(addrinfo*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "freeaddrinfo"));
    real(list);
}
