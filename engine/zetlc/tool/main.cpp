// hx_scancache: one process, one command on a cache folder, for tests and for looking into a
// cache. It creates the cache, sets the properties given, initialises it, acts, then
// uninitialises and releases it, and prints "result=0x%08X" last.
#include "zetlc.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: hx_scancache [--mode M] [--size N] [--data-size N] [--colour K=LIFETIME,TOUCH,PERCENT]...\n"
                 "                    [--flush S] DIR COMMAND\n"
                 "commands: init | insert KEYHEX QUICKID COLOUR DATAHEX | search KEYHEX | quick QUICKID |\n"
                 "          delete KEYHEX | reset | dump [PATH] | hold\n");
}

// Base 0 lets strtoull take decimal, 0x hex and leading-zero octal, so "16", "0x10" and "020" all
// give 16. errno must be cleared first, since overflow shows only there. Empty text and trailing
// characters are refused, and "-1" wraps to a huge value that fails the 32-bit limit. out is left
// alone on failure.
bool number(const char* text, DWORD& out)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v > 0xFFFFFFFFull)
        return false;
    out = static_cast<DWORD>(v);
    return true;
}

// Turns two digits at a time into one byte, so "0aFF" gives 0x0A, 0xFF. Empty text or an odd digit
// count is refused, and a failure midway leaves out holding the bytes read so far.
bool hexBytes(const std::string& text, std::vector<unsigned char>& out)
{
    if (text.empty() || text.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
        // strtoul alone would accept a space or a sign, as in "+5", hence the check on the first
        // character. A "0x" prefix fails too, because parsing that pair stops at the x.
        if (*end != '\0' || !isxdigit(static_cast<unsigned char>(pair[0])))
            return false;
        out.push_back(static_cast<unsigned char>(v));
    }
    return true;
}

bool key(const char* text, std::vector<unsigned char>& out)
{
    return hexBytes(text, out) && out.size() == SCACHE_KEY_SIZE;
}

// Values are kept as raw bytes so that a DWORD and a colour struct can wait in the same list until
// the cache exists.
struct Property {
    DWORD id;
    std::vector<unsigned char> value;
};

bool colourProperty(const char* text, Property& p)
{
    unsigned k = 0;
    unsigned long life = 0, touch = 0, percent = 0;
    char tail = 0;
    // The extra %c catches trailing text: "0=60,10,50" converts four items and passes, while
    // "0=60,10,50x" converts five and is refused.
    if (std::sscanf(text, "%u=%lu,%lu,%lu%c", &k, &life, &touch, &percent, &tail) != 4 || k > 2 || percent > 255)
        return false;
    ZETLC_COLOUR_CONFIG c{static_cast<DWORD>(life), static_cast<DWORD>(touch), static_cast<unsigned char>(percent)};
    // Colour ids run downwards from colour 0, so K=2 selects the id two below it.
    p.id = ZETLC_CACHE_PROP_COLOUR_0 - k;
    p.value.assign(reinterpret_cast<unsigned char*>(&c), reinterpret_cast<unsigned char*>(&c) + sizeof c);
    return true;
}

// Copies the DWORD's four bytes in host order. run() also uses this for object fields, passing id
// 0 and taking just the value.
Property u32Property(DWORD id, DWORD v)
{
    Property p{id, {}};
    p.value.assign(reinterpret_cast<unsigned char*>(&v), reinterpret_cast<unsigned char*>(&v) + 4);
    return p;
}

// Builds a temporary object from the fields, runs one action with it on the cache and returns the
// action's result. Once created, the object is released on each way out, including a refused
// field.
ZETRESULT objectAction(void* cache, DWORD action, const std::vector<std::pair<DWORD, std::vector<unsigned char>>>& fields,
                       bool print)
{
    void* object = nullptr;
    ZETRESULT r = ZETLC_CreateObject(&object);
    if (r != ZETLC_OK)
        return r;
    for (const auto& [id, value] : fields) {
        r = ZETLC_SetPropertyObject(object, id, value.data(), static_cast<DWORD>(value.size()));
        if (r != ZETLC_OK) {
            ZETLC_ReleaseObject(object);
            return r;
        }
    }
    r = ZETLC_Action(cache, action, object);
    // Only ZETLC_OK prints a data line; any other result is left to the final result line.
    if (r == ZETLC_OK && print) {
        unsigned char colour = 0;
        DWORD length = 1;
        ZETLC_GetPropertyObject(object, ZETLC_OBJECT_PROP_COLOUR, &colour, &length);
        // The data is fetched in two calls: the first, with no buffer, is for the length, and the
        // second fills a vector of that size.
        length = 0;
        ZETLC_GetPropertyObject(object, ZETLC_OBJECT_PROP_DATA, nullptr, &length);
        std::vector<unsigned char> data(length);
        ZETLC_GetPropertyObject(object, ZETLC_OBJECT_PROP_DATA, data.data(), &length);
        std::printf("colour=%u data=", static_cast<unsigned>(colour));
        // Two hex digits per byte, the same form that insert takes as DATAHEX.
        for (unsigned char b : data)
            std::printf("%02X", b);
        std::printf("\n");
    }
    ZETLC_ReleaseObject(object);
    return r;
}

