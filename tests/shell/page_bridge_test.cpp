// The page reaches every bound method and both events through its runtime:
// in the launcher's own window (WebKitGTK driven by WebKitWebDriver on a
// private X display) and in Chromium against tarnholt-serve (chromedriver).
#include <gtest/gtest.h>

#include "launcher_window.h"
#include "play_network.h"
#include "serve_process.h"
#include "support/temp_dir.h"
#include "support/webdriver.h"
#include "support/xvfb.h"

namespace tarnholt {
namespace {

// Runs in the page. Every outcome is recorded, resolved or rejected.
constexpr const char* kProbe = R"JS(
const done = arguments[arguments.length - 1];
const httpBase = arguments[0];
(async () => {
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  for (let i = 0; i < 400 && !window.__tarnholtRuntime; i++) await pause(50);
  const rt = window.__tarnholtRuntime;
  if (!rt) return done({ failure: 'no runtime on the page' });
  const B = rt.app.Bridge;
  const out = {};
  const events = [];
  rt.on('client:start', (...values) => events.push(['client:start', values]));
  rt.on('client:stop', (...values) => events.push(['client:stop', values]));
  const unsubscribed = [];
  rt.on('client:stop', (...values) => unsubscribed.push(values))();
  const settle = async (name, call) => {
    try {
      const value = await call();
      out[name] = { ok: true, value: value === undefined ? '(none)' : value };
    } catch (e) {
      out[name] = { ok: false, error: e.message };
    }
  };
  await settle('AppLoad', () => B.AppLoad());
  await settle('LoginPageData', () => B.LoginPageData());
  await settle('Login', () => B.Login('ann', 'pw', true));
  await settle('LoginMfa', () => B.LoginMfa('000000'));
  await settle('Auth', () => B.Auth('Ann'));
  await settle('AppGetSettings', () => B.AppGetSettings());
  await settle('AppSetSettings', () => B.AppSetSettings({ auto_login: true, close_on_game_start: false }));
  await settle('LoadClientList', () => B.LoadClientList());
  await settle('ClientGetOptions', () => B.ClientGetOptions('calm'));
  await settle('ClientSetOptions', () => B.ClientSetOptions('calm', { memory: 2048 }));
  await settle('ClientState', () => B.ClientState());
  await settle('ClientRun', () => B.ClientRun('calm'));
  for (let i = 0; i < 600 && !events.some((e) => e[0] === 'client:stop'); i++) await pause(100);
  await settle('ClientRunCancel', () => B.ClientRunCancel());
  await settle('ClientOpenDir', () => B.ClientOpenDir('nope'));
  await settle('HttpReq', () => B.HttpReq({ url: httpBase + '/catalogue.json' }));
  await settle('UpdateAndRestart', () => B.UpdateAndRestart());
  await settle('ForgetAccount', () => B.ForgetAccount('nobody'));
  await settle('Logout', () => B.Logout());
  done({ out, events, unsubscribed, cdn: rt.network.cdn });
})().catch((e) => done({ failure: String(e) }));
)JS";

// Checks the report that kProbe hands back, and both tests share it so that the window and the
// browser are held to the same results. The expected values depend on a fresh home folder, on
// PlayNetwork's data and on the order of calls in the probe.
void CheckProbe(const nlohmann::json& report, const std::string& cdn_base) {
    // A failed assertion here leaves only this helper, before any outcome is read from a report
    // that has none.
    ASSERT_FALSE(report.contains("failure")) << report.dump();
    const nlohmann::json& out = report["out"];
    // Adds all recorded outcomes to every later failure message, so one wrong value can be read
    // beside the calls before it.
    SCOPED_TRACE(out.dump(2));
    // The method must be one the probe has settled, because the const operator[] does not create
    // missing keys. A resolved call has "value" and a rejected one has "error".
    auto value = [&](const char* method) {
        EXPECT_EQ(out[method]["ok"], true) << method;
        return out[method]["value"];
    };
    auto error = [&](const char* method) {
        EXPECT_EQ(out[method]["ok"], false) << method;
        return out[method]["error"];
    };
    // One entry for each method the probe settles. Outcomes are stored by name, so a method added
    // to the probe needs this number raised, while a second call to the same method would
    // overwrite the first.
    EXPECT_EQ(out.size(), 18u);

    EXPECT_EQ(value("AppLoad"),
              nlohmann::json::parse(R"({"need_update":false,"auto_auth_username":""})"));
    // The probe asks for this before it logs in, so the account list is still empty.
    EXPECT_EQ(value("LoginPageData"),
              nlohmann::json::parse(R"({"accounts":[],"last_account":""})"));
    EXPECT_EQ(value("Login"),
              nlohmann::json::parse(R"({"username":"Ann","status":"success","message":""})"));
    // Only the shape of the answer is checked, not which status it holds.
    EXPECT_TRUE(value("LoginMfa").contains("status"));
    EXPECT_EQ(value("Auth"),
              nlohmann::json::parse(R"({"username":"Ann","status":"success","message":""})"));
    // Read before AppSetSettings turns auto_login on, so these are the defaults of a new home.
    EXPECT_EQ(value("AppGetSettings"),
              nlohmann::json::parse(R"({"auto_login":false,"close_on_game_start":false})"));
    // The probe writes "(none)" for a call that resolves to undefined, since JSON would drop such
    // a value and leave the entry without one.
    EXPECT_EQ(value("AppSetSettings"), "(none)");
    // Index 1 is the second client in PlayNetwork's catalogue.
    EXPECT_EQ(value("LoadClientList")["list"][1]["id"], "wild");
    // This is the recommended memory of "calm", read before the probe sets 2048.
    EXPECT_EQ(value("ClientGetOptions")["config_options"]["memory"], 1024);
    EXPECT_EQ(value("ClientSetOptions"), "(none)");
    // Asked before ClientRun, so nothing is running yet and both byte counts are zero.
    EXPECT_EQ(value("ClientState"),
              nlohmann::json::parse(
                  R"({"client":"","state":"idle","download_bytes":0,"downloaded_bytes":0})"));
    EXPECT_EQ(value("ClientRun"), "(none)");
    // The probe first waits up to 60 seconds (600 turns of 100 ms) for client:stop, so the cancel
    // normally meets a run that has already ended and must still resolve.
    EXPECT_EQ(value("ClientRunCancel"), "(none)");
    EXPECT_EQ(error("ClientOpenDir"), "no client nope");
    EXPECT_EQ(value("HttpReq")["code"], 200);
    // The body reaches the page as a string, so the catalogue is searched as text.
    EXPECT_NE(value("HttpReq")["body"].get<std::string>().find("\"calm\""), std::string::npos);
    EXPECT_EQ(error("UpdateAndRestart"), "no file to update");
    EXPECT_EQ(value("ForgetAccount"), "(none)");
    EXPECT_EQ(value("Logout"), "(none)");

    // Both events, with their data values as the callbacks' arguments; an
    // ended subscription hears nothing.
    EXPECT_EQ(report["events"],
              nlohmann::json::parse(R"([["client:start",[]],["client:stop",[null]]])"));
    // The probe calls the function returned by rt.on at once, so this list must stay empty
    // although client:stop fired.
    EXPECT_EQ(report["unsubscribed"], nlohmann::json::array());
    // The page got the network table from the same place the core did.
    EXPECT_EQ(report["cdn"], cdn_base);
}

TEST(PageBridge, TheLauncherWindowReachesEveryMethodAndEvent) {
    testing::TempDir user;
    // PlayNetwork writes the network file in its constructor, so it must exist before the launcher
    // starts and reads it.
    testing::PlayNetwork play(user.Path());
    testing::Xvfb x;
    auto driver = testing::DriveLauncherWindow(user, play.network_file, x);
    // The base address becomes arguments[0] in the probe, and the driver appends the done callback
    // last. The probe's own waits add up to at most 80 seconds, 20 for the runtime and 60 for the
    // stop event, which leaves 40 of the 120 for the calls.
    CheckProbe(driver->ExecuteAsync(kProbe, {play.net.Base()}, std::chrono::seconds(120)),
               play.net.Base());
}

TEST(PageBridge, ABrowserOnTheLoopbackFrontReachesEveryMethodAndEvent) {
    testing::TempDir user;
    testing::PlayNetwork play(user.Path());
    // The server's home and the Chromium profile are separate folders under the same temporary
    // folder.
    Serve serve({"-dir", (user / "home").string()}, user,
                {{"TARNHOLT_NETWORK", play.network_file}});
    testing::WebDriverSession driver(testing::kChromedriver, {},
                                     testing::HeadlessChromium((user / "chromium").string()));
    // Unlike the launcher, which opens its own page, the browser has to be sent to the front, with
    // the port and token taken from the running server.
    driver.Navigate("http://127.0.0.1:" + std::to_string(serve.port) + "/?token=" + serve.token);
    CheckProbe(driver.ExecuteAsync(kProbe, {play.net.Base()}, std::chrono::seconds(120)),
               play.net.Base());
}

}  // namespace
}  // namespace tarnholt
