// hx_enginepack: writes the engine's packed files with libZetcoord's own code, so the build
// makes exactly what the engine reads. Run by the build, never installed.
//   hx_enginepack container OUT MODULE...
//   hx_enginepack store --magic M --kinds K --type T --date D BODY DIR
//   hx_enginepack check FILE
//   hx_enginepack sigset LIST OUT         (prints what the set's index costs the plug-in)
//   hx_enginepack sigcontainer --date D --kinds K (--item TYPE:KINDS:FILE)... OUT
//   hx_enginepack package (--member ID:FILE[:withheld][:key=XX])... OUT
//   hx_enginepack layout --plugins DIR --sigs LIST --date D [--mngr M,...] [--code M,...] OUT
//   hx_enginepack sign --key PRIVATE.pem IN OUT
#include "FileBytes.h"
#include "IndexReport.h"
#include "Layout.h"
#include "PluginContainer.h"
#include "SignatureContainer.h"
#include "SignatureList.h"
#include "UpdatePackage.h"
#include "UpdateSigning.h"

#include "ResultCodes.h"
#include "zetcoord.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Turns one command line into one packing, checking or signing job and reports the outcome as the
// exit status. main picks a handler by argv[1] and passes the whole argument vector on, so a
// handler's own arguments start at argv[2]. Options come before the positional arguments, and bad
// ones end in the usage text and status 2, while failed work gives 1. Handlers that build bytes in
// memory finish through writeWhole; store and layout leave the writing to the library calls they
// make. No state is shared between handlers.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Returns the status as well as printing, so a handler can refuse its arguments with a single
// return statement.
int usage()
{
    std::fputs("usage: hx_enginepack container OUT MODULE...\n"
               "       hx_enginepack store --magic M --kinds K --type T --date D BODY DIR\n"
               "       hx_enginepack check FILE\n"
               "       hx_enginepack sigset LIST OUT\n"
               "       hx_enginepack sigcontainer --date D --kinds K (--item TYPE:KINDS:FILE)... OUT\n"
               "       hx_enginepack package (--member ID:FILE[:withheld][:key=XX])... OUT\n"
               "       hx_enginepack layout --plugins DIR --sigs LIST --date D [--mngr M,...] [--code M,...] OUT\n"
               "       hx_enginepack sign --key PRIVATE.pem IN OUT\n",
        stderr);
    return kExitUsage;
}

