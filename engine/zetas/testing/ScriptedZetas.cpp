// A scripted analysis-system facade for tests of the function interface. "DIS"
// opens real files and "MEM" real buffers; a directive block at the start of the
// content says what the analysis reports:
//
//   @zetas detect class=100 type=105 action=1 id=7 extra1=0 extra2=0 cloud=0 cloudvalue=0 cloud2=0
//   @zetas second class=.. type=.. cloud=..   what a detection in mode 6000 reports (same keys)
//   @zetas prop 4=1 5=0 7=47 200=6 204=9     virtual-file integer properties (others unreadable)
//   @zetas member state=4 path=a.zip[x] class=.. type=.. action=.. id=.. extra2=.. content=HEX
//   @zetas part ...                           a mail part, same keys as member
//   @zetas fail delete | fail disinfect       the action answers with "nothing done"
//   @zetas refuse                              the virtual file cannot be opened
//
// Detections are delivered from another thread, as the real subsystem may. When
// HX_ZETAS_RECORD names a file, every call is appended to it as one line, so a
// test can check which items were set and in which order. HX_ZETAS_UPDATE_ANSWER sets
// what AS_UpdateSystem answers (4, "refused", without it). Never installed.
#include "zetas.h"

#include "HexBytes.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Keeps a scripted analysis system in memory, with handles that are plain heap objects starting
// with a mark that tells instances from files. VFS_Open loads the content and parses its
// directives into the file's Script; property queries, walks, detection and the two actions then
// answer from that. A detection needs an instance, an open file and a configuration with its
// callback set, and freeing the configuration waits for the delivery. The configuration calls
// mostly just log what they were given. The log is shared by the whole process and guarded by one
// lock.
constexpr uint32_t kInstanceMark = 0x5A415344;  // "ZASD"
constexpr uint32_t kFileMark = 0x5A564644;      // "ZVFD"

struct Script {
    AVS_DETECTION_RECORD detection{};
    AVS_DETECTION_RECORD second{};
    // Filled by "prop" directives and by VFS_SetInfoInt, with the later value replacing the
    // earlier one.
    std::map<uint32_t, uint32_t> properties;
    bool failDelete = false;
    bool failDisinfect = false;
    bool refuse = false;
    struct Member {
        uint32_t state = 0;
        std::string path;
        std::string content;
        AVS_DETECTION_RECORD detection{};
    };
    std::vector<Member> members;
    std::vector<Member> parts;
};

struct Instance {
    uint32_t mark = kInstanceMark;
    std::string folder;
    // Set by the disinfect and delete calls and read by AVS_GetLastError; the other calls leave it
    // alone.
    uint32_t lastError = 0;
};

struct VirtualFile {
    uint32_t mark = kFileMark;
    std::string path;       // file name or path text
    std::string content;    // what reads return
    size_t position = 0;
    int writeFd = -1;       // "wb" disk files
    Script script;
    bool disinfected = false;
};

struct Configuration {
    VirtualFile* file = nullptr;
    uint32_t mode = 0;
    AVS_DETECTION_CALLBACK callback = nullptr;
    void* context = nullptr;
    // Must be joined before the configuration is destroyed, since destroying a joinable
    // std::thread ends the process.
    std::thread delivery;
};

// A walk owns the member it handed out last, as the real walks do: the caller
// never closes a member.
struct Walk {
    std::vector<Script::Member> members;
    size_t next = 0;
    std::unique_ptr<VirtualFile> current;
};

std::mutex g_recordLock;

