/*
 * Gives the process one settings object, draws random stream names and tests ports by binding to
 * them.
 */
#include "PublishSettings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <random>

CPublishSettings* CPublishSettings::GetInstance()
{
    static CPublishSettings* instance = new (std::nothrow) CPublishSettings();
    return instance;
}

namespace {
// Seeded once per process from the system's random source: names drawn in
// the same second must differ, or two tasks get one address.
std::mt19937& Generator(std::unique_lock<std::mutex>& lock)
{
    static std::mutex mx;
    static std::mt19937 gen{std::random_device{}()};
    // The lock goes back to the caller, which keeps it while drawing; the generator's state isn't
    // thread-safe on its own.
    lock = std::unique_lock<std::mutex>(mx);
    return gen;
}
} // namespace

QString CPublishSettings::RandomName()
{
    std::unique_lock<std::mutex> lock;
    std::mt19937& gen = Generator(lock);
    auto draw = [&] { return static_cast<unsigned>(gen() & 0x7FFFFFFF); };
    // The remainder is 0 to 14, so n is 5 to 19: a draw of 22 gives 7 + 5 = 12 characters.
    unsigned n = draw() % 15 + 5;
    QString name;
    name.reserve(static_cast<int>(n));
    for (unsigned i = 0; i < n; ++i) {
        if (draw() % 2 == 0)
            name.append(QChar('0' + static_cast<int>(draw() % 10)));
        else
            name.append(QChar('a' + static_cast<int>(draw() % 26)));
    }
    return name;
}

bool IsPortFree(int port)
{
    if (port < 0 || port > 65535)
        return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    // Closing the socket frees the port again, so the answer holds only for this moment and
    // reserves nothing.
    close(fd);
    return ok;
}
