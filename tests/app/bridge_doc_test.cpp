// docs/bridge.md is the page author's reference: it must name every bound
// method, and nothing the table no longer has.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "app/bridge.h"
#include "support/temp_dir.h"

namespace tarnholt::app {
namespace {

// The names of the "### `Method`" headings; event headings hold a colon and
// are not taken.
std::vector<std::string> DocumentedMethods(const std::string& text) {
    static const std::regex kHeading(R"(^### `([A-Za-z]+)`\s*$)");
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::smatch match;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, match, kHeading)) names.push_back(match[1]);
    return names;
}

TEST(BridgeDoc, DocumentsExactlyTheBoundMethods) {
    testing::TempDir home;
    App app(home.Str(), /*disableUpdate=*/true, {});
    std::vector<std::string> bound = MakeBridge(app).Methods();
    std::vector<std::string> documented = DocumentedMethods(testing::ReadFile(TARNHOLT_BRIDGE_DOC));
    // Sorted with duplicates kept, so a method documented twice shows too.
    std::sort(bound.begin(), bound.end());
    std::sort(documented.begin(), documented.end());
    EXPECT_EQ(documented, bound);
}

}  // namespace
}  // namespace tarnholt::app
