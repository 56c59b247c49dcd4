#pragma once

// Stand-in for the custom categories engine until it is built: created by
// the main object's Init and never initialised; its operations answer as a
// disabled feature does.

#include "RAVOException.h"
#include "RAVOObject.h"
#include "UrlCat.h"
#include "drx/RefCount.h"

#include <string>

namespace RAVOSDK {

class CCustomCategoriesEngine : public CRefCountNumber {
public:
    bool IsInitialized() const { return false; }
    CPtr<CUrlCat> ClassifyUrl(const char* url);
    CPtr<CUrlCatList> GetCatList(bool local);
    std::string ValidateLocalCustomCategories(const char* uri, const char* definitionUri);
    void Stop() {}
};

} // namespace RAVOSDK
