// A game that fails at once (its runtime exits with code 1 within
// milliseconds, files already current) must still bring up the error panel on
// the client page, every time: the run can start and end between two polls.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "play_network.h"
#include "serve_process.h"
#include "support/temp_dir.h"
#include "support/webdriver.h"

namespace tarnholt {
namespace {

constexpr const char* kSignIn = R"JS(
const done = arguments[arguments.length - 1];
(async () => {
  for (let i = 0; i < 400 && !window.__tarnholtRuntime; i++) await new Promise((r) => setTimeout(r, 50));
  const B = window.__tarnholtRuntime.app.Bridge;
  await B.Login('ann', 'pw', true);
  done(await B.Auth('Ann'));
})().catch((e) => done({ failure: String(e) }));
)JS";

// Presses Play on the failing client `runs` times and records what the page
// shows after each failure.
constexpr const char* kPlayRepeatedly = R"JS(
const done = arguments[arguments.length - 1];
const runs = arguments[0];
(async () => {
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const waitFor = async (probe, ms) => {
    for (let t = 0; t < ms; t += 20) {
      const found = probe();
      if (found) return found;
      await pause(20);
    }
    return null;
  };
  const card = await waitFor(() => [...document.querySelectorAll('.client-card')].find((e) => e.textContent.includes('Wild')), 30000);
  if (!card) return done({ failure: 'no client card: ' + document.body.innerText.slice(0, 300) });
  card.click();
  const results = [];
  for (let run = 0; run < runs; run++) {
    const play = await waitFor(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Играть' && !b.disabled), 30000);
    if (!play) return done({ failure: 'no play button', results });
    play.click();
    // Pressing Play clears the previous panel; wait for the new one.
    const text = await waitFor(() => {
      const body = document.body.innerText;
      const id = body.match(/[0-9a-f]{32}/);
      return body.includes('Игра завершилась с ошибкой.') && body.includes('Открыть лог') && id &&
        !results.some((r) => r.id === id[0]) ? body : null;
    }, 20000);
    results.push(text ? { shown: true, id: text.match(/[0-9a-f]{32}/)[0] } : { shown: false, body: document.body.innerText.slice(0, 500) });
  }
  done({ results });
})().catch((e) => done({ failure: String(e) }));
)JS";

TEST(GameErrorPanel, AGameThatFailsAtOnceShowsItsPanelEveryTime) {
    testing::TempDir user;
    testing::PlayNetwork play(user.Path());
    Serve serve({"-dir", (user / "home").string()}, user,
                {{"TARNHOLT_NETWORK", play.network_file}});
    testing::WebDriverSession driver(testing::kChromedriver, {},
                                     testing::HeadlessChromium((user / "chromium").string()));
    const std::string page =
        "http://127.0.0.1:" + std::to_string(serve.port) + "/?token=" + serve.token;
    driver.Navigate(page);
    auto signed_in =
        driver.ExecuteAsync(kSignIn, nlohmann::json::array(), std::chrono::seconds(60));
    ASSERT_EQ(signed_in["status"], "success") << signed_in.dump();
    // The next start of the page signs the saved account in by itself.
    driver.Navigate(page);

    constexpr int kRuns = 5;
    auto report = driver.ExecuteAsync(kPlayRepeatedly, {kRuns}, std::chrono::seconds(120));
    ASSERT_FALSE(report.contains("failure")) << report.dump();
    ASSERT_EQ(report["results"].size(), size_t(kRuns));
    std::set<std::string> ids;
    for (const auto& run : report["results"]) {
        EXPECT_TRUE(run["shown"].get<bool>()) << run.dump();
        if (run.contains("id")) ids.insert(run["id"].get<std::string>());
    }
    // Each failure filed its own report, and the page showed each id.
    EXPECT_EQ(ids.size(), size_t(kRuns));
}

}  // namespace
}  // namespace tarnholt
