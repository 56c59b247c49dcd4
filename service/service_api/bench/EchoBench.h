#pragma once
// What the service-API benchmarks share: the echo route they time, its request, and the
// slices each side is measured in, summed up as the median slice's rate and p50/p99.

#include <Tivor/ServiceAPI/RequestDispatcher.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace Tivor::ServiceAPI::Bench {

constexpr int Slices = 5;
constexpr auto SliceDuration = std::chrono::milliseconds(200);

class EchoReq : public ServerRequest<MsgArgsOptionString, MsgArgsOptionString> {
public:
    MsgArgsOptionString* doProcessing(const MsgArgsOptionString& args, std::string&) override
    {
        return new MsgArgsOptionString(args);
    }
};

inline MsgArgsOptionString echoArgs(std::size_t valueSize)
{
    MsgArgsOptionString args;
    args.set_key("bench.value");
    args.set_value(std::string(valueSize, 'v'));
    return args;
}

// The whole envelope of a "Bench"."echo" request, as a bare client sends it.
inline std::string echoRequest(std::size_t valueSize)
{
    ServiceAPIClientMsg request;
    request.set_service("Bench");
    request.set_operation("echo");
    request.set_id(1);
    request.set_data(echoArgs(valueSize).SerializeAsString());
    return request.SerializeAsString();
}

// One slice of one side: round trips completed and their latencies in µs.
struct Slice {
    long completed = 0;
    std::vector<double> latencies;
};

struct Figures {
    // Round trips completed in the median slice.
    long completed = 0;
    double p50 = 0;
    double p99 = 0;
};

inline Figures summary(std::vector<Slice>& slices)
{
    std::sort(slices.begin(), slices.end(), [](const Slice& a, const Slice& b) { return a.completed < b.completed; });
    std::vector<double> all;
    for (const Slice& slice : slices) {
        all.insert(all.end(), slice.latencies.begin(), slice.latencies.end());
    }
    std::sort(all.begin(), all.end());
    Figures figures;
    figures.completed = slices[slices.size() / 2].completed;
    if (!all.empty()) {
        figures.p50 = all[all.size() / 2];
        figures.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return figures;
}

} // namespace Tivor::ServiceAPI::Bench
