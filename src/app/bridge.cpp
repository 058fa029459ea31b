/*
 * Builds the table that maps the method names the interface calls to handlers on the application
 * object. Each handler takes its arguments by value and forwards them to one App method, whose
 * result, if it has one, goes back through the table. The handlers hold the App by reference, so
 * it must outlive the table and any copy of it.
 */
#include "app/bridge.h"

namespace tarnholt::app {

// docs/bridge.md describes every method here; a change to the table updates it.
bridge::BridgeTable MakeBridge(App& app) {
    bridge::BridgeTable table;
    table.Bind("AppGetSettings", [&app] { return app.AppGetSettings(); });
    table.Bind("AppSetSettings", [&app](model::AppSettings s) { app.AppSetSettings(s); });
    table.Bind("AppLoad", [&app] { return app.AppLoad(); });
    table.Bind("LoginPageData", [&app] { return app.LoginPageData(); });
    table.Bind("Login", [&app](std::string login, std::string password, bool remember) {
        return app.Login(login, password, remember);
    });
    table.Bind("LoginMfa", [&app](std::string code) { return app.LoginMfa(code); });
    table.Bind("Auth", [&app](std::string username) { return app.Auth(username); });
    table.Bind("Logout", [&app] { app.Logout(); });
    // The string argument selects the public overload; App also has a private one that takes an
    // account.
    table.Bind("ForgetAccount", [&app](std::string username) { app.ForgetAccount(username); });
    table.Bind("LoadClientList", [&app] { return app.LoadClientList(); });
    table.Bind("HttpReq", [&app](model::HttpRequest request) { return app.HttpReq(request); });
    table.Bind("ClientRun", [&app](std::string id) { return app.ClientRun(id); });
    // Takes no id, since App holds a single current session.
    table.Bind("ClientRunCancel", [&app] { return app.ClientRunCancel(); });
    table.Bind("ClientGetOptions", [&app](std::string id) { return app.ClientGetOptions(id); });
    table.Bind("ClientSetOptions", [&app](std::string id, model::ClientOptions options) {
        app.ClientSetOptions(id, options);
    });
    table.Bind("ClientOpenDir", [&app](std::string id) { return app.ClientOpenDir(id); });
    table.Bind("ClientState", [&app] { return app.ClientState(); });
    table.Bind("UpdateAndRestart", [&app] { return app.UpdateAndRestart(); });
    return table;
}

}  // namespace tarnholt::app
