// The launcher's window under a person's own pointer: button presses and
// moves that come from the X server (XTest, through xdotool), on the client
// page of the demo network, with a window manager and without one. A press
// on the page's background is a click unless the pointer moves; only a drag
// moves the window, a scroll bar scrolls, and no move outlives its button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <regex>
#include <thread>

#include "launcher_window.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace tarnholt {
namespace {

using namespace std::chrono_literals;
using Geometry = testing::Xvfb::Geometry;

// The demo network on a free loopback port, with the network file that
// points a launcher at it.
class DemoNetwork {
public:
    explicit DemoNetwork(const testing::TempDir& dir)
        : network_file((dir / "network.json").string()),
          process_(TARNHOLT_DEVNET_PATH,
                   {"-listen", "127.0.0.1:0", "-network-file", network_file}) {
        auto line = process_.ReadLine(30s);
        if (!line || !std::regex_match(*line, std::regex(R"(devnet http://127\.0\.0\.1:\d+)")))
            throw std::runtime_error("the demo network did not start: " + process_.Stderr());
    }
    ~DemoNetwork() {
        process_.Signal(SIGTERM);
        process_.Wait(10s);
    }

    std::string network_file;

private:
    testing::ChildProcess process_;
};

// Shared by every page query: `box` gives an element's rectangle and centre
// in page pixels, `byText` the innermost element with exactly that text.
constexpr const char* kPrelude = R"JS(
const done = arguments[arguments.length - 1];
const q = (css) => document.querySelector(css);
const box = (e) => {
  if (!e) return null;
  const r = e.getBoundingClientRect();
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2),
           left: r.left, top: r.top, right: r.right, bottom: r.bottom };
};
const byText = (text) =>
  [...document.querySelectorAll('body *')].reverse().find((e) => e.textContent.trim() === text && e.offsetParent);
)JS";

// Relative luminance of an sRGB pixel.
double Luminance(const unsigned char* rgb) {
    double channel[3];
    for (int c = 0; c < 3; ++c) {
        const double v = rgb[c] / 255.0;
        channel[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2];
}

class WindowPointer : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) window_manager_ = x_.StartWindowManager();
        network_ = std::make_unique<DemoNetwork>(user_);
        page_ = testing::DriveLauncherWindow(user_, network_->network_file, x_);
        window_ = x_.WaitForWindow("Tarnholt", 60s);
        ASSERT_FALSE(window_.empty());
    }

    Geometry Where() const {
        auto g = x_.WindowGeometry(window_);
        if (!g) throw std::runtime_error("the window has no geometry");
        return *g;
    }

    nlohmann::json Ask(const std::string& body) const {
        return page_->ExecuteAsync(kPrelude + body, nlohmann::json::array(), 20s);
    }

    // Asks `expression` until it holds or `limit` passes.
    bool Becomes(const std::string& expression, std::chrono::seconds limit = 5s) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        do {
            if (Ask("done(Boolean(" + expression + "));").get<bool>()) return true;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    // The centre of what `finder` (a page expression giving an element)
    // finds, on the screen.
    std::pair<int, int> CentreOf(const std::string& finder) const {
        const nlohmann::json b = Ask("done(box(" + finder + "));");
        if (b.is_null()) throw std::runtime_error("nothing on the page for " + finder);
        const Geometry g = Where();
        return {g.x + b["x"].get<int>(), g.y + b["y"].get<int>()};
    }

    void ClickOn(const std::string& finder) const {
        auto [px, py] = CentreOf(finder);
        ASSERT_TRUE(x_.Click(px, py));
    }

    void SignInAndOpenTheValley() {
        page_->SendKeys(page_->WaitForElement("css selector", "#login", 60s), "demo");
        page_->SendKeys(page_->WaitForElement("css selector", "#password", 10s), "demo");
        ClickOn(
            "[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === "
            "'Войти')");
        ASSERT_TRUE(Becomes("byText('Тихая долина')", 60s));
        if (!Ask("done(Boolean(byText('Параметры')));").get<bool>())
            ClickOn("byText('Тихая долина')");
        ASSERT_TRUE(Becomes("byText('Параметры') && byText('Играть')", 30s));
        // The cover has loaded and faded in.
        ASSERT_TRUE(Becomes("[...document.images].every((i) => i.complete)", 30s));
        std::this_thread::sleep_for(1s);
    }

    void OpenOptions() {
        ClickOn("byText('Параметры')");
        ASSERT_TRUE(Becomes("q('.modal.show .modal-content')"));
        std::this_thread::sleep_for(500ms);  // the fade-in
    }

    testing::TempDir user_;
    testing::Xvfb x_;

private:
    std::unique_ptr<testing::ChildProcess> window_manager_;
    std::unique_ptr<DemoNetwork> network_;

protected:
    std::unique_ptr<testing::WebDriverSession> page_;
    std::string window_;
};

