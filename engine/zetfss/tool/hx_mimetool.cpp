// hx_mimetool: runs one operation of libZetfss's mail archive on a file, for tests and for looking
// at what the walk finds. It starts an engine of its own in a temporary folder (the build's kit
// laid out by the packager, a coordinator with the file-scanning subsystems, the virtual file
// system and a file-scanning instance), so it needs the engine run folder: run it under
// hx_private_run. Test-only, never installed.
#include "MimeEngine.h"
#include "MimePlace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fss_tool::Engine;

// Checks the command word first, then starts an engine, opens the file through its virtual file
// system, runs one operation and closes the file before the engine goes. The operations print the
// library's result on standard output and return 0 even when that result is an error, so a caller
// has to read the output; the exit status tells only of bad usage or of an engine or file that did
// not open. The arguments of headers and insert are parsed inside those functions, when the file
// is already open.
constexpr int kUsageError = 2;
constexpr int kOpenError = 1;

int usage()
{
    std::fputs("usage: hx_mimetool parts FILE\n"
               "       hx_mimetool headers FILE NAME=VALUE... -NAME...\n"
               "       hx_mimetool insert FILE --first|--last --text TEXT [--encoding E] [--type T] "
               "[--param NAME=VALUE]...\n"
               "       hx_mimetool rename FILE N NEWNAME\n",
        stderr);
    return kUsageError;
}

// The handle's object carries a general class pointer; the cast reaches the archive's own table,
// where rename is found.
const CMPArchiveClass* classOf(const CmpHandle* handle)
{
    return reinterpret_cast<const CMPArchiveClass*>(handle->object->klass);
}

void printPart(int n, CmpHandle* handle)
{
    const fss_test::PartPlace place = fss_test::placeOf(handle->object);
    std::string names;
    // The names lie one after another, each ended by a zero byte, with an empty name as the end.
    // The names a.txt and b.txt are printed as a.txt|b.txt.
    for (const char* name = CMPArchiveMIME_GetName(handle->object); *name != '\0'; name += std::strlen(name) + 1)
        names += (names.empty() ? "" : "|") + std::string(name);
    std::printf(
        "%d kind=%d part=%d data=%d names=%s\n", n, place.kind, place.partStart, place.dataStart, names.c_str());
}

int parts(Engine& engine, FichComp* file)
{
    CmpHandle* handle = nullptr;
    int count = 0;
    // The walk moves on inside the same object, so a part must be printed before the next step. A
    // non-zero result, whatever its reason, ends the loop.
    for (uint32_t result = FindFirstCmp(engine.coordinator, &handle, file, 0); result == 0;
         result = CMPArchiveMIME_FindNext(engine.coordinator, handle->object))
        printPart(++count, handle);
    FindCloseCmp(engine.coordinator, handle);
    std::printf("end parts=%d\n", count);
    return 0;
}

// Turns the arguments into a flat list of name and value pointers closed by a null name.
// "Subject=hi" and "-To" become Subject, hi, To, null, null: a null in a value's place belongs to
// the -NAME form and does not end the list.
int headers(Engine& engine, FichComp* file, const std::vector<std::string>& arguments)
{
    std::vector<std::string> texts;
    // The list keeps pointers into these strings, so the vector must not reallocate: short strings
    // would move with it. An argument adds two strings at most.
    texts.reserve(arguments.size() * 2);
    std::vector<const char*> list;
    for (const std::string& argument : arguments) {
        if (argument.size() > 1 && argument[0] == '-') {
            texts.push_back(argument.substr(1));
            list.push_back(texts.back().c_str());
            list.push_back(nullptr);
            continue;
        }
        // Splits at the first '=', so a value may be empty or hold further '=' signs, but a name
        // can't be empty.
        const size_t equals = argument.find('=');
        if (equals == std::string::npos || equals == 0)
            return usage();
        texts.push_back(argument.substr(0, equals));
        list.push_back(texts.back().c_str());
        texts.push_back(argument.substr(equals + 1));
        list.push_back(texts.back().c_str());
    }
    list.push_back(nullptr);
    // The call takes the address of the list pointer, so it needs a variable of its own.
    const char* const* pairs = list.data();
    std::printf("result=%u\n", MIME_Replace_Headers(engine.fss, file, &pairs));
    return 0;
}

