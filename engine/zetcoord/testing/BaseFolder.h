// A coordinator base folder for the instance tests: the kit's manager container and data files.
#pragma once

#include "KitFiles.h"
#include "ResultCodes.h"
#include "zetcoord.h"

#include <gtest/gtest.h>

namespace coord_test {

// A base folder with the kit's manager container and a data file of the given date.
struct BaseFolder {
    TempDir dir;
    std::string base = dir.base();

    void storeManager()
    {
        const ChildResult stored = storeManagerContainer(dir, kitModules());
        EXPECT_EQ(stored.status, 0) << stored.err;
    }
    void storeData(uint32_t date)
    {
        const std::string path = base + "0x1000000D.DAT";
        const Bytes body = textBytes("data");
        const OPTIMIZED_ENTRY entry {1, path.c_str()};
        EXPECT_EQ(OPTIMIZED_StoreFile(body.data(), static_cast<uint32_t>(body.size()), &entry, date,
                      OPTIMIZED_KIND_DAT),
            ZET_OK);
    }
};

} // namespace coord_test
