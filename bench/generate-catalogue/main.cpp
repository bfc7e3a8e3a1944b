// SPDX-License-Identifier: GPL-3.0-or-later
// generate-catalogue: writes a provider-shaped catalogue (the six Xtream catalogue replies and
// the same entries as an M3U playlist) into a folder that talvo-sample-service --folder serves.
// The reference catalogue is the default: 250,000 entries.
#include "sample_service.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// Printed to standard output with status 0 for --help or -h, and to standard error after any
// problem; the raw string keeps its line breaks as written.
constexpr const char *kUsage = R"(Usage: generate-catalogue [options] FOLDER

Options:
  --entries N     number of entries (default 250000)
  --seed N        seed of the generator (default 1)
  --username U    user name written into the playlist's stream addresses (default empty)
  --password P    password written into the playlist's stream addresses (default empty)
Serve the folder with the same --username and --password so that the playlist's streams play.
)";

// Ends the program with status 2 for a command-line problem, which keeps it apart from status 1,
// used when generation or writing throws; being noreturn lets number() end without a return.
[[noreturn]] void usage(const std::string &problem)
{
    std::cerr << "generate-catalogue: " << problem << "\n\n" << kUsage;
    std::exit(2);
}

// Accepts a value only when stoull consumed every character and there is no minus sign, since
// stoull would take "-1" and wrap it to a huge value; "12x" stops with used at 2 and is refused.
unsigned long long number(const std::string &flag, const std::string &text)
{
    try {
        std::size_t used = 0;
        const unsigned long long value = std::stoull(text, &used);
        if (used == text.size() && text.find('-') == std::string::npos)
            return value;
    } catch (const std::exception &) {
    }
    // Reached when stoull throws (no digits, or out of range) or when the check above fails.
    usage(flag + " needs a number");
}

} // namespace

int main(int argc, char **argv)
{
    talvo::sample::GenerateOptions options;
    options.entries = 250'000;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // Every argument starting with "--" takes the next argument as its value, so a single-dash
        // argument such as "-x" is taken as the folder.
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                usage(arg + " needs a value");
            const std::string value = argv[++i];
            // The seed is narrowed to 32 bits, so 4294967297 becomes 1.
            if (arg == "--entries")
                options.entries = std::size_t(number(arg, value));
            else if (arg == "--seed")
                options.seed = std::uint32_t(number(arg, value));
            else if (arg == "--username")
                options.username = value;
            else if (arg == "--password")
                options.password = value;
            else
                usage("unknown option " + arg);
        } else if (folder.empty()) {
            // Only the first plain argument is the folder; a second one is refused.
            folder = arg;
        } else {
            usage("only one folder");
        }
    }
    if (folder.empty())
        usage("no folder given");

    // Any std::exception from generation or writing ends the program here with status 1.
    try {
        const talvo::sample::CatalogueData data = talvo::sample::generateCatalogue(options);
        talvo::sample::writeCatalogueFolder(folder, data);
        // The byte sizes of all action bodies are summed for the summary, and the playlist is
        // reported on its own.
        std::uintmax_t xtream = 0;
        for (const auto &[action, body] : data.actions)
            xtream += body.size();
        std::cout << options.entries << " entries: playlist.m3u " << data.playlist.size()
                  << " bytes, Xtream replies " << xtream << " bytes\n";
    } catch (const std::exception &error) {
        std::cerr << "generate-catalogue: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