// Base 0 lets the prefix choose the radix: "0x1F" gives 31, "31" gives 31, and a leading zero
// means octal, so "010" gives 8. Dates, kinds and identifiers all pass through here, so a
// zero-padded decimal would be read differently from how it looks.
std::optional<uint32_t> number(const char* text)
{
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it on success, so a value left by
    // an earlier call would make a good number look bad.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    // An empty text or one without digits leaves end at the start, and trailing characters leave
    // it before the terminator. The minus sign needs its own test because strtoull negates in
    // unsigned arithmetic: "-18446744073709551615" comes back as 1 and would pass the range test.
    if (errno != 0 || end == text || *end != '\0' || value > UINT32_MAX || text[0] == '-')
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

int writeWhole(const std::string& out, const std::vector<uint8_t>& bytes)
{
    if (enginepack::writeFileWhole(out, bytes))
        return kExitOk;
    std::fprintf(stderr, "hx_enginepack: cannot write %s\n", out.c_str());
    return kExitFailed;
}

// The container is written only once every module passed, so a refused module leaves no output.
int container(int argc, char** argv)
{
    // Four arguments are the program, the command, OUT and at least one module.
    if (argc < 4)
        return usage();
    const enginepack::PluginContainerResult built
        = enginepack::buildPluginContainer(std::vector<std::string>(argv + 3, argv + argc));
    if (!built.error.empty()) {
        std::fprintf(stderr, "hx_enginepack: %s\n", built.error.c_str());
        return kExitFailed;
    }
    return writeWhole(argv[2], built.container);
}

int store(int argc, char** argv)
{
    std::map<std::string, uint32_t> options;
    int i = 2;
    // Options are taken in pairs, and the i + 1 bound guarantees that argv[i + 1] exists. Parsing
    // stops at the first argument without a leading "--", so an option placed after BODY is not
    // seen as one and fails the count below.
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        const std::string name = argv[i] + 2;
        const auto value = number(argv[i + 1]);
        // An unknown name, an unreadable number and a repeated option are all refused, so a later
        // value cannot silently replace an earlier one.
        if ((name != "magic" && name != "kinds" && name != "type" && name != "date") || !value
            || options.count(name) != 0)
            return usage();
        options[name] = *value;
    }
    // Only four names get into the map and none twice, so a size of four proves that each was
    // given. The lookups with [] further down therefore never insert a default zero.
    if (options.size() != 4 || argc - i != 2)
        return usage();
    const std::string bodyPath = argv[i];
    std::string folder = argv[i + 1];
    char extension[OPTIMIZED_EXTENSION_SIZE];
    // The kinds value decides the file extension, so kinds without one fail here, before the body
    // is read.
    const ZETRESULT known = OPTIMIZED_TypeToFileExtension(options["kinds"], extension);
    if (known != ZET_OK) {
        std::fprintf(stderr, "hx_enginepack: kinds 0x%X have no extension (0x%08X)\n", options["kinds"], known);
        return kExitFailed;
    }
    const auto body = enginepack::readFileBytes(bodyPath);
    if (!body) {
        std::fprintf(stderr, "hx_enginepack: cannot read %s\n", bodyPath.c_str());
        return kExitFailed;
    }
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    // "0x", eight digits and the terminator take 11 of the 16 bytes. Zero padding keeps the names
    // equally long: magic 0x1A2B becomes 0x00001A2B.
    char name[16];
    std::snprintf(name, sizeof name, "0x%08X", options["magic"]);
    const std::string path = folder + name + extension;
    // The entry borrows path's characters, so path has to stay alive and unchanged until the store
    // call returns.
    const OPTIMIZED_ENTRY entry {options["type"], path.c_str()};
    const ZETRESULT r = OPTIMIZED_StoreFile(
        body->data(), static_cast<uint32_t>(body->size()), &entry, options["date"], options["kinds"]);
    if (r != ZET_OK) {
        std::fprintf(stderr, "hx_enginepack: cannot store %s (0x%08X)\n", path.c_str(), r);
        return kExitFailed;
    }
    // The file name is derived here, so printing it tells the caller where the result went.
    std::printf("%s\n", path.c_str());
    return kExitOk;
}

int check(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    const ZETRESULT r = OPTIMIZED_CheckIntegrity(argv[2]);
    if (r == ZET_OK) {
        std::puts("ok");
        return kExitOk;
    }
    // Result codes other than success and the integrity failure are all printed as "footer", with
    // the code to tell them apart. Both outcomes go to standard output and exit with 1.
    if (r == ZET_E_INTEGRITY)
        std::printf("integrity 0x%08X\n", r);
    else
        std::printf("footer 0x%08X\n", r);
    return kExitFailed;
}

// Written beside OUT and renamed, so a refused list leaves no output file behind.
int sigset(int argc, char** argv)
{
    if (argc != 4)
        return usage();
    const auto list = enginepack::readFileBytes(argv[2]);
    if (!list) {
        std::fprintf(stderr, "hx_enginepack: cannot read %s\n", argv[2]);
        return kExitFailed;
    }
    const enginepack::SignatureListResult built
        = enginepack::buildSignatureSet(std::string(list->begin(), list->end()));
    if (!built.error.empty()) {
        std::fprintf(stderr, "hx_enginepack: %s: %s\n", argv[2], built.error.c_str());
        return kExitFailed;
    }
    // The index is measured before anything is written, so a set that fails this step produces no
    // output either.
    const enginepack::IndexReport index = enginepack::measureIndex(built.set);
    if (!index.error.empty()) {
        std::fprintf(stderr, "hx_enginepack: %s: %s\n", argv[2], index.error.c_str());
        return kExitFailed;
    }
    const int written = writeWhole(argv[3], built.set);
    if (written == kExitOk)
        std::printf("%s\n", enginepack::describe(index).c_str());
    return written;
}

