/*
 * Makes all three engine operations throw the same CLogicError through one helper, so a caller has
 * to catch it instead of testing a result.
 */
#include "CustomCategoriesEngine.h"

namespace RAVOSDK {

namespace {

[[noreturn]] void Disabled()
{
    throw CLogicError("Custom categories are disabled", 1);
}

} // namespace

CPtr<CUrlCat> CCustomCategoriesEngine::ClassifyUrl(const char*)
{
    Disabled();
}

CPtr<CUrlCatList> CCustomCategoriesEngine::GetCatList(bool)
{
    Disabled();
}

std::string CCustomCategoriesEngine::ValidateLocalCustomCategories(const char*, const char*)
{
    Disabled();
}

} // namespace RAVOSDK
