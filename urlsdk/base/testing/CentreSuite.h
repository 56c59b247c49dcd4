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
    // The requests the centre logged since the mark, in the order they arrived: an answer is
    // logged once it is sent, which can be after the client's next request was answered.
    std::vector<nlohmann::json> RequestsSinceMark() const
    {
        std::vector<nlohmann::json> all = s_centre->requests();
        std::vector<nlohmann::json> since(all.begin() + static_cast<std::ptrdiff_t>(std::min(m_nLogged, all.size())),
                                          all.end());
        std::stable_sort(since.begin(), since.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
            return a.value("arrival", 0) < b.value("arrival", 0);
        });
        return since;
    }

    static inline std::unique_ptr<TestCentre> s_centre;

private:
    std::size_t m_nLogged = 0;
};

} // namespace drx::test