// A container's items are read first, so a missing file leaves no output behind.
int sigcontainer(int argc, char** argv)
{
    // Being optional separates "not given" from zero, so a zero date is accepted here, unlike in
    // layout. A second --date or --kinds fails its condition below and falls through to the usage
    // branch.
    std::optional<uint32_t> date;
    std::optional<uint32_t> kinds;
    std::vector<enginepack::ContainerItem> items;
    int i = 2;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        const std::string name = argv[i] + 2;
        const std::string value = argv[i + 1];
        if (name == "date" && !date) {
            date = number(value.c_str());
            if (!date)
                return usage();
        } else if (name == "kinds" && !kinds) {
            kinds = number(value.c_str());
            if (!kinds)
                return usage();
        } else if (name == "item") {
            // Only the first two colons split the value, so the path may contain more.
            // "0x10:3:a:b.bin" has them at 4 and 6, giving type 16, kinds 3 and path "a:b.bin".
            const size_t first = value.find(':');
            const size_t second = first == std::string::npos ? first : value.find(':', first + 1);
            if (second == std::string::npos)
                return usage();
            const auto type = number(value.substr(0, first).c_str());
            const auto itemKinds = number(value.substr(first + 1, second - first - 1).c_str());
            if (!type || !itemKinds)
                return usage();
            const std::string path = value.substr(second + 1);
            auto data = enginepack::readFileBytes(path);
            if (!data) {
                std::fprintf(stderr, "hx_enginepack: cannot read %s\n", path.c_str());
                return kExitFailed;
            }
            // Items keep their command-line order, and the file's bytes are moved in rather than
            // copied.
            items.push_back({*type, *itemKinds, std::move(*data)});
        } else {
            return usage();
        }
    }
    if (!date || !kinds || argc - i != 1)
        return usage();
    return writeWhole(argv[i], enginepack::buildSignatureContainer(*date, *kinds, items));
}

// ID:FILE with optional ":withheld" and ":key=XX" (hex) at the end, in either order.
int package(int argc, char** argv)
{
    std::vector<enginepack::PackageMember> members;
    int i = 2;
    for (; i + 1 < argc && std::strcmp(argv[i], "--member") == 0; i += 2) {
        std::string value = argv[i + 1];
        enginepack::PackageMember member {0, {}, false, 0};
        // Each pass strips one known suffix from the right and stops at the first tail it does not
        // know. "7:a.bin:key=5A:withheld" loses "withheld", then "key=5A", and leaves "7:a.bin". A
        // suffix given twice is not recognised the second time and stays in the file name.
        for (bool more = true; more;) {
            more = false;
            const size_t colon = value.rfind(':');
            // Reached when the suffixes used up the file part: "7:withheld" shrinks to "7", which
            // has no colon left.
            if (colon == std::string::npos)
                return usage();
            const std::string tail = value.substr(colon + 1);
            if (tail == "withheld" && !member.withheld) {
                member.withheld = true;
                more = true;
            } else if (tail.rfind("key=", 0) == 0 && member.key == 0) {
                const auto key = number(("0x" + tail.substr(4)).c_str());
                // Zero is refused because a zero key marks "no key yet" in this loop. The size
                // limit of 6 is "key=" plus two digits, and an empty "key=" fails as the bare text
                // "0x".
                if (!key || *key == 0 || *key > 0xFF || tail.size() > 6)
                    return usage();
                member.key = static_cast<uint8_t>(*key);
                more = true;
            }
            if (more)
                value.resize(colon);
        }
        const size_t colon = value.find(':');
        const auto identifier = colon == std::string::npos ? std::nullopt : number(value.substr(0, colon).c_str());
        if (!identifier)
            return usage();
        const std::string path = value.substr(colon + 1);
        auto data = enginepack::readFileBytes(path);
        if (!data) {
            std::fprintf(stderr, "hx_enginepack: cannot read %s\n", path.c_str());
            return kExitFailed;
        }
        member.identifier = *identifier;
        member.data = std::move(*data);
        members.push_back(std::move(member));
    }
    // At least one member and at most 65535 are accepted, with OUT as the only argument left.
    if (members.empty() || members.size() > 0xFFFF || argc - i != 1)
        return usage();
    return writeWhole(argv[i], enginepack::buildUpdatePackage(members));
}

