// qivcomm_loader_probe <url>: loads libcurl through the library (the test decides with
// LD_LIBRARY_PATH which one it finds) and, when it loads, runs one file query to <url>.
// Prints what a forwarder answers before any load, "load <result>", and then
// "start <result> reason <code>".
#include "qivcomm.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::printf("unloaded %d\n", QIVCOMM_easy_perform(nullptr));
    const int32_t loaded = CommInitLibrary();
    std::printf("load %d\n", loaded);
    if (loaded != 0)
        return 0;
    void* manager = nullptr;
    void* channel = nullptr;
    void* request = nullptr;
    std::string packet(49, '\0');
    if (CommCreateManager(COMM_SYSTEM_FILE_QUERY, &manager) != 0 || CommSetUrl(manager, argv[1]) != 0
        || CommCreateChannel(manager, &channel) != 0 || CommCreateRequest(channel, &request) != 0
        || CommAddData(request, nullptr, packet.data(), static_cast<uint32_t>(packet.size())) != 0)
        return 3;
    const int32_t started = CommStart(request, nullptr, nullptr);
    std::printf("start %d reason %d\n", started, CommGetReasonCode(request));
    CommReleaseRequest(request);
    CommReleaseManager(manager);
    CommReleaseLibrary();
    return 0;
}
