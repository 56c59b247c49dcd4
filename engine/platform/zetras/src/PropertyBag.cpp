/*
 * Keeps byte strings in a map keyed by number. Writing copies the caller's bytes in, reading looks
 * the entry up and copies it out, and failures come back as result codes.
 */
#include "PropertyBag.h"

#include "ResultCodes.h"

#include <cstring>
#include <new>

namespace Zetras {

std::uint32_t PropertyBag::set(std::uint32_t property, const void* data, std::uint32_t size)
{
    if (data == nullptr && size != 0)
        return ZET_E_INVALID_PARAMETER;
    try {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // A null pointer with size 0 is an empty range, so the property then exists with no bytes
        // and get answers ZET_OK for it.
        values_[property] = std::vector<std::uint8_t>(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return ZET_E_NO_MEMORY;
    }
    return ZET_OK;
}

std::uint32_t PropertyBag::get(std::uint32_t property, void* buffer, std::uint32_t size) const
{
    const std::vector<std::uint8_t>* value = find(property);
    if (value == nullptr)
        return ZET_E_NOT_FOUND;
    if (value->size() > size || (buffer == nullptr && !value->empty()))
        return ZET_E_INVALID_PARAMETER;
    if (!value->empty())
        std::memcpy(buffer, value->data(), value->size());
    return ZET_OK;
}

const std::vector<std::uint8_t>* PropertyBag::find(std::uint32_t property) const
{
    auto found = values_.find(property);
    return found == values_.end() ? nullptr : &found->second;
}

} // namespace Zetras
