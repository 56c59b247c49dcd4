// A stream pair: one input and one output stream opened, bound and closed together, and the
// copy from one to the other that the rewriter uses for every unchanged stretch of a message.
#include "zetfss_streams.h"

#include "zetalloc.h"

#include <algorithm>

namespace {

// `openInput` chooses the input's mode; the output is the same for all three. The pair comes back
// with both streams open or with neither.
uint32_t openPair(CMP_StreamS* pair, uint32_t inputSize, uint32_t outputSize, uint32_t (*openInput)(CMP_StreamI*, uint32_t))
{
    const uint32_t in = openInput(&pair->in, inputSize);
    if (in != 0)
        return in;
    const uint32_t out = CMP_Stream_O_Open(&pair->out, outputSize);
    // Gives back the input's buffer. The null engine is not used, because no file is bound yet and
    // so there is no offset to put back.
    if (out != 0)
        CMP_Stream_I_Close(nullptr, &pair->in);
    return out;
}

} // namespace

extern "C" uint32_t CMP_Stream_S_Open(COORD_CLID* /*engine*/, CMP_StreamS* pair, uint32_t inputSize,
    uint32_t outputSize)
{
    return openPair(pair, inputSize, outputSize, CMP_Stream_I_Open);
}

extern "C" uint32_t CMP_Stream_S_OpenPtr(COORD_CLID* /*engine*/, CMP_StreamS* pair, uint32_t inputSize,
    uint32_t outputSize)
{
    return openPair(pair, inputSize, outputSize, SiOpenPtr);
}

extern "C" uint32_t CMP_Stream_S_OpenText(COORD_CLID* /*engine*/, CMP_StreamS* pair, uint32_t inputSize,
    uint32_t outputSize)
{
    return openPair(pair, inputSize, outputSize, SiOpenText);
}

extern "C" void CMP_Stream_S_Close(COORD_CLID* engine, CMP_StreamS* pair)
{
    // The input's file gets its offset back, but the output is not flushed, so its waiting bytes
    // must be written before this call.
    CMP_Stream_I_Close(engine, &pair->in);
    CMP_Stream_O_Close(&pair->out);
}

// Drops both buffers' contents and errors, while the files stay bound and each file_pos stays
// where it was.
extern "C" void CMP_Stream_S_Reset(CMP_StreamS* pair)
{
    CMP_Stream_X_Reset(&pair->in.x);
    CMP_Stream_X_Reset(&pair->out.x);
}

extern "C" uint32_t CMP_Stream_S_Bind(COORD_CLID* engine, CMP_StreamS* pair, ZETFWDAT_OBJECT* input,
    ZETFWDAT_OBJECT* output)
{
    uint32_t result = 0;
    // A null file leaves that side's binding as it is. The output is not tried once the input has
    // failed, but an input stays bound when the output fails.
    if (input != nullptr)
        result = CMP_Stream_I_Bind(engine, &pair->in, input);
    if (output != nullptr && result == 0)
        result = CMP_Stream_O_Bind(engine, &pair->out, output);
    return result;
}

// Hands the input's window directly to the output, without a buffer in between. The input goes
// forward only after a write succeeded, so after an output error it still stands at the start of
// the failed piece.
extern "C" uint32_t CMP_Stream_S_Transfer_L(COORD_CLID* engine, CMP_StreamS* pair, int64_t n)
{
    if (n == -1)
        return CMP_STREAM_SEEK_ERROR;
    while (n > 0) {
        if (pair->in.x.count == 0 && CMP_Stream_I_GetRoom(engine, &pair->in) != 0)
            break;
        const auto piece = static_cast<uint32_t>(std::min<int64_t>(pair->in.x.count, n));
        if (CMP_Stream_O_Write(engine, &pair->out, pair->in.x.cur, piece) != 0)
            break;
        pair->in.x.cur += piece;
        pair->in.x.count -= piece;
        n -= piece;
    }
    // The output's error goes first. The input's counts only when bytes are missing: a copy of
    // exactly what is left answers 0, while one byte more answers CMP_STREAM_EOF.
    return pair->out.x.error != 0 ? pair->out.x.error : (n > 0 ? pair->in.x.error : 0);
}

extern "C" void CMP_Stream_S_Unbind(COORD_CLID* engine, CMP_StreamS* pair)
{
    CMP_Stream_I_Unbind(engine, &pair->in);
    CMP_Stream_O_Unbind(&pair->out);
}

namespace {

// Puts the structure on the heap and opens it with the given opener; null stands for failure of
// either step. The library's openers clear the structure themselves and keep no buffer when they
// fail, so freeing the structure is enough.
template <typename Stream, typename Open> Stream* newStream(Open open)
{
    auto* stream = static_cast<Stream*>(Pmalloc(sizeof(Stream)));
    if (stream != nullptr && open(stream) != 0) {
        Pfree(stream);
        return nullptr;
    }
    return stream;
}

} // namespace

// The opener decides the mode: CMP_Stream_I_Open, SiOpenPtr and SiOpenText all fit this parameter.
extern "C" CMP_StreamI* CMP_Stream_I_New(CMP_StreamIOpen open, uint32_t size)
{
    if (open == nullptr)
        return nullptr;
    return newStream<CMP_StreamI>([&](CMP_StreamI* stream) { return open(stream, size); });
}

extern "C" CMP_StreamO* CMP_Stream_O_New(uint32_t size)
{
    return newStream<CMP_StreamO>([&](CMP_StreamO* stream) { return CMP_Stream_O_Open(stream, size); });
}

extern "C" CMP_StreamS* CMP_Stream_S_New(
    COORD_CLID* engine, CMP_StreamSOpen open, uint32_t inputSize, uint32_t outputSize)
{
    if (open == nullptr)
        return nullptr;
    return newStream<CMP_StreamS>(
        [&](CMP_StreamS* pair) { return open(engine, pair, inputSize, outputSize); });
}

extern "C" void CMP_Stream_S_Delete(COORD_CLID* engine, CMP_StreamS* pair)
{
    if (pair == nullptr)
        return;
    // The close frees the two buffers, and only then can the structure that holds their pointers
    // go.
    CMP_Stream_S_Close(engine, pair);
    Pfree(pair);
}
