// drxprobe: one URL SDK base library operation per process. Results go to
// stdout; failures to stderr with exit status 1.
//
//   gmt <seconds> | parsegmt <text> | span <seconds> <pattern> | rfcdate
//   normip <text> | md5key <text> | gzip | gunzip        (stdin to stdout)
//   trace [--threads=N] <text | --env=NAME=VALUE>...    (prints the thread id)
//   log <level> <text>                                  (prints what the callback got)
//   normalize [--strict] <url> | idn <host>

#include "drx/BigBuffer.h"
#include "drx/DateTime.h"
#include "drx/Encoding.h"
#include "drx/Socket.h"
#include "drx/Trace.h"
#include "drx/UrlParser.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

int fail(const std::string& message)
{
    std::cerr << "drxprobe: " << message << "\n";
    return 1;
}

int usage()
{
    return fail("usage: drxprobe gmt|parsegmt|span|rfcdate|normip|md5key|gzip|gunzip|trace|log|normalize|idn ...");
}

int traceCommand(const std::vector<std::string>& args)
{
    unsigned threads = 0;
    std::vector<std::string> steps;
    for (const std::string& arg : args) {
        if (arg.rfind("--threads=", 0) == 0)
            threads = static_cast<unsigned>(std::strtoul(arg.c_str() + 10, nullptr, 10));
        else
            steps.push_back(arg);
    }
    auto run = [&steps] {
        for (const std::string& step : steps) {
            if (step.rfind("--env=", 0) == 0) {
                std::string assignment = step.substr(6);
                size_t equals = assignment.find('=');
                if (equals == std::string::npos)
                    continue;
                ::setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
            } else {
                DrxTrace("%s", step.c_str());
            }
        }
    };
    if (threads == 0) {
        std::cout << static_cast<uint32_t>(pthread_self()) << "\n";
        run();
        return 0;
    }
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back(run);
    for (std::thread& t : pool)
        t.join();
    return 0;
}

std::string readStdin()
{
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        text.append(chunk, n);
    return text;
}

int gzipCommand()
{
    std::string input = readStdin();
    std::string output(input.size() + input.size() / 10 + 64, '\0');
    unsigned long length = output.size();
    int status = drx::compress_buff(reinterpret_cast<unsigned char*>(output.data()), &length,
                                    reinterpret_cast<const unsigned char*>(input.data()), input.size());
    if (status != 0)
        return fail("compress_buff status " + std::to_string(status));
    std::cout.write(output.data(), static_cast<std::streamsize>(length));
    return 0;
}

int gunzipCommand()
{
    std::string input = readStdin();
    // Large contents spill to a temporary file in the current TMPDIR.
    const char* tmp = std::getenv("TMPDIR");
    drx::DRXBigBuffer out(1u << 20, tmp ? tmp : "/tmp", "drxprobe", "dat");
    int status = drx::uncompress_buff(out, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    if (status != 0) {
        std::cerr << status << "\n";
        return 1;
    }
    const unsigned char* data = nullptr;
    uint32_t length = 0;
    out.GetBuffer(data, length);
    std::cout.write(reinterpret_cast<const char*>(data), length);
    return 0;
}

void printCallback(int level, const char* text)
{
    std::cout << "callback " << level << " " << text << "\n";
}

} // namespace

int normalizeCommand(const std::vector<std::string>& args)
{
    bool strict = args.size() == 2 && args[0] == "--strict";
    if (args.size() != (strict ? 2u : 1u))
        return usage();
    try {
        drx::CNewUrlParser parser(args.back(), strict);
        std::cout << parser.GetNormalizedUrl() << "\n";
        return 0;
    } catch (const drx::CUrlException& e) {
        std::cerr << e.GetFunction() << " - " << e.GetMessage() << "\n";
        return 1;
    }
}

// Plays the converter's owner: load, resolve, convert.
int idnCommand(const std::string& host)
{
    CRefCount<drx::CLibIDNConvertor> convertor = drx::CLibIDNConvertor::LoadSystem();
    if (!convertor)
        return fail("cannot load an IDN library");
    std::string converted = host;
    if (!convertor->Convert(converted))
        return fail("cannot convert " + host);
    std::cout << converted << "\n";
    return 0;
}

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    if (argc < 2)
        return usage();
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);

    if (command == "gmt" && args.size() == 1) {
        std::cout << drx::CDateTime::FormatGMT(std::strtol(args[0].c_str(), nullptr, 10)) << "\n";
        return 0;
    }
    if (command == "parsegmt" && args.size() == 1) {
        long seconds = 0;
        if (!drx::CDateTime::ParseGMT(args[0], seconds))
            return fail("not a GMT date: " + args[0]);
        std::cout << seconds << "\n";
        return 0;
    }
    if (command == "span" && args.size() == 2) {
        std::cout << drx::CDateTimeSpan(std::strtoll(args[0].c_str(), nullptr, 10)).Format(args[1].c_str())
                  << "\n";
        return 0;
    }
    if (command == "rfcdate" && args.empty()) {
        std::cout << drx::CDateTime::GetRFCDateString() << "\n";
        return 0;
    }
    if (command == "normip" && args.size() == 1) {
        std::string text = args[0];
        if (!drx::NormalizeIP(text))
            return fail("not an IP address: " + args[0]);
        std::cout << text << "\n";
        return 0;
    }
    if (command == "md5key" && args.size() == 1) {
        std::string key;
        drx::MD5Hash64(args[0].data(), static_cast<unsigned>(args[0].size()), key);
        std::cout << key << "\n";
        return 0;
    }
    if (command == "gzip" && args.empty())
        return gzipCommand();
    if (command == "gunzip" && args.empty())
        return gunzipCommand();
    if (command == "trace")
        return traceCommand(args);
    if (command == "log" && args.size() == 2) {
        DrxSetLogFunc(printCallback);
        DrxLog(std::atoi(args[0].c_str()), "%s", args[1].c_str());
        return 0;
    }
    if (command == "normalize")
        return normalizeCommand(args);
    if (command == "idn" && args.size() == 1)
        return idnCommand(args[0]);
    return usage();
}