// The minimise and close glyphs over the lightest cover: each must stand out
// from what lies around it at rest (3:1, as for large text and icons).
void ExpectWindowControlsReadable(const testing::Xvfb& x, const std::string& window,
                                  const nlohmann::json& boxes, const std::string& png) {
    const std::string rgb = x.Capture(window, png);
    ASSERT_EQ(rgb.size(), 900u * 600u * 3u);
    for (const auto& b : boxes) {
        std::vector<double> lum;
        for (int py = int(b["top"].get<double>()) + 1; py < int(b["bottom"].get<double>()) - 1;
             ++py)
            for (int px = int(b["left"].get<double>()) + 1; px < int(b["right"].get<double>()) - 1;
                 ++px)
                lum.push_back(Luminance(reinterpret_cast<const unsigned char*>(rgb.data()) +
                                        (size_t(py) * 900 + px) * 3));
        ASSERT_GT(lum.size(), 100u);
        std::sort(lum.begin(), lum.end());
        const double around = lum[lum.size() / 2], glyph = lum[lum.size() * 99 / 100];
        EXPECT_GE((glyph + 0.05) / (around + 0.05), 3.0)
            << "control at " << b.dump() << ", see " << png;
    }
}

TEST_P(WindowPointer, ClicksReachThePageAndOnlyDragsMoveTheWindow) {
    SignInAndOpenTheValley();

    const Geometry start = Where();
    ASSERT_TRUE(x_.MoveTo(start.x + 450, start.y + 450));
    std::this_thread::sleep_for(300ms);
    ExpectWindowControlsReadable(
        x_, window_, Ask("done([...document.querySelectorAll('#controls > div')].map(box));"),
        (user_ / "controls-over-cover.png").string());

    // The client page made long enough to scroll, as a long description does.
    const std::string page_scroller =
        "[...document.querySelectorAll('.overflow-y-auto')].find((e) => "
        "e.contains(byText('Играть')))";
    Ask("const filler = document.createElement('div'); filler.style.height = '1500px';" +
        page_scroller + ".appendChild(filler); done(null);");

    const std::string dialog_scroller = "q('.modal.show .modal-body')";

    auto drag_thumb = [&](const std::string& scroller) {
        const nlohmann::json b = Ask("done(box(" + scroller + "));");
        ASSERT_FALSE(b.is_null()) << scroller;
        const Geometry g = Where();
        // Below the window controls, which lie over the page's top right corner.
        const int px = g.x + int(b["right"].get<double>()) - 3,
                  py = g.y + std::max(int(b["top"].get<double>()) + 15, 45);
        ASSERT_TRUE(x_.Drag(px, py, px, py + 150));
    };

    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> act;
        std::string outcome;  // a page expression that must come true
        int moves_x = 0, moves_y = 0;
    };
    const std::vector<Case> cases{
        {"a click beside the options dialog closes it", [&] { OpenOptions(); },
         [&] {
             const Geometry g = Where();
             ASSERT_TRUE(x_.Click(g.x + 25, g.y + 300));
         },
         "!q('.modal')"},
        {"a click on a switch's label toggles the switch",
         [&] {
             OpenOptions();
             Ask("window.__before = q('#fullscreen-checkbox').checked; done(null);");
         },
         [&] { ClickOn("q('label[for=fullscreen-checkbox]')"); },
         "q('#fullscreen-checkbox').checked !== window.__before"},
        {"dragging a dialog's scroll bar scrolls the dialog",
         [&] {
             Ask("const filler = document.createElement('div'); filler.style.height = '1500px';"
                 "q('.modal.show .modal-body').appendChild(filler); done(null);");
             ASSERT_TRUE(
                 Becomes(dialog_scroller + ".scrollHeight > " + dialog_scroller + ".clientHeight"));
         },
         [&] { drag_thumb(dialog_scroller); }, dialog_scroller + ".scrollTop > 50"},
        {"a click beside a scrolled dialog still closes it", nullptr,
         [&] {
             const Geometry g = Where();
             ASSERT_TRUE(x_.Click(g.x + 25, g.y + 300));
         },
         "!q('.modal')"},
        {"dragging the client page's scroll bar scrolls the page", nullptr,
         [&] { drag_thumb(page_scroller); }, page_scroller + ".scrollTop > 50"},
        {"a click elsewhere on the page closes the account menu",
         [&] {
             ClickOn("q('.dropdown-toggle')");
             ASSERT_TRUE(Becomes("q('.dropdown-menu.show')"));
         },
         [&] {
             const Geometry g = Where();
             ASSERT_TRUE(x_.Click(g.x + 860, g.y + 560));
         },
         "!q('.dropdown-menu.show')"},
        {"dragging the top of the page moves the window", nullptr,
         [&] {
             const Geometry g = Where();
             ASSERT_TRUE(x_.Drag(g.x + 450, g.y + 8, g.x + 510, g.y + 48));
         },
         "true", 60, 40},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.prepare) c.prepare();
        if (::testing::Test::HasFatalFailure()) return;
        const Geometry before = Where();
        c.act();
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_TRUE(Becomes(c.outcome)) << c.outcome;

        // The window stays where the button was let go, wherever the pointer
        // wanders afterwards.
        std::optional<Geometry> after;
        for (int attempt = 0; attempt < 20; ++attempt) {
            after = Where();
            if (after->x == before.x + c.moves_x && after->y == before.y + c.moves_y) break;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(after->x, before.x + c.moves_x);
        EXPECT_EQ(after->y, before.y + c.moves_y);
        ASSERT_TRUE(x_.MoveTo(after->x + 300, after->y + 200));
        ASSERT_TRUE(x_.MoveTo(after->x + 200, after->y + 350));
        std::this_thread::sleep_for(400ms);
        const Geometry settled = Where();
        EXPECT_EQ(settled.x, after->x) << "the window follows the pointer with no button held";
        EXPECT_EQ(settled.y, after->y) << "the window follows the pointer with no button held";
    }
}