// A verb counts only with its exact number of arguments; a mismatch falls through to the
// invalid-parameter result at the end. command must not be empty, which main ensures. init has
// nothing left to do, as main has already initialised the cache.
ZETRESULT run(void* cache, const std::vector<std::string>& command)
{
    const std::string& verb = command[0];
    const size_t args = command.size() - 1;
    std::vector<unsigned char> k;
    DWORD v = 0;
    if (verb == "init" && args == 0)
        return ZETLC_OK;
    if (verb == "insert" && args == 4) {
        DWORD quick = 0, colour = 0;
        std::vector<unsigned char> data;
        // All arguments are parsed before any object is created, and the colour must fit the
        // single byte it is stored in below.
        if (!key(command[1].c_str(), k) || !number(command[2].c_str(), quick) || !number(command[3].c_str(), colour)
            || colour > 255 || !hexBytes(command[4], data))
            return ZETLC_ERROR_INVALID_PARAMETER;
        return objectAction(cache, ZETLC_ACTION_INSERT,
                            {{ZETLC_OBJECT_PROP_KEY, k},
                             {ZETLC_OBJECT_PROP_QUICK_ID, u32Property(0, quick).value},
                             {ZETLC_OBJECT_PROP_COLOUR, {static_cast<unsigned char>(colour)}},
                             {ZETLC_OBJECT_PROP_DATA, data}},
                            false);
    }
    if (verb == "search" && args == 1)
        return key(command[1].c_str(), k) ? objectAction(cache, ZETLC_ACTION_SEARCH, {{ZETLC_OBJECT_PROP_KEY, k}}, true)
                                          : ZETLC_ERROR_INVALID_PARAMETER;
    if (verb == "quick" && args == 1)
        return number(command[1].c_str(), v)
            ? objectAction(cache, ZETLC_ACTION_SEARCH, {{ZETLC_OBJECT_PROP_QUICK_ID, u32Property(0, v).value}}, false)
            : ZETLC_ERROR_INVALID_PARAMETER;
    if (verb == "delete" && args == 1)
        return key(command[1].c_str(), k) ? objectAction(cache, ZETLC_ACTION_DELETE, {{ZETLC_OBJECT_PROP_KEY, k}}, false)
                                          : ZETLC_ERROR_INVALID_PARAMETER;
    if (verb == "reset" && args == 0)
        return ZETLC_Reset(cache);
    if (verb == "dump" && args <= 1) {
        // The dump is written through a path, not through stdio's buffer, so buffered output has
        // to go out first to keep its place.
        std::fflush(stdout);
        return ZETLC_Dump(cache, args == 1 ? command[1].c_str() : "/dev/stdout");
    }
    // Keeps the cache initialised until standard input closes. The flush matters when stdout is a
    // pipe: without it, a waiting parent process would not see "ready".
    if (verb == "hold" && args == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return ZETLC_OK;
    }
    return ZETLC_ERROR_INVALID_PARAMETER;
}

// The exit code follows ZETLC_SUCCESS, while the printed line keeps the exact result.
int finish(ZETRESULT r)
{
    std::printf("result=0x%08X\n", static_cast<unsigned>(r));
    return ZETLC_SUCCESS(r) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Property> properties;
    int i = 1;
    // Options come in name and value pairs before the folder. With "--size 64 DIR init", i moves
    // from 1 to 3, the folder is argv[3] and the command starts at argv[4].
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            usage();
            return finish(ZETLC_ERROR_INVALID_PARAMETER);
        }
        DWORD v = 0;
        Property p;
        bool ok = true;
        // Tested before number() because its value, such as "0=60,10,50", is not a plain number.
        if (option == "--colour")
            ok = colourProperty(argv[i + 1], p);
        else if (!number(argv[i + 1], v))
            ok = false;
        else if (option == "--mode")
            p = u32Property(ZETLC_CACHE_PROP_MODE, v);
        else if (option == "--size")
            p = u32Property(ZETLC_CACHE_PROP_SIZE, v);
        else if (option == "--data-size")
            p = u32Property(ZETLC_CACHE_PROP_DATA_SIZE, v);
        else if (option == "--flush")
            p = u32Property(ZETLC_CACHE_PROP_FLUSH_PERIOD, v);
        else
            ok = false;
        if (!ok) {
            usage();
            return finish(ZETLC_ERROR_INVALID_PARAMETER);
        }
        properties.push_back(p);
    }
    if (argc - i < 2) {
        usage();
        return finish(ZETLC_ERROR_INVALID_PARAMETER);
    }
    const std::string folder = argv[i];
    const std::vector<std::string> command(argv + i + 1, argv + argc);

    void* cache = nullptr;
    ZETRESULT r = ZETLC_CreateCache(&cache);
    if (r != ZETLC_OK)
        return finish(r);
    for (const Property& p : properties) {
        r = ZETLC_SetPropertyCache(cache, p.id, p.value.data(), static_cast<DWORD>(p.value.size()));
        if (r != ZETLC_OK)
            break;
    }
    // The size includes the terminating zero.
    if (r == ZETLC_OK)
        r = ZETLC_SetPropertyCache(cache, ZETLC_CACHE_PROP_FOLDER, folder.c_str(), static_cast<DWORD>(folder.size() + 1));
    if (r == ZETLC_OK)
        r = ZETLC_Initialize(cache);
    if (r == ZETLC_OK) {
        r = run(cache, command);
        // Runs whether or not the command succeeded, but only after a successful initialise. A
        // failure here replaces a successful result and never hides the command's own failure.
        const ZETRESULT closed = ZETLC_UnInitialize(cache);
        if (ZETLC_SUCCESS(r) && !ZETLC_SUCCESS(closed))
            r = closed;
    }
    ZETLC_ReleaseCache(cache);
    return finish(r);
}
