#include "HeaderText.h"

#include "qivcomm.h"

#include "proto/header.pb.h"

#include <zetalloc.h>
#include <zetcrypt.h>

#include <cstring>

extern "C" char* protobufferToBase64(const void* bytes, uint32_t length)
{
    uint32_t size = 0;
    char* text = nullptr;
    if (EncodeBase64(bytes, length, nullptr, &size) == 0) {
        text = static_cast<char*>(Pmalloc(size));
        if (text != nullptr && EncodeBase64(bytes, length, text, &size) != 0) {
            Pfree(text);
            text = nullptr;
        }
    }
    // Without its text the request still goes out, with an empty header value.
    if (text == nullptr)
        text = Pstrdup("");
    return text;
}

namespace qivcomm {

char* headerText(const HeaderFields& fields)
{
    VQNS::Header header;
    header.set_muid(fields.muid);
    header.set_product(fields.product);
    header.set_module(fields.module);
    header.set_fn(fields.fn);
    if (fields.version)
        header.set_version(*fields.version);
    const std::string serialized = header.SerializeAsString();
    return protobufferToBase64(serialized.data(), static_cast<uint32_t>(serialized.size()));
}

} // namespace qivcomm
