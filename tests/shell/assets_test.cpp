#include "shell/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace tarnholt::shell {
namespace {

namespace fs = std::filesystem;

const fs::path kDist = TARNHOLT_FRONTEND_DIST;

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Assets, RootIsTheBuiltIndexPage) {
    const Asset* index = FindAsset("/");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->path, "/index.html");
    EXPECT_EQ(index->mime, "text/html; charset=utf-8");
    EXPECT_EQ(index->bytes, ReadFile(kDist / "index.html"));
    EXPECT_EQ(FindAsset("/index.html"), index);
}

TEST(Assets, EveryBuiltFileIsEmbeddedWithItsBytesInPathOrder) {
    std::vector<std::string> built;
    for (const auto& entry : fs::recursive_directory_iterator(kDist))
        if (entry.is_regular_file())
            built.push_back("/" + entry.path().lexically_relative(kDist).generic_string());
    std::sort(built.begin(), built.end());

    std::vector<std::string> embedded;
    for (const Asset& asset : Assets()) embedded.emplace_back(asset.path);
    EXPECT_EQ(embedded, built);

    for (const std::string& path : built) {
        const Asset* asset = FindAsset(path);
        ASSERT_NE(asset, nullptr) << path;
        EXPECT_EQ(asset->bytes, ReadFile(kDist / path.substr(1))) << path;
    }
}

TEST(Assets, ScriptAndStyleSheetCarryTheirTypes) {
    const std::pair<const char*, const char*> cases[] = {
        {"/assets/index.js", "text/javascript"},
        {"/assets/index.css", "text/css"},
    };
    for (auto [path, mime] : cases) {
        const Asset* asset = FindAsset(path);
        ASSERT_NE(asset, nullptr) << path;
        EXPECT_EQ(asset->mime, mime) << path;
        EXPECT_FALSE(asset->bytes.empty()) << path;
    }
}

TEST(Assets, LookupIgnoresQueryAndFragmentAndKnowsNothingElse) {
    const std::pair<const char*, const char*> cases[] = {
        {"/?x=1", "/index.html"},
        {"/#top", "/index.html"},
        {"/index.html?token=abc", "/index.html"},
        {"/assets/index.js?v=2#x", "/assets/index.js"},
        {"/assets/index.css#y", "/assets/index.css"},
        {"/nothing.js", nullptr},
        {"/assets/", nullptr},
        {"/assets/index.j", nullptr},
        {"index.html", nullptr},
        {"", nullptr},
        {"?x=1", nullptr},
    };
    for (auto [path, expected] : cases) {
        const Asset* asset = FindAsset(path);
        if (!expected) {
            EXPECT_EQ(asset, nullptr) << path;
        } else {
            ASSERT_NE(asset, nullptr) << path;
            EXPECT_EQ(asset->path, expected) << path;
        }
    }
}

}  // namespace
}  // namespace tarnholt::shell
