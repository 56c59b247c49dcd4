// Packets on the stand-in engine's socket come from any process that the peer check lets in:
// the daemon's reading of a request and its handling of every kind but File (whose path would
// have the target read this machine's files), and the client's reading of an answer.
#include "Requests.h"
#include "SimSettings.h"
#include "Tivor/XevWire/Wire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// A journal in a folder of the target's own, emptied now and then so that it stays small, and
// removed with its folder when the target ends.
class JournalFolder {
public:
    JournalFolder()
    {
        char folder[] = "/tmp/fuzz_xev_wire-XXXXXX";
        require(::mkdtemp(folder) != nullptr);
        _folder = folder;
    }
    ~JournalFolder()
    {
        ::unlink(path().c_str());
        ::rmdir(_folder.c_str());
    }
    std::string path() const { return _folder + "/journal.log"; }

private:
    std::string _folder;
};

const xev::Journal& journal()
{
    static const JournalFolder folder;
    static const xev::Journal instance(folder.path(), true);
    static unsigned calls = 0;
    if (++calls % 1000 == 0)
        ::unlink(folder.path().c_str());
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    xev::wire::Request request{};
    std::string text;
    const xev::wire::Decoded decoded = xev::wire::decodeRequest(bytes, size, request, text);
    if (decoded == xev::wire::Decoded::Request) {
        require(text.size() == size - sizeof(request) && text.size() <= xev::wire::MaxText);
        if (request.op != xev::wire::Op::File) {
            const xev::SimSettings sim{};
            xev::handle(request, text, sim, journal());
        }
    } else if (decoded == xev::wire::Decoded::Short) {
        require(size < sizeof(request));
    }
    XEV_ERROR result = 0;
    require(xev::wire::decodeResult(bytes, size, result) == (size == sizeof(XEV_ERROR)));
    return 0;
}