std::vector<std::string> names(const std::string& commaList)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t comma = commaList.find(','); ; comma = commaList.find(',', start)) {
        // For the last name comma is npos, and substr cuts the oversized length at the end of the
        // text. "a,b" gives "a" from 0 and "b" from 2; "a,,b" keeps an empty name in the middle.
        out.push_back(commaList.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

int layout(int argc, char** argv)
{
    enginepack::LayoutRequest request;
    // The defaults stand unless --mngr or --code is given; such a list replaces its default
    // entirely and is not merged with it.
    request.manager = enginepack::defaultManagerModules();
    request.code = enginepack::defaultCodeModules();
    std::map<std::string, std::string> options;
    int i = 2;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        const std::string name = argv[i] + 2;
        if ((name != "plugins" && name != "sigs" && name != "date" && name != "mngr" && name != "code")
            || options.count(name) != 0 || argv[i + 1][0] == '\0')
            return usage();
        options[name] = argv[i + 1];
    }
    if (argc - i != 1 || options.count("plugins") == 0 || options.count("sigs") == 0 || options.count("date") == 0)
        return usage();
    const auto date = number(options["date"].c_str());
    // A zero date is refused along with an unreadable one.
    if (!date || *date == 0)
        return usage();
    request.pluginsFolder = options["plugins"];
    request.signatureList = options["sigs"];
    request.date = *date;
    request.outFolder = argv[i];
    if (options.count("mngr") != 0)
        request.manager = names(options["mngr"]);
    if (options.count("code") != 0)
        request.code = names(options["code"]);
    // An empty string means success; any other text is the reason for the failure.
    const std::string error = enginepack::writeLayout(request);
    if (!error.empty()) {
        std::fprintf(stderr, "hx_enginepack: %s\n", error.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

// The payload with the publisher's trailer; a key that cannot sign leaves no output.
int sign(int argc, char** argv)
{
    if (argc != 6 || std::strcmp(argv[2], "--key") != 0)
        return usage();
    const auto key = enginepack::readFileBytes(argv[3]);
    if (!key) {
        std::fprintf(stderr, "hx_enginepack: cannot read %s\n", argv[3]);
        return kExitFailed;
    }
    const auto payload = enginepack::readFileBytes(argv[4]);
    if (!payload) {
        std::fprintf(stderr, "hx_enginepack: cannot read %s\n", argv[4]);
        return kExitFailed;
    }
    // Failures from signing are reported against the key's path, not the payload's.
    const enginepack::SignedFile signedFile = enginepack::signUpdateFile(*payload, std::string(key->begin(), key->end()));
    if (!signedFile.error.empty()) {
        std::fprintf(stderr, "hx_enginepack: %s: %s\n", argv[3], signedFile.error.c_str());
        return kExitFailed;
    }
    return writeWhole(argv[5], signedFile.bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "container")
        return container(argc, argv);
    if (command == "store")
        return store(argc, argv);
    if (command == "sigset")
        return sigset(argc, argv);
    if (command == "package")
        return package(argc, argv);
    if (command == "sigcontainer")
        return sigcontainer(argc, argv);
    if (command == "layout")
        return layout(argc, argv);
    if (command == "check")
        return check(argc, argv);
    if (command == "sign")
        return sign(argc, argv);
    return usage();
}