// The standard menu opens where the page marks text as the player's to copy,
// even with nothing selected, and nowhere on the bare background.
TEST_P(WindowPointer, TheContextMenuOpensOnMarkedTextOnly) {
    ASSERT_TRUE(Becomes("q('#login')", 60s));
    // Marked as the game log's text is.
    Ask("const area = document.createElement('div'); area.className = 'log-modal';"
        "area.innerHTML = '<pre id=\"marked\" "
        "style=\"position:fixed;left:300px;top:400px;margin:0\">"
        "game output</pre>'; document.body.appendChild(area); done(null);");
    const size_t before = x_.VisibleWindowsOfClass("tarnholt-launcher").size();
    ASSERT_GE(before, 1u);
    // The height of the menu that opened, 0 for none.
    auto menu_shown = [&] {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const auto windows = x_.VisibleWindowsOfClass("tarnholt-launcher");
            for (const std::string& w : windows) {
                if (w == window_) continue;
                if (auto g = x_.WindowGeometry(w); g && g->height > 20) return g->height;
            }
            std::this_thread::sleep_for(100ms);
        }
        return 0;
    };

    const Geometry g = Where();
    ASSERT_TRUE(x_.Click(g.x + 860, g.y + 560, 3));
    EXPECT_EQ(menu_shown(), 0) << "a menu on the bare background";

    auto [px, py] = CentreOf("q('#marked')");
    ASSERT_TRUE(x_.Click(px, py, 3));
    // An item is about 26 pixels high: copy and select-all at least, besides
    // the inspector a development build keeps.
    EXPECT_GT(menu_shown(), 60) << "no copy and select-all on text marked for copying";
    ASSERT_TRUE(x_.Key("Escape"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowPointer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithOpenbox" : "WithoutWindowManager";
                         });

}  // namespace
}  // namespace tarnholt
