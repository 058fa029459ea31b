// The client catalogue's entries as the network's documents describe them.
#pragma once

#include <cstdint>
#include <string>

#include "json/json.h"

namespace tarnholt::model {

struct ClientBadge {
    std::string text;
    std::string text_color;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("text", &ClientBadge::text),
                               json::Field("text_color", &ClientBadge::text_color));
    }
};

struct ClientLink {
    std::string text;
    std::string icon;
    std::string url;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("text", &ClientLink::text),
                               json::Field("icon", &ClientLink::icon),
                               json::Field("url", &ClientLink::url));
    }
};

// An optional feature of a client the user can turn on or off.
struct ClientSwitch {
    std::string id;
    std::string name;
    std::string description;
    bool enabled = false;           // the state while the user has not chosen
    json::List<std::string> files;  // glob patterns of the feature's files

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("id", &ClientSwitch::id),
                               json::Field("name", &ClientSwitch::name),
                               json::Field("description", &ClientSwitch::description),
                               json::Field("enabled", &ClientSwitch::enabled),
                               json::Field("files", &ClientSwitch::files));
    }
};

// One catalogue entry (not the game session object of the same name).
struct Client {
    std::string id;
    std::string name;
    std::string client_name;  // "client": the client's folder and file-list name
    int64_t recommended_memory = 0;
    std::string host;
    int64_t port = 0;
    std::string background;
    std::string description;
    std::string news_tag;
    std::string list_icon;
    std::string list_image;
    json::List<ClientBadge> badges;
    json::List<ClientLink> links;
    json::List<ClientSwitch> switches;

    static constexpr auto JsonFields() {
        return std::make_tuple(
            json::Field("id", &Client::id), json::Field("name", &Client::name),
            json::Field("client", &Client::client_name),
            json::Field("recommended_memory", &Client::recommended_memory),
            json::Field("host", &Client::host), json::Field("port", &Client::port),
            json::Field("background", &Client::background),
            json::Field("description", &Client::description),
            json::Field("news_tag", &Client::news_tag),
            json::Field("list_icon", &Client::list_icon),
            json::Field("list_image", &Client::list_image), json::Field("badges", &Client::badges),
            json::Field("links", &Client::links), json::Field("switches", &Client::switches));
    }
};

struct ClientListResponse {
    std::string selected;
    std::vector<Client> list;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("selected", &ClientListResponse::selected),
                               json::Field("list", &ClientListResponse::list));
    }
};

}  // namespace tarnholt::model
