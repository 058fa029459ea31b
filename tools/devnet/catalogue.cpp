/*
 * Serves a demo catalogue, its news and their artwork, all made from tables in the code. The
 * constructor registers the drawings with the image service under the paths that the documents and
 * news covers name later, so a path pattern has to change on both sides at once. Routes renders
 * the catalogue documents once and then hands out the stored text, while the news is put together
 * for each request. The news handlers capture this, so the service must outlive the server's use
 * of them.
 */
#include "catalogue.h"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "image_service.h"
#include "images.h"
#include "json/json.h"
#include "model/catalogue.h"
#include "pages.h"

namespace tarnholt::devnet {
namespace {

// The id ties things together: it names the image files of a client and is what a news tag is
// matched against to find its colours.
struct Look {
    const char* id;
    Palette palette;
};

const std::vector<Look>& Looks() {
    static const std::vector<Look> kAll{
        {"vale", {"#7fb7e6", "#f6e3b4", "#fff3c4", "#7d9fb5", "#5a8a5c", "#2f5a35", ""}},
        {"ember", {"#1b0d12", "#7a2a12", "#ff9a3c", "#4a1f1c", "#2d1414", "#120a0a", "#ffb36b"}},
        {"isle", {"#0f3b5f", "#7ad0d9", "#fdfcdc", "#2a6f88", "#1d5b6e", "#e8d9a8", ""}},
    };
    return kAll;
}

// An unknown id falls back to the first look, so the table must not be empty. The reference points
// into a static and stays valid.
const Palette& PaletteOf(const std::string& id) {
    for (const Look& look : Looks())
        if (id == look.id) return look.palette;
    return Looks().front().palette;
}

struct NewsItem {
    // Has to be unique: it makes the address of the page, the file name of the cover and the
    // number its landscape is drawn with.
    int id;
    const char* tag;
    const char* title;
    const char* text;
    bool direct;  // cover on the direct image host, else in the gallery (through the proxy)
};

// Newest first.
const std::vector<NewsItem>& News() {
    // The order counts: the latest-news route walks from the front and stops at its limit, so an
    // item added at the end would be the first one cut off.
    static const std::vector<NewsItem> kAll{
        {8, "isle", "Рекорд недели: 14 минут 32 секунды",
         "Остров пройден быстрее всех — и без единой потери.", true},
        {7, "isle", "Открыт Остров испытаний",
         "Новое событие на выходные: пройдите остров быстрее всех.", false},
        {6, "ember", "Исправлен вылет при загрузке чанков… почти",
         "Демо-клиент Пепельных земель всё ещё падает: так видно отчёт об ошибке.", true},
        {5, "ember", "Сезон пепла: рейтинг обнулён", "Новый сезон хардкор-выживания начался.",
         false},
        {4, "vale", "Сервер переехал на новое железо", "Меньше задержек, больше чанков вокруг.",
         false},
        {3, "vale", "Итоги конкурса построек", "Победила ветряная мельница на холме у реки.", true},
        {2, "vale", "Новые фермерские угодья и пасеки",
         "Пчёлы, мёд и новые культуры на юге долины.", false},
        {1, "vale", "Весенняя ярмарка в Тихой долине",
         "Ярмарка открыта всю неделю: торговцы, конкурсы, призы.", true},
    };
    return kAll;
}

model::ClientSwitch MakeSwitch(const char* id, const char* name, const char* description,
                               bool enabled, std::vector<std::string> files) {
    model::ClientSwitch sw;
    sw.id = id;
    sw.name = name;
    sw.description = description;
    sw.enabled = enabled;
    sw.files = json::List<std::string>(std::move(files));
    return sw;
}

std::vector<model::Client> MainDocument(const Addresses& a) {
    const std::string media = a.At(kDirectImagePrefix);
    const std::string site = a.At(kWebsitePrefix);

    model::Client vale;
    vale.id = "vale";
    vale.name = "Тихая долина";
    vale.client_name = "vale";
    vale.recommended_memory = 2048;
    vale.host = "vale.tarnholt.test";
    vale.port = 25565;
    // Has to match what the constructor registers, here "/media/backgrounds/vale.svg" after the
    // base address.
    vale.background = media + "/backgrounds/vale.svg";
    vale.list_image = media + "/cards/vale.svg";
    vale.list_icon = "tree-fill";
    // Must equal the tag used in News(), or a request filtered by it finds nothing for this
    // client.
    vale.news_tag = "vale";
    vale.description =
        "<p><b>Тихая долина</b> — спокойный сервер для строителей и фермеров.</p>"
        "<ul><li>экономика без доната;</li><li>ярмарки каждую неделю;</li>"
        "<li>приваты до <b>200×200</b> блоков.</li></ul>"
        "<p><i>Версия 1.20.1.</i> Первая загрузка показывает ход скачивания: "
        "один из файлов отдаётся медленно.</p>";
    vale.badges = {{"Новый сезон", "warning"}, {"1.20.1", ""}};
    vale.links = {{"Сайт сервера", "globe2", site + "/servers/vale"},
                  {"Карта мира", "map", site + "/map/vale"}};
    // "{{.Client}}" goes out literally, as nothing here fills it in. The shaders start switched
    // off and the minimap switched on.
    vale.switches = {
        MakeSwitch("shaders", "Шейдеры", "Мягкие тени и живая вода. Нужна хорошая видеокарта.",
                   false, {"{{.Client}}/shaderpacks/**"}),
        MakeSwitch("minimap", "Миникарта", "Карта местности в углу экрана.", true,
                   {"{{.Client}}/mods/minimap-*.jar"}),
    };

    model::Client ember;
    ember.id = "ember";
    ember.name = "Пепельные земли";
    ember.client_name = "ember";
    ember.recommended_memory = 3072;
    ember.host = "ember.tarnholt.test";
    ember.port = 25570;
    ember.background = media + "/backgrounds/ember.svg";
    ember.list_image = media + "/cards/ember.svg";
    ember.list_icon = "fire";
    ember.news_tag = "ember";
    ember.description =
        "<p><b>Пепельные земли</b> — хардкор-выживание: одна жизнь, суровые ночи.</p>"
        "<p class=\"text-warning\">В демо-сети этот клиент <u>падает при загрузке мира</u>, "
        "чтобы показать ошибку игры, её лог и отчёт.</p>";
    ember.badges = {{"Хардкор", "danger"}, {"PvP", ""}};
    ember.links = {{"Правила", "journal-text", site + "/rules/ember"}};
    return {vale, ember};
}

std::vector<model::Client> EventsDocument(const Addresses& a) {
    model::Client isle;
    isle.id = "isle";
    isle.name = "Остров испытаний";
    isle.client_name = "isle";
    // No memory advice, no server, no card image: the launcher's defaults show.
    isle.background = a.At(kDirectImagePrefix) + "/backgrounds/isle.svg";
    isle.list_icon = "water";
    isle.news_tag = "isle";
    isle.description =
        "<p><b>Остров испытаний</b> — событие выходных: пройдите остров быстрее всех.</p>"
        "<p>Без сервера: игра открывает главное меню.</p>";
    isle.badges = {{"Событие", "info"}};
    isle.links = {{"Таблица рекордов", "trophy", a.At(kWebsitePrefix) + "/events/isle"}};
    // This switch carries an empty file list, unlike those of vale.
    isle.switches = {
        MakeSwitch("hardmode", "Режим испытаний", "Больше монстров, меньше еды.", false, {})};
    return {isle};
}

// The full address of a cover. Item 8 is direct and gives "/media/news/8.svg" after the base; item
// 7 is not and gives "/gallery/news/7.svg".
std::string CoverOf(const Addresses& a, const NewsItem& item) {
    return a.At(item.direct ? kDirectImagePrefix : kGalleryPrefix) +
           fmt::format("/news/{}.svg", item.id);
}

// Empty pieces are dropped, so "vale,,isle" gives two tags and an empty text gives none, which the
// news route takes as no filter. Spaces are kept, so "vale, isle" would not match "isle".
std::vector<std::string> SplitTags(const std::string& text) {
    std::vector<std::string> tags;
    std::stringstream in(text);
    for (std::string tag; std::getline(in, tag, ',');)
        if (!tag.empty()) tags.push_back(tag);
    return tags;
}

}  // namespace

CatalogueService::CatalogueService(Addresses addresses, ImageService& images)
    : addresses_(std::move(addresses)) {
    // Images are registered by path alone, without the base address that At() puts in front for
    // the documents.
    const std::string media = kDirectImagePrefix;
    for (const Look& look : Looks()) {
        const std::string id = look.id;
        // Background and card share the palette and the number 7 and differ in size only.
        images.Add(media + "/backgrounds/" + id + ".svg",
                   {LandscapeSvg(look.palette, 7, 1600, 900), "image/svg+xml"});
        images.Add(media + "/cards/" + id + ".svg",
                   {LandscapeSvg(look.palette, 7, 640, 400), "image/svg+xml"});
    }
    for (const NewsItem& item : News()) {
        // The pattern of CoverOf without the base address; the two have to stay in step, or a news
        // item points to a picture that was not registered.
        const std::string path = std::string(item.direct ? kDirectImagePrefix : kGalleryPrefix) +
                                 fmt::format("/news/{}.svg", item.id);
        // 100 + id gives 101 to 108, so each cover has a number of its own, apart from the 7 of
        // the client pictures.
        images.Add(path,
                   {LandscapeSvg(PaletteOf(item.tag), 100 + item.id, 800, 450), "image/svg+xml"});
    }
}

std::vector<std::string> CatalogueService::DocumentUrls() const {
    const std::string base = addresses_.At(kCataloguePrefix);
    // The file names have to match the ones Routes builds from "main" and "events".
    return {base + "/main.json", base + "/events.json"};
}

void CatalogueService::Routes(httplib::Server& server) {
    const std::string catalogue = kCataloguePrefix;
    for (const char* name : {"main", "events"}) {
        // Rendered once, when the routes are set up. The text is copied into the handler, which
        // therefore does not depend on this local; if rendering fails, an empty list is served.
        auto document =
            json::Marshal(std::string_view(name) == "main" ? MainDocument(addresses_)
                                                           : EventsDocument(addresses_));
        server.Get(
            catalogue + "/" + name + ".json",
            [text = document.value_or("[]")](const httplib::Request&, httplib::Response& res) {
                res.set_content(text, "application/json");
            });
    }

    const std::string site = kLauncherSitePrefix;
    server.Get(site + "/news/latest", [this](const httplib::Request& req, httplib::Response& res) {
        const std::vector<std::string> tags = SplitTags(req.get_param_value("tags"));
        // Without a usable limit all items may be returned.
        size_t limit = News().size();
        // std::stoul throws on text without a leading number and on one too large; the limit then
        // keeps its default. "3x" reads as 3, and 0 gives an empty list.
        try {
            if (req.has_param("limit")) limit = std::stoul(req.get_param_value("limit"));
        } catch (const std::exception&) {
        }
        // Made an array from the start, so a search without hits answers "[]" and not "null".
        nlohmann::json items = nlohmann::json::array();
        for (const NewsItem& item : News()) {
            // Counts the items taken, not those looked at: with tags=ember and limit=1 items 8 and
            // 7 are skipped, 6 is taken, and the loop ends at 5.
            if (items.size() >= limit) break;
            if (!tags.empty() && std::find(tags.begin(), tags.end(), item.tag) == tags.end())
                continue;
            items.push_back(
                {{"id", item.id},
                 {"title", item.title},
                 {"url", addresses_.At(kLauncherSitePrefix) + fmt::format("/news/{}", item.id)},
                 {"cover", CoverOf(addresses_, item)}});
        }
        res.set_content(items.dump(), "application/json");
    });
    // At most six digits, so std::stoi below cannot overflow or meet anything but a number.
    // "latest" does not match the pattern and stays with the route above.
    server.Get(site + R"(/news/(\d{1,6}))", [this](const httplib::Request& req,
                                                   httplib::Response& res) {
        const int id = std::stoi(req.matches[1]);
        for (const NewsItem& item : News()) {
            // Ids are compared as numbers, so "/news/007" shows item 7.
            if (item.id != id) continue;
            return res.set_content(
                HtmlPage(
                    item.title,
                    fmt::format(
                        "<p><img src=\"{}\" alt=\"\" style=\"width:100%;border-radius:8px\"></p>"
                        "<p>{}</p>",
                        CoverOf(addresses_, item), EscapeHtml(item.text))),
                "text/html; charset=utf-8");
        }
        // Reached only when no item has the id, for example "/news/9"; the page still goes out as
        // HTML.
        res.status = 404;
        res.set_content(HtmlPage("Новость не найдена", ""), "text/html; charset=utf-8");
    });
}

}  // namespace tarnholt::devnet
