/*
 * Answers the network's HTML pages from text built in memory. PageRoutes registers one handler per
 * address; each passes a title and an HTML body through Html to HtmlPage, which adds the common
 * frame and style. Titles are escaped there, but bodies are inserted as they are, so the code that
 * builds a body has to escape the variable text in it. The front page is put together anew for
 * each request.
 */
#include "pages.h"

#include <fmt/format.h>
#include <httplib.h>

#include "accounts.h"

namespace tarnholt::devnet {
namespace {

// The charset is named because the pages contain Cyrillic text.
void Html(httplib::Response& res, std::string_view title, std::string_view body) {
    res.set_content(HtmlPage(title, body), "text/html; charset=utf-8");
}

// The rows come from the same Network values that main writes to the network file, so page and
// launcher settings agree.
std::string FrontPage(const Addresses& a) {
    const build::Network n = a.Network();
    std::string rows;
    const std::pair<const char*, std::string> services[] = {
        {"account service", n.account_api_base},
        {"session service", n.session_server_base},
        {"content delivery", n.cdn_base},
        {"launcher site (news, statistics)", n.launcher_site_base},
        {"skin service", n.skin_service_base},
        {"image proxy", n.image_proxy_base},
        {"direct image host", n.direct_image_host},
        {"paste service", n.paste_service_base},
        {"support chat", n.support_chat_url},
        {"website", n.website_base},
        {"error reports (DSN)", n.error_report_dsn},
    };
    // The names are literals written above, so just the addresses are escaped.
    for (const auto& [name, address] : services)
        rows +=
            fmt::format("<tr><td>{}</td><td><code>{}</code></td></tr>", name, EscapeHtml(address));
    // The four placeholders are filled in order: accounts, table rows, delivery base, catalogue
    // base. Moving a line that holds one means moving its argument too.
    return fmt::format(
        "<p>Every outside service of the game network, with demo data, on this one port.</p>"
        "<h2>Demo accounts</h2><pre>{}</pre>"
        "<h2>Services</h2><table>{}</table>"
        "<h2>For developers</h2><ul>"
        "<li><a href=\"/_devnet/reports\">/_devnet/reports</a>: the error reports received</li>"
        "<li><a href=\"{}/3/client/vale?arch=linux-amd64\">a client's file list</a></li>"
        "<li><a href=\"{}/main.json\">the catalogue</a></li></ul>",
        EscapeHtml(DemoAccountsText()), rows, n.cdn_base, a.At(kCataloguePrefix));
}

}  // namespace

// One pass over the characters, so the ampersand of an entity just written is not escaped again:
// "a<b & c" becomes "a&lt;b &amp; c". A single quote passes unchanged, so attribute values built
// with this must stand in double quotes. UTF-8 letters pass byte by byte, untouched.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Doubled braces in the style are fmt's way to write one literal brace; a single one would be read
// as a placeholder. {0} is the escaped title, used twice, and {1} is the body.
std::string HtmlPage(std::string_view title, std::string_view body) {
    return fmt::format(
        "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>{0}</title>"
        "<style>body{{font-family:system-ui,sans-serif;background:#1a1d27;color:#e9ecef;"
        "max-width:46rem;margin:3rem auto;padding:0 1rem;line-height:1.5}}"
        "a{{color:#8ab4f8}}code,pre{{background:#262a36;padding:.1rem .3rem;border-radius:4px}}"
        "td{{padding:.2rem .8rem .2rem 0}}</style></head>"
        "<body><h1>{0}</h1>{1}</body></html>",
        EscapeHtml(title), body);
}

void PageRoutes(httplib::Server& server, const Addresses& addresses) {
    // Captures a copy of the addresses, since the handler runs long after PageRoutes has returned.
    server.Get("/", [addresses](const httplib::Request&, httplib::Response& res) {
        Html(res, "Tarnholt demo network", FrontPage(addresses));
    });

    const std::string account = kAccountPrefix;
    server.Get(account + "/recovery", [](const httplib::Request&, httplib::Response& res) {
        Html(res, "Восстановление пароля",
             "<p>В демо-сети пароли не восстанавливаются: у аккаунта <b>demo</b> пароль "
             "<code>demo</code>.</p>");
    });
    server.Get(account + "/register", [](const httplib::Request&, httplib::Response& res) {
        Html(
            res, "Регистрация",
            "<p>Регистрация в демо-сети закрыта. Войдите как <b>demo</b> / <code>demo</code>.</p>");
    });
    // The code is taken from kTwoStepCode and not typed into the text, so the page follows a
    // change of the constant.
    server.Get(account + "/security", [](const httplib::Request&, httplib::Response& res) {
        Html(res, "Безопасность аккаунта",
             fmt::format("<p>Двухэтапная проверка включена у аккаунта <b>guard</b>; код всегда "
                         "<code>{}</code>.</p>",
                         kTwoStepCode));
    });

    server.Get(kSupportPath, [](const httplib::Request&, httplib::Response& res) {
        Html(res, "Служба поддержки",
             "<p>Здесь был бы чат поддержки. Отчёты об ошибках игры видны на "
             "<a href=\"/_devnet/reports\">/_devnet/reports</a>.</p>");
    });

    const std::string website = kWebsitePrefix;
    // Must be registered before the catch-all below: httplib takes the first GET pattern that
    // matches, and the catch-all matches "/start" as well.
    server.Get(website + "/start", [](const httplib::Request&, httplib::Response& res) {
        Html(res, "Скачать лаунчер",
             "<p>Лаунчер собирается из исходников: <code>make build</code>, затем <code>make "
             "run</code>.</p>");
    });
    // Matches the bare prefix and whatever follows it after a slash, but not a longer word that
    // merely begins with the prefix. Each such page is answered with success.
    server.Get(website + "(/.*)?", [](const httplib::Request& req, httplib::Response& res) {
        Html(res, "Тарнхольт",
             fmt::format("<p>Демо-сайт сети Тарнхольт. Страница <code>{}</code>.</p>",
                         EscapeHtml(req.path)));
    });
}

}  // namespace tarnholt::devnet