// Looks the variable up on each call, so a test may set or change it after the library is loaded.
// A missing name or a file that cannot be opened drops the line silently, so logging does not
// alter a call's answer.
void record(const std::string& line)
{
    const char* path = std::getenv("HX_ZETAS_RECORD");
    if (path == nullptr || *path == '\0')
        return;
    // Calls may come from a delivery thread's callback as well as from the test, so lines are
    // appended one at a time.
    std::lock_guard lock(g_recordLock);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    // The line and its newline go out in a single write to a file opened with O_APPEND, which
    // keeps them together when several processes log to the same file.
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

std::string str(uint32_t value)
{
    return std::to_string(value);
}

// Gives null for a null handle and for one whose first word is not the instance mark, such as a
// file handle passed by mistake. The mark must therefore stay the first field, and a non-null
// handle must point to readable memory.
Instance* instanceOf(void* handle)
{
    auto* instance = static_cast<Instance*>(handle);
    return instance != nullptr && instance->mark == kInstanceMark ? instance : nullptr;
}

VirtualFile* fileOf(void* handle)
{
    auto* file = static_cast<VirtualFile*>(handle);
    return file != nullptr && file->mark == kFileMark ? file : nullptr;
}

// Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, while "010" is octal and
// gives 8. Text that does not start with a number gives 0.
uint32_t number(const std::string& text)
{
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

// Sets the one field the key names; unknown keys are ignored, so a misspelt key leaves the field
// as it was.
void applyDetectionKey(AVS_DETECTION_RECORD& d, const std::string& key, const std::string& value)
{
    const uint32_t v = number(value);
    if (key == "class") d.detectionClass = v;
    else if (key == "type") d.detectionType = v;
    else if (key == "action") d.recommendedAction = v;
    else if (key == "id") d.detectionId = v;
    else if (key == "extra1") d.extra1 = v;
    else if (key == "extra2") d.extra2 = v;
    else if (key == "cloud") d.cloudFlag = v;
    else if (key == "cloudvalue") d.cloudValue = v;
    else if (key == "cloud2") d.secondCloudFlag = v;
}

// Reads directive lines from the first byte on and stops at the first line without the prefix. For
// "@zetas detect class=100 type=105" the verb is "detect", and the words class=100 and type=105
// set two fields of the detection. The content itself is not shortened, so reads and lengths still
// include the directives.
Script parseScript(const std::string& content)
{
    Script script;
    constexpr std::string_view kPrefix = "@zetas ";
    size_t at = 0;
    // After a final newline, at equals the content's size. compare accepts that position and finds
    // no prefix, which ends the loop.
    while (content.compare(at, kPrefix.size(), kPrefix) == 0) {
        const size_t end = content.find('\n', at);
        std::istringstream words(content.substr(at + kPrefix.size(), end == std::string::npos ? std::string::npos
                                                                                              : end - at - kPrefix.size()));
        std::string verb;
        words >> verb;
        std::string word;
        Script::Member member;
        // Words are split at white space, so a path or another value cannot contain a blank.
        while (words >> word) {
            const size_t eq = word.find('=');
            const std::string key = word.substr(0, eq);
            // Only the first '=' separates, so a value may contain further ones. A word without
            // '=' is wholly key, as "delete" is in "fail delete".
            const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
            if (verb == "detect")
                applyDetectionKey(script.detection, key, value);
            else if (verb == "second")
                applyDetectionKey(script.second, key, value);
            else if (verb == "prop")
                script.properties[number(key)] = number(value);
            else if (verb == "fail")
                (key == "delete" ? script.failDelete : script.failDisinfect) = true;
            else if (key == "state")
                member.state = number(value);
            else if (key == "path")
                member.path = value;
            else if (key == "content")
                member.content = engine_test::fromHex(value);
            else
                applyDetectionKey(member.detection, key, value);
        }
        if (verb == "refuse")
            script.refuse = true;
        else if (verb == "member")
            script.members.push_back(member);
        else if (verb == "part")
            script.parts.push_back(member);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return script;
}

// Appends to content, so pass an empty string. The last read must return 0 for success: a read
// error gives false and may leave a partial content behind.
bool readWhole(const std::string& path, std::string& content)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return n == 0;
}

// Starts a walk over a copy of the file's parts or members and returns the first one. The walk is
// handed out even when the list is empty and the result is null, so the caller closes it whenever
// *walk is not null.
void* walkFirst(const char* name, void* handle, void* file, void** walk, FSSWalkStatus* status, bool mail)
{
    VirtualFile* source = fileOf(file);
    record(std::string(name));
    // Cleared before the checks, so a refused call does not leave an old walk in the caller's
    // variable.
    if (walk != nullptr)
        *walk = nullptr;
    if (instanceOf(handle) == nullptr || source == nullptr || walk == nullptr)
        return nullptr;
    auto* w = new Walk{mail ? source->script.parts : source->script.members, 0, nullptr};
    *walk = w;
    return mail ? FSS_FindNextMIME(handle, w, status) : FSS_FindNextPacked(handle, w, status);
}

void* walkNext(void* walk, FSSWalkStatus* status)
{
    auto* w = static_cast<Walk*>(walk);
    if (w == nullptr)
        return nullptr;
    // At the end the last member handed out stays alive; it is freed when the walk is closed.
    if (w->next >= w->members.size()) {
        if (status != nullptr)
            status->state = FSS_STATE_END;
        return nullptr;
    }
    const Script::Member& m = w->members[w->next++];
    if (status != nullptr)
        status->state = m.state;
    // Replacing current frees the previous member, so its pointer is valid only until the next
    // step or the close. Only path, content and detection are filled in: directives inside a
    // member's content are not parsed, and its properties start out empty.
    w->current = std::make_unique<VirtualFile>();
    w->current->path = m.path;
    w->current->content = m.content;
    w->current->script.detection = m.detection;
    return w->current.get();
}

} // namespace

// Runs while the library is being loaded, so LOAD is logged before a caller can reach an export.
// The lock it needs is ready by then because std::mutex is initialised at compile time.
__attribute__((constructor)) static void announceLoad()
{
    record("LOAD");
}

uint32_t AS_InitializeAnalysisSystem(const char* folder, uint32_t flags, void** instance)
{
    record("AS_InitializeAnalysisSystem " + std::string(folder != nullptr ? folder : "") + " " + str(flags));
    if (folder == nullptr || instance == nullptr)
        return 3;
    auto* created = new Instance;
    created->folder = folder;
    *instance = created;
    return 0;
}

uint32_t AS_FreeAnalysisSystem(void* handle)
{
    record("AS_FreeAnalysisSystem");
    Instance* instance = instanceOf(handle);
    if (instance == nullptr)
        return 3;
    // The mark is cleared first, so the object no longer passes as an instance while it is being
    // destroyed.
    instance->mark = 0;
    delete instance;
    return 0;
}

// The kind decides what the untyped arguments mean: for "DIS" name is a path and mode a text such
// as "wb", for "MEM" name is the buffer and mode points to its 32-bit size. Another kind gives
// null. The caller owns the result and ends it with VFS_Close.
void* VFS_Open(void* handle, const char* kind, const void* name, const void* mode)
{
    if (instanceOf(handle) == nullptr || kind == nullptr || name == nullptr || mode == nullptr)
        return nullptr;
    auto file = std::make_unique<VirtualFile>();
    const std::string k = kind;
    if (k == "DIS") {
        file->path = static_cast<const char*>(name);
        const std::string m = static_cast<const char*>(mode);
        // Logged before the file is opened, so a failed open also shows up in the record.
        record("VFS_Open DIS " + file->path + " " + m);
        if (m.find('w') != std::string::npos) {
            // A new disk file is private to the engine's user, whoever asked for it.
            file->writeFd = ::open(file->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (file->writeFd < 0)
                return nullptr;
        } else if (!readWhole(file->path, file->content)) {
            return nullptr;
        }
    } else if (k == "MEM") {
        const uint32_t size = *static_cast<const uint32_t*>(mode);
        record("VFS_Open MEM " + str(size));
        // The bytes are copied, so the caller's buffer may change or go away after the open.
        file->content.assign(static_cast<const char*>(name), size);
    } else {
        return nullptr;
    }
    file->script = parseScript(file->content);
    if (file->script.refuse) {
        if (file->writeFd >= 0)
            ::close(file->writeFd);
        return nullptr;
    }
    return file.release();
}

// Frees the file and its descriptor. A null handle or one without the file mark is answered with 0
// and not logged. Walk members must not be passed here, as their walk frees them.
uint32_t VFS_Close(void*, void* handle)
{
    VirtualFile* file = fileOf(handle);
    if (file == nullptr)
        return 0;
    record("VFS_Close " + file->path);
    if (file->writeFd >= 0)
        ::close(file->writeFd);
    file->mark = 0;
    delete file;
    return 0;
}

// Counts in whole items, as fread does, and returns how many were copied, 0 at the end. A size of
// 0 is refused because it is a divisor below.
int32_t VFS_Read(void*, void* buffer, uint32_t size, uint32_t count, void* handle)
{
    VirtualFile* file = fileOf(handle);
    if (file == nullptr || buffer == nullptr || size == 0)
        return -1;
    const size_t wanted = static_cast<size_t>(size) * count;
    const size_t available = file->content.size() - std::min(file->position, file->content.size());
    // Rounds down to whole items: with size 4, count 3 and 10 bytes left, n is 8, the answer is 2
    // and the last 2 bytes stay unread.
    const size_t n = std::min(wanted, available) / size * size;
    std::memcpy(buffer, file->content.data() + file->position, n);
    file->position += n;
    return static_cast<int32_t>(n / size);
}

// Works only on files opened for writing and goes straight to the descriptor, so content, and with
// it VFS_Filelength, does not change.
int32_t VFS_Write(void*, const void* buffer, uint32_t size, uint32_t count, void* handle)
{
    VirtualFile* file = fileOf(handle);
    if (file == nullptr || buffer == nullptr || file->writeFd < 0)
        return -1;
    const ssize_t n = ::write(file->writeFd, buffer, static_cast<size_t>(size) * count);
    // The test for size 0 comes before the division it guards.
    return n < 0 || size == 0 ? -1 : static_cast<int32_t>(static_cast<size_t>(n) / size);
}

// Writes the source's whole content, wherever its read position stands, and leaves that position
// alone. Answers 3 for a bad handle and 1 when the target is not open for writing or a write
// fails.
uint32_t VFS_Copy(void*, void* target, void* source)
{
    VirtualFile* to = fileOf(target);
    VirtualFile* from = fileOf(source);
    if (to == nullptr || from == nullptr)
        return 3;
    record("VFS_Copy " + to->path);
    if (to->writeFd < 0)
        return 1;
    size_t done = 0;
    while (done < from->content.size()) {
        // A write may take fewer bytes than asked, so the loop continues from done. A result of 0
        // counts as failure, which keeps it from looping forever.
        const ssize_t n = ::write(to->writeFd, from->content.data() + done, from->content.size() - done);
        if (n <= 0)
            return 1;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int32_t VFS_Filelength(void*, void* handle)
{
    VirtualFile* file = fileOf(handle);
    return file == nullptr ? -1 : static_cast<int32_t>(file->content.size());
}

uint32_t VFS_GetInfoInt(void*, void* handle, uint32_t property, uint32_t* value)
{
    VirtualFile* file = fileOf(handle);
    if (file == nullptr || value == nullptr)
        return 3;
    // Scripted values win over the defaults below: after "prop 200=6" property 200 reads 6,
    // without it 0. A property with neither answers 1 and leaves *value untouched.
    const auto it = file->script.properties.find(property);
    if (it != file->script.properties.end()) {
        *value = it->second;
        return 0;
    }
    // A plain file: no members, not an archive, not a mail message, unchanged.
    if (property == 1 || property == 4 || property == 5 || property == 200) {
        *value = 0;
        return 0;
    }
    return 1;
}

uint32_t VFS_GetInfoString(void*, void* handle, uint32_t property, char* buffer, uint32_t size)
{
    VirtualFile* file = fileOf(handle);
    if (file == nullptr || buffer == nullptr || size == 0)
        return 3;
    if (property == 2 || property == 28) {
        // Buffers opened with "MEM" have no path and so no name to give.
        if (file->path.empty())
            return 1;
        // A longer path is cut to size - 1 characters and still ends with a zero.
        std::snprintf(buffer, size, "%s", file->path.c_str());
        return 0;
    }
    if ((property == 18 || property == 29) && size >= 16) {
        // Not a digest: a recognisable fill that tests can find in the record.
        std::memset(buffer, 0xD5, 16);
        return 0;
    }
    return 1;
}

uint32_t VFS_SetInfoInt(void*, void* handle, uint32_t property, uint32_t value)
{
    VirtualFile* file = fileOf(handle);
    if (file == nullptr)
        return 3;
    record("VFS_SetInfoInt " + str(property) + " " + str(value));
    file->script.properties[property] = value;
    return 0;
}

uint32_t VFS_Seek(void*, void* handle, int32_t offset, uint16_t origin)
{
    VirtualFile* file = fileOf(handle);
    if (file == nullptr)
        return 3;
    // Only an offset from the start moves the position. Other origins and negative offsets also
    // answer 0 but leave it where it was.
    if (origin == 0 && offset >= 0)
        file->position = static_cast<size_t>(offset);
    return 0;
}

uint32_t AS_SetConfigString(void* handle, uint32_t item, const void* data, uint32_t length)
{
    std::string text;
    // The length counts the closing zero, which is left out of the log: "1.0" with length 4 is
    // logged as 1.0.
    if (data != nullptr && length > 0)
        text.assign(static_cast<const char*>(data), length - 1);
    record("AS_SetConfigString " + str(item) + " " + text);
    return instanceOf(handle) == nullptr ? 3 : 0;
}

uint32_t AS_SetConfigInt(void* handle, uint32_t item, uint32_t value)
{
    // Logged before the handle is checked, so calls with a bad handle appear in the record too.
    // The value itself is not kept.
    record("AS_SetConfigInt " + str(item) + " " + str(value));
    return instanceOf(handle) == nullptr ? 3 : 0;
}

// Refuses every update unless HX_ZETAS_UPDATE_ANSWER gives another answer.
uint32_t AS_UpdateSystem(void* handle, const char* path, uint32_t type)
{
    record("AS_UpdateSystem " + std::string(path != nullptr ? path : "") + " " + str(type));
    const char* answer = std::getenv("HX_ZETAS_UPDATE_ANSWER");
    if (instanceOf(handle) == nullptr)
        return 3;
    // The answer is parsed by number, so it may be decimal or hexadecimal; an empty variable
    // counts as unset.
    return answer != nullptr && *answer != '\0' ? number(answer) : 4;
}

uint32_t AS_GetInfo(void* handle, uint32_t, void*, uint32_t)
{
    return instanceOf(handle) == nullptr ? 3 : 1;
}

uint32_t VFS_InitializeVirtualFileSystem(void* handle, uint32_t)
{
    record("VFS_InitializeVirtualFileSystem");
    return instanceOf(handle) == nullptr ? 3 : 0;
}

uint32_t VFS_FreeVirtualFileSystem(void* handle, uint32_t)
{
    record("VFS_FreeVirtualFileSystem");
    return instanceOf(handle) == nullptr ? 3 : 0;
}

uint32_t FSS_InitializeFileScanningSubsystem(void* handle, uint32_t, uint32_t)
{
    record("FSS_InitializeFileScanningSubsystem");
    return instanceOf(handle) == nullptr ? 3 : 0;
}

uint32_t FSS_FreeFileScanningSubsystem(void* handle, uint32_t, uint32_t)
{
    record("FSS_FreeFileScanningSubsystem");
    return instanceOf(handle) == nullptr ? 3 : 0;
}

uint32_t FSS_SetConfigInt(void* handle, uint32_t item, uint32_t value)
{
    record("FSS_SetConfigInt " + str(item) + " " + str(value));
    return instanceOf(handle) == nullptr ? 3 : 0;
}

void* FSS_FindFirstMIME(void* handle, void* file, void** walk, FSSWalkStatus* status)
{
    return walkFirst("FSS_FindFirstMIME", handle, file, walk, status, true);
}

void* FSS_FindNextMIME(void*, void* walk, FSSWalkStatus* status)
{
    return walkNext(walk, status);
}

uint32_t FSS_FindCloseMIME(void*, void* walk)
{
    record("FSS_FindCloseMIME");
    delete static_cast<Walk*>(walk);
    return 0;
}

void* FSS_FindFirstPacked(void* handle, void* file, void** walk, FSSWalkStatus* status)
{
    return walkFirst("FSS_FindFirstPacked", handle, file, walk, status, false);
}

void* FSS_FindNextPacked(void*, void* walk, FSSWalkStatus* status)
{
    return walkNext(walk, status);
}

uint32_t FSS_FindClosePacked(void*, void* walk)
{
    record("FSS_FindClosePacked");
    delete static_cast<Walk*>(walk);
    return 0;
}

uint32_t AVS_InitializeAntiviralSubsystem(void* handle, uint32_t, uint32_t)
{
    record("AVS_InitializeAntiviralSubsystem");
    return instanceOf(handle) == nullptr ? 3 : 0;
}

uint32_t AVS_FreeAntiviralSubsystem(void* handle, uint32_t, uint32_t)
{
    record("AVS_FreeAntiviralSubsystem");
    return instanceOf(handle) == nullptr ? 3 : 0;
}

uint32_t AVS_SetConfigInt(void* handle, uint32_t item, uint32_t value)
{
    record("AVS_SetConfigInt " + str(item) + " " + str(value));
    return instanceOf(handle) == nullptr ? 3 : 0;
}

uint32_t AVS_SetConfigString(void* handle, uint32_t item, const void*, uint32_t)
{
    record("AVS_SetConfigString " + str(item));
    return instanceOf(handle) == nullptr ? 3 : 0;
}

uint32_t AVS_AnalysisConfigCreate(void* handle, void* file, void** configuration)
{
    if (instanceOf(handle) == nullptr || fileOf(file) == nullptr || configuration == nullptr)
        return 3;
    auto* created = new Configuration;
    created->file = fileOf(file);
    *configuration = created;
    return 0;
}

// Item values arrive by address and are copied out with memcpy, so the caller's variable need not
// outlive the call.
uint32_t AVS_AnalysisConfigSetItem(void*, void* configuration, uint32_t item, const void* value)
{
    auto* config = static_cast<Configuration*>(configuration);
    if (config == nullptr || value == nullptr)
        return 3;
    // Item 1 is stored and also reaches the last branch, so the mode appears in the log. Items 3
    // and 4 hold pointers, which differ between runs, and are not logged.
    if (item == 1)
        std::memcpy(&config->mode, value, sizeof config->mode);
    if (item == 3)
        std::memcpy(&config->callback, value, sizeof config->callback);
    else if (item == 4)
        std::memcpy(&config->context, value, sizeof config->context);
    else
        record("AVS_AnalysisConfigSetItem " + str(item) + " " + str(*static_cast<const uint32_t*>(value)));
    return 0;
}

uint32_t AVS_AnalysisConfigFree(void*, void* configuration)
{
    auto* config = static_cast<Configuration*>(configuration);
    if (config == nullptr)
        return 3;
    // Once the join returns, the callback has finished and its context may be released. For the
    // same reason this must not be called from inside the callback, which would be waiting for
    // itself.
    if (config->delivery.joinable())
        config->delivery.join();
    delete config;
    return 0;
}

// Answers 0 as soon as the delivery thread is started; the result arrives through the callback,
// perhaps before this call returns. Use a configuration for one detection, because assigning to a
// std::thread that is still joinable ends the process.
uint32_t AVS_DetectVirus(void* handle, void* file, void* configuration)
{
    auto* config = static_cast<Configuration*>(configuration);
    VirtualFile* target = fileOf(file);
    if (instanceOf(handle) == nullptr || target == nullptr || config == nullptr || config->callback == nullptr)
        return 3;
    record("AVS_DetectVirus " + target->path);
    const AVS_DETECTION_RECORD& scripted = config->mode == 6000 ? target->script.second : target->script.detection;
    // After a successful disinfection the file reports an empty record, whatever its script says.
    AVS_DETECTION_RECORD detection = target->disinfected ? AVS_DETECTION_RECORD{} : scripted;
    // The record, callback and context are captured by value, so the thread does not touch the
    // file or the configuration. The reference the callback gets is valid only during the
    // callback.
    config->delivery = std::thread([detection, callback = config->callback, context = config->context] {
        callback(&detection, context);
    });
    return 0;
}

uint32_t AVS_AnalysisFlush(void*)
{
    record("AVS_AnalysisFlush");
    return 0;
}

// Answers 0 even when nothing was done: the caller must look at *outcome, and AVS_GetLastError
// then gives 2. Success also changes what later detections of this file report.
uint32_t AVS_DisinfectVirus(void* handle, void* file, void*, uint32_t* outcome)
{
    Instance* instance = instanceOf(handle);
    VirtualFile* target = fileOf(file);
    if (instance == nullptr || target == nullptr || outcome == nullptr)
        return 3;
    record("AVS_DisinfectVirus " + target->path);
    *outcome = target->script.failDisinfect ? AVS_OUTCOME_NOTHING : AVS_OUTCOME_DISINFECTED;
    target->disinfected = !target->script.failDisinfect;
    instance->lastError = target->script.failDisinfect ? 2 : 0;
    return 0;
}

// Reports its result in the same way as AVS_DisinfectVirus, but removes nothing and leaves later
// detections of the file as scripted.
uint32_t AVS_DeleteMalware(void* handle, void* file, void*, uint32_t* outcome)
{
    Instance* instance = instanceOf(handle);
    VirtualFile* target = fileOf(file);
    if (instance == nullptr || target == nullptr || outcome == nullptr)
        return 3;
    record("AVS_DeleteMalware " + target->path);
    *outcome = target->script.failDelete ? AVS_OUTCOME_NOTHING : AVS_OUTCOME_DELETED;
    instance->lastError = target->script.failDelete ? 2 : 0;
    return 0;
}

uint32_t AVS_GetLastError(void* handle)
{
    Instance* instance = instanceOf(handle);
    return instance == nullptr ? 3 : instance->lastError;
}

uint32_t AVS_ResetCache(void*)
{
    return 1;
}
