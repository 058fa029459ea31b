// The desktop program in a real window on a private X display.
#include <gtest/gtest.h>

#include <thread>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace tarnholt {
namespace {

using namespace std::chrono_literals;

struct PixelCount {
    size_t background = 0;
    size_t ink = 0;  // clearly different from the background: the page drew
    size_t total = 0;
};

PixelCount CountPixels(const std::string& rgb) {
    PixelCount count;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int r = static_cast<unsigned char>(rgb[i]),
                  g = static_cast<unsigned char>(rgb[i + 1]),
                  b = static_cast<unsigned char>(rgb[i + 2]);
        ++count.total;
        if (r == 0x1A && g == 0x1D && b == 0x27)
            ++count.background;
        else if (std::abs(r - 0x1A) + std::abs(g - 0x1D) + std::abs(b - 0x27) > 60)
            ++count.ink;
    }
    return count;
}

class LauncherWindow : public ::testing::Test {
protected:
    std::map<std::string, std::string> Env() const {
        return {{"DISPLAY", x_.Display()},
                {"HOME", user_.Str()},
                {"XDG_CONFIG_HOME", (user_ / "config").string()},
                {"XDG_DATA_HOME", (user_ / "data").string()},
                {"XDG_CACHE_HOME", (user_ / "cache").string()},
                {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    }

    testing::Xvfb x_;
    testing::TempDir user_;
    std::string home_ = (user_ / "home").string();
};

TEST_F(LauncherWindow, OpensTheInterfaceKeepsOneInstanceAndClosesCleanly) {
    testing::ChildProcess launcher(TARNHOLT_LAUNCHER_PATH, {"-dir", home_}, Env());
    const std::string window = x_.WaitForWindow("Tarnholt", 60s);
    ASSERT_FALSE(window.empty()) << launcher.Stderr();
    auto geometry = x_.WindowGeometry(window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 900);
    EXPECT_EQ(geometry->height, 600);
    // Centred on the 1280x800 screen.
    EXPECT_EQ(geometry->x, (1280 - 900) / 2);
    EXPECT_EQ(geometry->y, (800 - 600) / 2);

    // The page drew on the window's colour: not blank, not an error page.
    PixelCount pixels;
    const std::string png = (user_ / "window.png").string();
    for (int attempt = 0; attempt < 60; ++attempt) {
        pixels = CountPixels(x_.Capture(window, png));
        if (pixels.total == 900u * 600u && pixels.background > pixels.total / 2 && pixels.ink > 200)
            break;
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_EQ(pixels.total, 900u * 600u);
    EXPECT_GT(pixels.background, pixels.total / 2) << "see " << png;
    EXPECT_GT(pixels.ink, 200u) << "see " << png;

    // A second start hands over and ends; the first window stays the only one.
    testing::ChildProcess second(TARNHOLT_LAUNCHER_PATH, {"-dir", home_}, Env());
    EXPECT_EQ(second.Wait(60s), 0) << second.Stderr();
    EXPECT_EQ(x_.VisibleWindows("Tarnholt").size(), 1u);

    // The page marks its background as a drag area: pulling it moves the
    // frameless window.
    ASSERT_TRUE(
        x_.Drag(geometry->x + 450, geometry->y + 400, geometry->x + 510, geometry->y + 440));
    std::optional<testing::Xvfb::Geometry> moved;
    for (int attempt = 0; attempt < 20; ++attempt) {
        moved = x_.WindowGeometry(window);
        if (moved && moved->x != geometry->x) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->x, geometry->x + 60);
    EXPECT_EQ(moved->y, geometry->y + 40);

    // The page's own close control (top right) quits the program.
    ASSERT_TRUE(x_.Click(moved->x + moved->width - 12, moved->y + 12));
    EXPECT_EQ(launcher.Wait(30s), 0) << launcher.Stderr();
    EXPECT_TRUE(x_.VisibleWindows("Tarnholt").empty());

    const std::string log = testing::ReadFile(home_ + "/launcher.log");
    size_t starts = 0;
    for (size_t at = log.find("Starting Tarnholt Launcher"); at != std::string::npos;
         at = log.find("Starting Tarnholt Launcher", at + 1))
        ++starts;
    EXPECT_EQ(starts, 2u) << log;
    EXPECT_TRUE(std::filesystem::is_directory(home_ + "/webview"));
}

}  // namespace
}  // namespace tarnholt
