#pragma once

// A test suite sharing one resolver centre stand-in: started before the suite's first test,
// stopped after its last, so each test pays only for its own exchanges.

#include "TestCentre.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace drx::test {

class CentreSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_centre = std::make_unique<TestCentre>(); }
    static void TearDownTestSuite() { s_centre.reset(); }

    // Where this test's requests begin in the centre's log.
    void MarkRequests() { m_nLogged = s_centre->requests().size(); }
    // The requests the centre logged since the mark, oldest first.
    std::vector<nlohmann::json> RequestsSinceMark() const
    {
        std::vector<nlohmann::json> all = s_centre->requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(m_nLogged, all.size())), all.end()};
    }

    static inline std::unique_ptr<TestCentre> s_centre;

private:
    std::size_t m_nLogged = 0;
};

} // namespace drx::test
