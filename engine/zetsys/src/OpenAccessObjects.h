// The count of open access elements and find records per generation (data-manager identifier).
#pragma once

#include "zetsys.h"

#include <cstdint>

namespace zetsys {

void accessObjectOpened(uint32_t dataManagerId);
void accessObjectClosed(uint32_t dataManagerId);

} // namespace zetsys
