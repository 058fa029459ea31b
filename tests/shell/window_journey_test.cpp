// A player's way through the interface in the launcher's own window (the
// WebKit engine, not the browser the other journeys use): sign in with the
// form, open the catalogue, play a game that ends cleanly and one that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "launcher_window.h"
#include "play_network.h"
#include "support/temp_dir.h"

namespace tarnholt {
namespace {

using namespace std::chrono_literals;

std::string withText(const std::string& text) { return "//*[normalize-space(text())='" + text + "']"; }
// Only an enabled button: a click on a disabled one is silently lost.
std::string button(const std::string& label) {
    return "//button[normalize-space()='" + label + "' and not(@disabled)]";
}

TEST(WindowJourney, SignInThenPlayAGameThatEndsAndOneThatFails) {
    testing::TempDir user;
    testing::PlayNetwork play(user.path());
    testing::Xvfb x;
    auto window = testing::DriveLauncherWindow(user, play.networkFile, x);

    window->SendKeys(window->WaitForElement("css selector", "#login", 60s), "ann");
    window->SendKeys(window->WaitForElement("css selector", "#password", 10s), "pw");
    window->Click(window->WaitForElement("xpath", button("Войти"), 10s));

    window->Click(window->WaitForElement("xpath", withText("Calm"), 60s));
    window->Click(window->WaitForElement("xpath", button("Играть"), 30s));
    const auto args = user / "home" / "calm" / "args.txt";
    for (int i = 0; i < 300 && !std::filesystem::exists(args); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(std::filesystem::exists(args)) << "the clean game never ran";

    window->Click(window->WaitForElement("css selector", "button[aria-label='Меню']", 10s));
    window->Click(window->WaitForElement("xpath", withText("Wild"), 30s));
    window->Click(window->WaitForElement("xpath", button("Играть"), 30s));
    window->WaitForElement("xpath", "//*[text()='Ошибка: Игра завершилась с ошибкой.']", 60s);
    window->Click(window->WaitForElement("xpath", button("Открыть лог"), 10s));
    // The game's own output, with the session token hidden.
    window->WaitForElement("xpath", "//pre[contains(text(), 'crashed; was given')]", 10s);
    EXPECT_THROW(window->WaitForElement("xpath", "//pre[contains(text(), 'sess-9c1d77')]", 1s), std::runtime_error);
    ASSERT_TRUE(play.sink.WaitForRequests(1, 30s));
    // The clean game left no report behind: the one report is the failure's.
    EXPECT_EQ(play.sink.Requests().size(), 1u);
}

}  // namespace
}  // namespace tarnholt
