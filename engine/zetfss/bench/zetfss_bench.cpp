// The mail walk's speed (find-first and find-next to the end) over a 64 MiB mailbox of 10,000
// messages, beside its reference: CMP_Stream_I_Gets reading the same file line by line through the
// same 2048-byte stream, so that the ratio is the parser's cost over its reader. It starts an
// engine of its own: run it under hx_private_run, as the tests.
#include "MimeEngine.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kMessages = 10000;
// Integer division shares this out: 67108864 / 10000 gives 6710 bytes a message, so the file comes
// out slightly under 64 MiB.
constexpr size_t kMailboxBytes = 64u << 20;

// Builds message n from a head, as many whole filler lines as fit and the closing boundary; n is
// part of the boundary, so no two messages share one.
std::string message(int n, size_t size)
{
    const std::string head = "From sender@example.org Mon Jan  1 00:00:00 2024\r\n"
                             "From: Sender <sender@example.org>\r\n"
                             "To: someone@example.org\r\n"
                             "Subject: message "
        + std::to_string(n)
        + "\r\n"
          "MIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"part-"
        + std::to_string(n)
        + "\"\r\n\r\n"
          "--part-"
        + std::to_string(n) + "\r\nContent-Type: text/plain\r\n\r\nHello, this is the text of the message.\r\n--part-"
        + std::to_string(n)
        + "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
          "Content-Disposition: attachment; filename=\"data.bin\"\r\n\r\n";
    const std::string tail = "--part-" + std::to_string(n) + "--\r\n\r\n";
    // 76 characters of the Base64 alphabet plus CRLF make 78 bytes, and decode to 57.
    const std::string line = std::string(76, 'Q') + "\r\n";
    std::string text = head;
    // Room for the tail is kept back, so the result does not pass size as long as head and tail
    // fit, and ends at most 77 bytes short of it.
    while (text.size() + line.size() + tail.size() <= size)
        text += line;
    return text + tail;
}

struct Fixture {
    fss_tool::Engine engine;
    std::string path;
    bool ready = false;

    Fixture()
    {
        // ready stays false on this path, so openMailbox does not use an engine that did not
        // start.
        if (!engine.start())
            return;
        path = engine.folder + "/mailbox.mbox";
        std::ofstream out(path, std::ios::binary);
        for (int n = 0; n < kMessages; ++n)
            out << message(n, kMailboxBytes / kMessages);
        ready = static_cast<bool>(out);
    }
};

// Built on the first call and shared by both benchmarks, so the engine start and the writing of
// the mailbox happen once, outside the timed loops.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Null means the run is already marked as skipped and the caller must return before its loop;
// otherwise the caller closes the file with VFSClose.
FichComp* openMailbox(benchmark::State& state, Fixture& f)
{
    FichComp* file = f.ready ? VFSOpen(f.engine.vfs, "DIS", f.path.c_str(), "rb") : nullptr;
    if (file == nullptr)
        state.SkipWithError("cannot start the engine or open the mailbox");
    return file;
}

void MimeWalk(benchmark::State& state)
{
    Fixture& f = fixture();
    FichComp* file = openMailbox(state, f);
    if (file == nullptr)
        return;
    int64_t length = 0;
    for (auto _ : state) {
        CmpHandle* handle = nullptr;
        int parts = 0;
        for (uint32_t r = FindFirstCmp(f.engine.coordinator, &handle, file, 0); r == 0;
             r = CMPArchiveMIME_FindNext(f.engine.coordinator, handle->object))
            ++parts;
        FindCloseCmp(f.engine.coordinator, handle);
        benchmark::DoNotOptimize(parts);
        length = COORD_VFilelength(f.engine.coordinator, file->StreamPadre);
    }
    // length is one pass over the file, so 3 iterations count three times its size.
    state.SetBytesProcessed(state.iterations() * length);
    VFSClose(f.engine.vfs, file);
}
BENCHMARK(MimeWalk)->Unit(benchmark::kMillisecond);

void MimeWalkReference(benchmark::State& state)
{
    Fixture& f = fixture();
    FichComp* file = openMailbox(state, f);
    if (file == nullptr)
        return;
    int64_t length = 0;
    for (auto _ : state) {
        CMP_StreamI in;
        CMP_Stream_I_Open(&in, 2048);
        CMP_Stream_I_Bind(f.engine.coordinator, &in, file->StreamPadre);
        // All iterations read the one open file, so each pass must go back to offset 0 rather than
        // carry on where the last one stopped.
        CMP_Stream_I_Seek(f.engine.coordinator, &in, 0, 0);
        char line[256];
        int lines = 0;
        // The longest line message() writes is 78 bytes, so each one fits the 255 allowed here.
        while (CMP_Stream_I_Gets(f.engine.coordinator, line, 255, &in) != nullptr)
            ++lines;
        length = CMP_Stream_I_Tell(&in);
        CMP_Stream_I_Close(f.engine.coordinator, &in);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * length);
    VFSClose(f.engine.vfs, file);
}
BENCHMARK(MimeWalkReference)->Name("MimeWalk@gets")->Unit(benchmark::kMillisecond);

} // namespace
