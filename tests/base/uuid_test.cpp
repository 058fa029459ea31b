/*
 * Checks which spellings IsValidUuid accepts and that NewUuidV4 yields distinct, well-formed
 * version 4 values.
 */
#include "base/uuid.h"

#include <gtest/gtest.h>

#include <regex>

namespace tarnholt {
namespace {

TEST(Uuid, AcceptedFormsAndFreshOnes) {
    const std::pair<const char*, bool> cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"0f8fad5bd9cb469fa16570867728950e", true},
        {"{0f8fad5b-d9cb-469f-a165-70867728950e}", true},
        {"urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"URN:UUID:0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950", false},
        {"0f8fad5b-d9cb-469f-a165_70867728950e", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950g", false},
        {"(0f8fad5b-d9cb-469f-a165-70867728950e)", false},
        {"urn:uid::0f8fad5b-d9cb-469f-a165-70867728950e", false},
        {"0f8fad5bd9cb469fa16570867728950-", false},
    };
    // Length alone does not decide: the last entry has 32 characters like the plain form, but
    // fails because one is a dash.
    for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUuid(text), valid) << text;

    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant. New values must be lowercase, although validation takes either case.
    std::regex v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::string a = NewUuidV4(), b = NewUuidV4();
    EXPECT_TRUE(std::regex_match(a, v4)) << a;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tarnholt
