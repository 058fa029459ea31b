// A player's way through the interface in the launcher's own window (the
// WebKit engine, not the browser the other journeys use): sign in with the
// form, open the catalogue, play a game that ends cleanly and one that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <thread>

#include "launcher_window.h"
#include "play_network.h"
#include "support/temp_dir.h"

namespace tarnholt {
namespace {

using namespace std::chrono_literals;

std::string WithText(const std::string& text) {
    return "//*[normalize-space(text())='" + text + "']";
}
// Only an enabled button: a click on a disabled one is silently lost.
std::string Button(const std::string& label) {
    return "//button[normalize-space()='" + label + "' and not(@disabled)]";
}

// The mean colour of a rectangle of an RGB capture `width` pixels wide.
std::array<double, 3> MeanColour(const std::string& rgb, int width, int left, int top, int right,
                                 int bottom) {
    std::array<double, 3> sum{};
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x, ++n)
            for (int c = 0; c < 3; ++c)
                sum[c] += static_cast<unsigned char>(rgb[(size_t(y) * width + x) * 3 + c]);
    for (double& c : sum) c /= std::max(n, 1);
    return sum;
}

// The options dialog opens over the Play button. Two strips of the dialog's
// own padding, one in front of the button and one in front of the bare page,
// must look alike: nothing of the page shows through.
void ExpectOptionsDialogHidesThePage(testing::WebDriverSession& window, const testing::Xvfb& x,
                                     const testing::TempDir& user) {
    window.Click(window.WaitForElement("xpath", Button("Параметры"), 30s));
    window.WaitForElement("css selector", ".modal.show .modal-content", 10s);
    std::this_thread::sleep_for(1s);  // the fade-in
    const nlohmann::json rects = window.ExecuteAsync(R"(
        const done = arguments[arguments.length - 1];
        const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
        const play = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Играть');
        done({ dialog: box(document.querySelector('.modal.show .modal-content')), play: box(play) });)",
                                                     nlohmann::json::array(), 10s);
    const auto dialog = rects["dialog"].get<std::vector<double>>();
    const auto play = rects["play"].get<std::vector<double>>();
    const int left = int(dialog[0]) + 3, right = int(dialog[2]) - 3;
    const int top = int(play[1]) + 6, bottom = int(play[3]) - 6;
    ASSERT_LT(play[0], left) << "the Play button is not behind the dialog";
    ASSERT_GT(play[2], left + 10) << "the Play button is not behind the dialog";

    const std::string png = (user / "options-dialog.png").string();
    const std::string rgb = x.Capture(x.WaitForWindow("Tarnholt", 10s), png);
    ASSERT_EQ(rgb.size(), 900u * 600u * 3u);
    const auto over_button = MeanColour(rgb, 900, left, top, left + 10, bottom);
    const auto over_page = MeanColour(rgb, 900, right - 10, top, right, bottom);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(over_button[c], over_page[c], 6.0) << "channel " << c << ", see " << png;
    window.Click(window.WaitForElement("xpath", Button("Отмена"), 10s));
}

TEST(WindowJourney, SignInThenPlayAGameThatEndsAndOneThatFails) {
    testing::TempDir user;
    testing::PlayNetwork play(user.Path());
    testing::Xvfb x;
    auto window = testing::DriveLauncherWindow(user, play.network_file, x);

    window->SendKeys(window->WaitForElement("css selector", "#login", 60s), "ann");
    window->SendKeys(window->WaitForElement("css selector", "#password", 10s), "pw");
    window->Click(window->WaitForElement("xpath", Button("Войти"), 10s));

    window->Click(window->WaitForElement("xpath", WithText("Calm"), 60s));
    ExpectOptionsDialogHidesThePage(*window, x, user);
    window->Click(window->WaitForElement("xpath", Button("Играть"), 30s));
    const auto args = user / "home" / "calm" / "args.txt";
    for (int i = 0; i < 300 && !std::filesystem::exists(args); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(std::filesystem::exists(args)) << "the clean game never ran";

    window->Click(window->WaitForElement("css selector", "button[aria-label='Меню']", 10s));
    window->Click(window->WaitForElement("xpath", WithText("Wild"), 30s));
    window->Click(window->WaitForElement("xpath", Button("Играть"), 30s));
    window->WaitForElement("xpath", "//*[text()='Ошибка: Игра завершилась с ошибкой.']", 60s);
    window->Click(window->WaitForElement("xpath", Button("Открыть лог"), 10s));
    // The game's own output, with the session token hidden.
    window->WaitForElement("xpath", "//pre[contains(text(), 'crashed; was given')]", 10s);
    EXPECT_THROW(window->WaitForElement("xpath", "//pre[contains(text(), 'sess-9c1d77')]", 1s),
                 std::runtime_error);
    ASSERT_TRUE(play.sink.WaitForRequests(1, 30s));
    // The clean game left no report behind: the one report is the failure's.
    EXPECT_EQ(play.sink.Requests().size(), 1u);

    // A title that just fits half the window stays on one line, as in
    // Chromium, even when the page is long enough to need its scrollbar.
    window->Click(window->WaitForElement("xpath", "//button[normalize-space()='Закрыть']", 10s));
    const nlohmann::json title = window->ExecuteAsync(R"(
        const done = arguments[arguments.length - 1];
        const el = [...document.querySelectorAll('div')].find((d) => d.textContent === 'Wild' && !d.children.length);
        el.textContent = 'Тихая долина';
        const filler = document.createElement('div');
        filler.style.height = '2000px';
        el.parentElement.appendChild(filler);
        document.fonts.load('500 50px "Montserrat Variable"', el.textContent).then(() =>
            requestAnimationFrame(() => done({ height: el.getBoundingClientRect().height,
                                               line: parseFloat(getComputedStyle(el).fontSize) * 1.5 })));)",
                                                      nlohmann::json::array(), 20s);
    EXPECT_LT(title["height"].get<double>(), title["line"].get<double>() * 1.2) << title.dump();
}

}  // namespace
}  // namespace tarnholt
