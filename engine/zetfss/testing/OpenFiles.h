// Files of the rig's folder opened for reading and writing, handed to the byte streams as access
// elements and closed when the test ends.
#pragma once

#include "FssRig.h"

#include <string>
#include <vector>

namespace fss_test {

struct OpenFilesFixture : FssFixture {
    std::vector<FichComp*> files;

    void TearDown() override
    {
        closeAll();
        FssFixture::TearDown();
    }
    void closeAll()
    {
        for (FichComp* file : files)
            close(file);
        files.clear();
    }
    // A file holding `bytes`; its open access element.
    ZETFWDAT_OBJECT* fileWith(const std::string& bytes, const std::string& name = "f.bin")
    {
        const std::string at = rig.folder.path + "/" + name;
        writeFile(at, textOf(bytes));
        FichComp* file = VFSOpen(rig.vfs, "DIS", at.c_str(), "r+b");
        EXPECT_NE(file, nullptr);
        if (file == nullptr)
            return nullptr;
        files.push_back(file);
        return file->StreamPadre;
    }
    std::string onDisk(const std::string& name = "f.bin")
    {
        const Bytes bytes = fileBytes(rig.folder.path + "/" + name);
        return std::string(bytes.begin(), bytes.end());
    }
};

} // namespace fss_test
