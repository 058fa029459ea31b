/*
 * Checks that List keeps nil, written as null, apart from empty, written as [], through edits,
 * comparison and decoding.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "json/json.h"

namespace tarnholt::json {
namespace {

TEST(JsonList, NilUntilItHoldsAnElementThenEmptyStaysNonNil) {
    List<std::string> list;
    EXPECT_TRUE(list.IsNil());
    list.clear();
    EXPECT_TRUE(list.IsNil());  // clearing nil keeps it nil
    EXPECT_EQ(*Marshal(list), "null");

    list.push_back("b");
    list.emplace_back("a");
    EXPECT_FALSE(list.IsNil());
    // Items() gives access to the elements themselves, so sorting them reorders the list.
    std::sort(list.Items().begin(), list.Items().end());
    EXPECT_EQ(*Marshal(list), R"(["a","b"])");
    EXPECT_EQ(list[0], "a");

    // EraseIf returns how many it removed. That leaves "b" for the erase below, and removing the
    // last element does not bring nil back.
    EXPECT_EQ(EraseIf(list, [](const std::string& s) { return s == "a"; }), 1u);
    list.erase(list.begin());
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.IsNil());
    EXPECT_EQ(*Marshal(list), "[]");

    list.push_back("c");
    list.clear();
    EXPECT_EQ(*Marshal(list), "[]");
    // Unlike clear(), Reset() returns a list that has held elements to nil.
    list.Reset();
    EXPECT_EQ(*Marshal(list), "null");

    EXPECT_FALSE(List<int>::MakeEmpty().IsNil());
    EXPECT_NE(List<int>::MakeEmpty(), List<int>());  // nil and empty differ, as for Go's DeepEqual
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ((List<int>{1, 2}), List<int>(std::vector<int>{1, 2}));
}

TEST(JsonList, ReadingKeepsNilAndEmptyApart) {
    struct Case {
        const char* in;
        bool nil;
        std::size_t size;
    };
    const Case cases[] = {{"null", true, 0}, {"[]", false, 0}, {"[1,2,3]", false, 3}};
    for (const auto& c : cases) {
        // Starts longer than any input, so leftover elements would show in the size.
        List<int> list{9, 9, 9, 9};
        ASSERT_TRUE(Unmarshal(c.in, list)) << c.in;
        EXPECT_EQ(list.IsNil(), c.nil) << c.in;
        EXPECT_EQ(list.size(), c.size) << c.in;
        EXPECT_EQ(*Marshal(list), c.in);
    }
    List<int> list{7};
    auto st = Unmarshal(R"("x")", list);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), "json: cannot unmarshal string into Go value of type []int32");
    // A mismatch leaves the list as it was, neither emptied nor nil.
    EXPECT_EQ(list, List<int>{7});
}

}  // namespace
}  // namespace tarnholt::json
