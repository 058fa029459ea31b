// The client catalogue's entries as the network's documents describe them.
#pragma once

#include <cstdint>
#include <string>

#include "json/json.h"

namespace tarnholt::model {

struct ClientBadge {
    std::string Text;
    std::string TextColor;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("text", &ClientBadge::Text),
                               json::field("text_color", &ClientBadge::TextColor));
    }
};

struct ClientLink {
    std::string Text;
    std::string Icon;
    std::string Url;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("text", &ClientLink::Text),
                               json::field("icon", &ClientLink::Icon),
                               json::field("url", &ClientLink::Url));
    }
};

// An optional feature of a client the user can turn on or off.
struct ClientSwitch {
    std::string Id;
    std::string Name;
    std::string Description;
    bool Enabled = false;           // the state while the user has not chosen
    json::List<std::string> Files;  // glob patterns of the feature's files

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("id", &ClientSwitch::Id),
                               json::field("name", &ClientSwitch::Name),
                               json::field("description", &ClientSwitch::Description),
                               json::field("enabled", &ClientSwitch::Enabled),
                               json::field("files", &ClientSwitch::Files));
    }
};

// One catalogue entry (not the game session object of the same name).
struct Client {
    std::string Id;
    std::string Name;
    std::string ClientName;  // "client": the client's folder and file-list name
    int64_t RecommendedMemory = 0;
    std::string Host;
    int64_t Port = 0;
    std::string Background;
    std::string Description;
    std::string NewsTag;
    std::string ListIcon;
    std::string ListImage;
    json::List<ClientBadge> Badges;
    json::List<ClientLink> Links;
    json::List<ClientSwitch> Switches;

    static constexpr auto jsonFields() {
        return std::make_tuple(
            json::field("id", &Client::Id), json::field("name", &Client::Name),
            json::field("client", &Client::ClientName),
            json::field("recommended_memory", &Client::RecommendedMemory),
            json::field("host", &Client::Host), json::field("port", &Client::Port),
            json::field("background", &Client::Background),
            json::field("description", &Client::Description),
            json::field("news_tag", &Client::NewsTag), json::field("list_icon", &Client::ListIcon),
            json::field("list_image", &Client::ListImage), json::field("badges", &Client::Badges),
            json::field("links", &Client::Links), json::field("switches", &Client::Switches));
    }
};

struct ClientListResponse {
    std::string Selected;
    std::vector<Client> List;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("selected", &ClientListResponse::Selected),
                               json::field("list", &ClientListResponse::List));
    }
};

}  // namespace tarnholt::model
