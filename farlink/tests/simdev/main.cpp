// simdev: the simulated device on the command line, for trying things by hand and for
// benchmarks.
//   simdev serve --profile P --listen 127.0.0.2:PORT [--script S] [--record FILE] [--threads N]
//                [--max-connections N] [--no-bytes]
//   simdev push --to ADDR:PORT (--alarm HEX | --push CMD [--content HEX] [--script S] [--seconds N]
//               | --udp [--cmd CMD])
//   simdev resolve --listen ADDR:PORT [--kind 1|3] [--address A] [--port P] [--text T] [--ret N]
#include "Device.h"
#include "Push.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace simdev;

namespace {

// Reads a verb and its "--" options into a map, then runs one device as a listening server, a
// resolve server or a pushing client. A server prints its addresses once it is set up, waits for a
// signal, then reports its totals and may write its record. A push either sends one UDP request
// and compares the answer, or connects out and sends a first message. The exit status is 2 for bad
// usage, settings or script, 1 for a failure while running and 0 otherwise.
volatile sig_atomic_t g_stop = 0;
// The handler does nothing but store a sig_atomic_t, which is what a signal handler may do at any
// moment; WaitForSignal polls the flag.
void OnSignal(int) { g_stop = 1; }

int Usage()
{
    fprintf(stderr,
            "usage: simdev serve --profile P --listen ADDR:PORT [--script S] [--record FILE] [--threads N]\n"
            "                    [--max-connections N] [--no-bytes]\n"
            "       simdev push --to ADDR:PORT (--alarm HEX | --push CMD [--content HEX] [--script S]\n"
            "                   [--seconds N] | --udp [--cmd CMD])\n"
            "       simdev resolve --listen ADDR:PORT [--kind 1|3] [--address A] [--port P] [--text T] [--ret N]\n");
    return 2;
}

// Splits at the last colon, so "[::1]:8000" gives host "::1" and port 8000. On failure it returns
// before writing to host or port.
bool SplitHostPort(const std::string& s, std::string& host, uint16_t& port)
{
    size_t colon = s.rfind(':');
    uint64_t p = 0;
    // The range is checked on the 64-bit value, before narrowing: 70000 cast straight to 16 bits
    // would pass as port 4464.
    if (colon == std::string::npos || !ParseNumber(s.substr(colon + 1), p) || p > 65535)
        return false;
    host = s.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    port = uint16_t(p);
    return true;
}

// Sleeps in steps of 50 ms until a signal arrives or the time is up; zero or less waits for a
// signal alone. Time is counted in steps and not by a clock, so one second is about 20 sleeps.
void WaitForSignal(double seconds)
{
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    for (double t = 0; !g_stop && (seconds <= 0 || t < seconds); t += 0.05)
        usleep(50000);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string verb = argv[1];
    std::map<std::string, std::string> a;
    for (int i = 2; i < argc; ++i) {
        std::string k = argv[i];
        if (k.compare(0, 2, "--") != 0)
            return Usage();
        // These two options stand alone. Any other takes the next word as its value, even one that
        // starts with "--", or an empty string when it comes last; a repeated option keeps its
        // last value.
        bool flag = k == "--no-bytes" || k == "--udp";
        a[k] = flag ? "1" : (i + 1 < argc ? argv[++i] : "");
    }
    // Gives the default when the option is absent, but ends the program with status 2 when it is
    // present and unreadable, so a typing error does not run with a default.
    auto num = [&](const char* k, uint64_t dflt) {
        uint64_t v = dflt;
        if (a.count(k) && !ParseNumber(a[k], v)) {
            fprintf(stderr, "simdev: bad number for %s\n", k);
            exit(2);
        }
        return v;
    };
    // Benchmarks hold thousands of connections.
    rlimit files;
    // The soft limit may be raised as far as the hard one without privileges. This is best effort:
    // if it fails, the program goes on with the limit it has.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    try {
        if (verb == "serve" || verb == "resolve") {
            DeviceOptions o;
            std::string error;
            if (verb == "serve") {
                // Without --profile the load is skipped and error stays empty, which is how the
                // message below tells a missing option from a failed load.
                if (!a.count("--profile") || !LoadNamedProfile(a["--profile"], o.profile, error)) {
                    fprintf(stderr, "simdev: %s\n", error.empty() ? "--profile is needed" : error.c_str());
                    return 2;
                }
            } else {
                // A resolve server listens on IPv4 TCP alone and needs no profile.
                o.resolve = true;
                o.udp = false;
                o.tcp6 = false;
                o.resolveAnswer.kind = uint8_t(num("--kind", 1));
                if (a.count("--address"))
                    o.resolveAnswer.address = a["--address"];
                o.resolveAnswer.port = uint16_t(num("--port", 8000));
                o.resolveAnswer.text = a.count("--text") ? a["--text"] : "";
                o.resolveAnswer.ret = int(num("--ret", 0));
            }
            if (a.count("--listen") && !SplitHostPort(a["--listen"], o.ipv4, o.port))
                return Usage();
            o.threads = unsigned(num("--threads", 1));
            o.maxConnections = size_t(num("--max-connections", 4096));
            o.keepBytes = !a.count("--no-bytes");
            // The options are moved into the device, so o must not be read after this; the
            // addresses below come from the device itself.
            Device d(std::move(o));
            // The script belongs to the device, so it can be loaded only once the device exists.
            // It is loaded before the listening line is printed, so whoever waits for that line
            // finds the rules in place.
            if (a.count("--script") && !LoadScript(a["--script"], d.GetScript(), error)) {
                fprintf(stderr, "simdev: %s\n", error.c_str());
                return 2;
            }
            // "listening tcp ADDR:PORT [udp ADDR:PORT] [tcp6 [::1]:PORT]": scripts read the port.
            printf("listening tcp %s:%u", d.Address().c_str(), d.TcpPort());
            // A port of 0 means the device has no such listener, and its part of the line is left
            // out.
            if (d.UdpPort())
                printf(" udp %s:%u", d.Address().c_str(), d.UdpPort());
            if (d.Tcp6Port())
                printf(" tcp6 [::1]:%u", d.Tcp6Port());
            printf("\n");
            // Output to a pipe is held back in a buffer; without the flush a script waiting for
            // the port would not see it until the device stops.
            fflush(stdout);
            WaitForSignal(0);
            printf("received %llu bytes, sent %llu bytes, %zu requests\n",
                   (unsigned long long)d.GetRecorder().TotalReceived(),
                   (unsigned long long)d.GetRecorder().TotalSent(), d.GetRecorder().Requests().size());
            if (a.count("--record") && !d.GetRecorder().WriteFile(a["--record"])) {
                fprintf(stderr, "simdev: cannot write %s\n", a["--record"].c_str());
                return 1;
            }
            return 0;
        }
        if (verb == "push") {
            std::string host;
            uint16_t port = 0;
            if (!a.count("--to") || !SplitHostPort(a["--to"], host, port))
                return Usage();
            // When several kinds of push are given, --udp wins over --alarm and --alarm over
            // --push.
            if (a.count("--udp")) {
                UdpPushResult r = SendUdpPushRequest(host, port, MakeUdpPushRequest(uint32_t(num("--cmd", 0x111420))), 3000);
                printf("answered %d, %zu bytes, %zu bytes differ\n", r.answered, r.answer.size(), r.mismatches.size());
                for (size_t off : r.mismatches)
                    printf("  offset %zu\n", off);
                return r.Ok() ? 0 : 1;
            }
            DeviceOptions o;
            // This device has no listeners and only connects out. No named profile is loaded here,
            // so it gets one account by hand.
            o.tcp = o.udp = o.tcp6 = false;
            o.profile.accounts.push_back({"admin", "12345"});
            Device d(std::move(o));
            std::string error;
            if (a.count("--script") && !LoadScript(a["--script"], d.GetScript(), error)) {
                fprintf(stderr, "simdev: %s\n", error.c_str());
                return 2;
            }
            Bytes content;
            if (a.count("--alarm")) {
                if (!ParseHex(a["--alarm"], content))
                    return Usage();
                uint64_t id = d.Connect(host, port, MakeAlarmMessage(content), true, false);
                if (!id) {
                    fprintf(stderr, "simdev: cannot connect to %s\n", a["--to"].c_str());
                    return 1;
                }
                // Waits for the connection to close before d goes out of scope, since destroying
                // the device at once could cut the alarm short.
                d.GetRecorder().WaitEvent("closed", 5000);
                return 0;
            }
            if (a.count("--push")) {
                if (a.count("--content") && !ParseHex(a["--content"], content))
                    return Usage();
                uint64_t id = d.Connect(host, port, MakePushMessage(uint32_t(num("--push", 0)), content), false, true);
                if (!id) {
                    fprintf(stderr, "simdev: cannot connect to %s\n", a["--to"].c_str());
                    return 1;
                }
                // The connection lives as long as d does. Without --seconds the value is 0, which
                // waits for a signal.
                WaitForSignal(double(num("--seconds", 0)));
                return 0;
            }
            return Usage();
        }
    } catch (const std::exception& e) {
        fprintf(stderr, "simdev: %s\n", e.what());
        return 1;
    }
    return Usage();
}
