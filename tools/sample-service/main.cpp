// SPDX-License-Identifier: GPL-3.0-or-later
// talvo-sample-service: the sample media service as a program, for trying the player by hand
// and for end-to-end tests. It serves until it receives SIGINT or SIGTERM.
#include "sample_service.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr const char *kUsage = R"(Usage: talvo-sample-service [options]

Serves an Xtream-style player_api.php interface, the same catalogue as an M3U playlist at
/playlist.m3u, the portal's account lookup and media files, on 127.0.0.1 only.

Options:
  --port N            port to listen on (0, the default: any free port); the port is printed
                      on stdout as a line "port N"
  --size N            serve a generated catalogue of N entries (default 1000)
  --folder DIR        serve the catalogue in DIR (as written by generate-catalogue)
  --username U        the Xtream account's user name (default empty)
  --password P        the Xtream account's password (default empty)
  --portal-token T    enable the portal lookup, accepting this bearer token
  --portal-code CODE  the portal answers this activation code with two accounts on this
                      service (an Xtream one and a playlist one); needs --portal-token
  --media FILE        the file served for every stream address
  --help              show this text
)";

// Writes the problem, if any, and a blank line to stderr, then the usage text, and exits with
// status 2. It never returns, so callers such as number() need no return value after calling it.
[[noreturn]] void usage(const std::string &problem)
{
    if (!problem.empty())
        std::cerr << "talvo-sample-service: " << problem << "\n\n";
    std::cerr << kUsage;
    std::exit(2);
}

// Parses text as a whole non-negative decimal no larger than max, or exits through usage(). With
// max 65535, "8080" gives 8080, while "70000", "12x", "" and "-1" all fail.
std::size_t number(const std::string &flag, const std::string &text, std::size_t max)
{
    try {
        std::size_t used = 0;
        // stoull throws on empty or non-numeric text and on values beyond unsigned long long;
        // those cases fall through to the usage() call below.
        const unsigned long long value = std::stoull(text, &used);
        // used == text.size() rejects trailing characters. The '-' test is needed because stoull
        // accepts a minus sign and wraps the value instead of failing.
        if (used == text.size() && value <= max && text.find('-') == std::string::npos)
            return std::size_t(value);
    } catch (const std::exception &) {
    }
    usage(flag + " needs a number up to " + std::to_string(max));
}

} // namespace

int main(int argc, char **argv)
{
    std::uint16_t port = 0;
    std::size_t size = 1000;
    std::string folder;
    std::string username;
    std::string password;
    std::optional<std::string> portalToken;
    std::string portalCode;
    std::string media;

    // Every option except --help and -h takes exactly one value from the next argument, so flags
    // and values are consumed in pairs.
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // A last argument with nothing after it gets a "needs a value" message if it starts with
        // "--", and is reported as unknown otherwise.
        if (i + 1 >= argc)
            usage(flag.rfind("--", 0) == 0 ? flag + " needs a value" : "unknown argument " + flag);
        const std::string value = argv[++i];
        if (flag == "--port")
            port = std::uint16_t(number(flag, value, 65535));
        else if (flag == "--size")
            size = number(flag, value, 50'000'000);
        else if (flag == "--folder")
            folder = value;
        else if (flag == "--username")
            username = value;
        else if (flag == "--password")
            password = value;
        else if (flag == "--portal-token")
            portalToken = value;
        else if (flag == "--portal-code")
            portalCode = value;
        else if (flag == "--media")
            media = value;
        else
            usage("unknown option " + flag);
    }
    // The portal only answers when a token is set, so a code without a token would never be
    // served.
    if (!portalCode.empty() && !portalToken)
        usage("--portal-code needs --portal-token");

    // The serving threads inherit this mask; the main thread collects the signals below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocking must happen before service.start() creates the server thread, so that SIGINT and
    // SIGTERM reach only the sigwait() call below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    talvo::sample::SampleService service;
    service.setXtreamAccount(username, password);
    try {
        if (!folder.empty()) {
            service.setCatalogue(talvo::sample::readCatalogueFolder(folder));
        } else {
            talvo::sample::GenerateOptions options;
            options.entries = size;
            // The generated catalogue is given the same credentials as the Xtream account set
            // above.
            options.username = username;
            options.password = password;
            service.setCatalogue(talvo::sample::generateCatalogue(options));
        }
        if (!media.empty())
            service.setStreamFile(media);
        if (portalToken)
            service.setPortalToken(*portalToken);
        // With port 0 the service binds any free port and returns it, so port then holds the real
        // number. A bind failure throws and is reported below with exit status 1.
        port = service.start(port);
    } catch (const std::exception &error) {
        std::cerr << "talvo-sample-service: " << error.what() << '\n';
        return 1;
    }
    // This runs after start() because baseUrl() contains the bound port, which the two account
    // addresses embed.
    if (!portalCode.empty()) {
        const std::string base = service.baseUrl();
        service.setPortalReply(portalCode, 200,
                               talvo::sample::portalAccountsJson({
                                   {"101", "xui", base, username, password},
                                   {"\"102\"", "playlist", base + "/playlist.m3u", "", ""},
                               }));
    }

    // std::endl flushes, so a process reading stdout through a pipe sees the port line at once.
    std::cout << "port " << port << std::endl;

    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives. stop() then ends in-flight delays and bodies and
    // joins the server thread.
    sigwait(&signals, &received);
    service.stop();
    return 0;
}