int insert(Engine& engine, FichComp* file, const std::vector<std::string>& arguments)
{
    // 0 means that neither --first nor --last was given, 1 is first and -1 is last; if both are
    // given, the later one counts.
    int position = 0;
    const char* text = nullptr;
    const char* encoding = nullptr;
    const char* type = nullptr;
    std::vector<std::string> texts;
    // Room for two strings per argument, more than --param can use, keeps the pointers in list
    // valid.
    texts.reserve(arguments.size() * 2);
    std::vector<const char*> list;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // An option that needs a value but stands last falls through to the usage error. A value
        // is taken as it is, even when it looks like an option.
        const bool valued = i + 1 < arguments.size();
        if (a == "--first" || a == "--last") {
            position = a == "--first" ? 1 : -1;
        } else if (a == "--text" && valued) {
            text = arguments[++i].c_str();
        } else if (a == "--encoding" && valued) {
            encoding = arguments[++i].c_str();
        } else if (a == "--type" && valued) {
            type = arguments[++i].c_str();
        } else if (a == "--param" && valued) {
            const std::string& pair = arguments[++i];
            // The search starts at index 1, so the name has at least one character: "=x" is
            // refused.
            const size_t equals = pair.find('=', 1);
            if (equals == std::string::npos)
                return usage();
            texts.push_back(pair.substr(0, equals));
            list.push_back(texts.back().c_str());
            texts.push_back(pair.substr(equals + 1));
            list.push_back(texts.back().c_str());
        } else {
            return usage();
        }
    }
    if (position == 0 || text == nullptr)
        return usage();
    list.push_back(nullptr);
    const char* const* pairs = list.data();
    const uint32_t result = MIME_Insert_Alert(engine.fss, file, position < 0 ? UINT32_MAX : 0, text, UINT32_MAX,
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(encoding)), type, &pairs);
    std::printf("result=%u\n", result);
    return 0;
}

int rename(Engine& engine, FichComp* file, int wanted, const char* name)
{
    CmpHandle* handle = nullptr;
    uint32_t result = FindFirstCmp(engine.coordinator, &handle, file, 0);
    // Parts count from 1 and the first call already stands on part 1, so part 3 takes two more
    // steps. If the walk ends earlier, its result is kept, the rename is skipped and that result
    // is printed.
    for (int n = 1; n < wanted && result == 0; ++n)
        result = CMPArchiveMIME_FindNext(engine.coordinator, handle->object);
    if (result == 0)
        result = classOf(handle)->rename(engine.coordinator, handle->object, name);
    FindCloseCmp(engine.coordinator, handle);
    std::printf("result=%u\n", result);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    const std::vector<std::string> rest(argv + 3, argv + argc);
    int renamed = 0;
    if (command == "rename") {
        char* end = nullptr;
        // With a wrong number of arguments end stays null and the test below refuses the call. It
        // also refuses "3x", where end stops at the x, and numbers below 1.
        renamed = argc == 5 ? static_cast<int>(std::strtol(argv[3], &end, 10)) : 0;
        if (renamed < 1 || end == nullptr || *end != '\0')
            return usage();
    } else if (command == "parts" ? argc != 3 : command != "headers" && command != "insert") {
        return usage();
    }
    // Its destructor takes the engine down and removes the temporary folder on each return from
    // here on.
    Engine engine;
    if (!engine.start()) {
        std::fputs("hx_mimetool: the engine does not start\n", stderr);
        return kOpenError;
    }
    // Only parts leaves the file as it is; the other commands change it and need it open for
    // writing too.
    const char* mode = command == "parts" ? "rb" : "r+b";
    FichComp* file = VFSOpen(engine.vfs, "DIS", argv[2], mode);
    if (file == nullptr) {
        std::fprintf(stderr, "hx_mimetool: cannot open %s\n", argv[2]);
        return kOpenError;
    }
    int status = 0;
    if (command == "parts")
        status = parts(engine, file);
    else if (command == "headers")
        status = headers(engine, file, rest);
    else if (command == "insert")
        status = insert(engine, file, rest);
    else
        status = rename(engine, file, renamed, argv[4]);
    // Reached after a usage error inside headers or insert as well, and it has to come before the
    // engine's destructor frees the file system.
    VFSClose(engine.vfs, file);
    return status;
}
