// The one message format between the page runtime and a native window shell
// (WebKitGTK, WebView2): calls with an id, replies matched by that id, and
// events. Shell operations travel as calls to reserved "shell:" methods.
//
//   page → shell  {"id":7,"method":"Login","args":["ann","pw",true]}
//   shell → page  {"id":7,"ok":true,"result":{...}}  or  {"id":7,"ok":false,"error":"text"}
//   shell → page  {"event":"client:stop","data":[null]}
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "bridge/bridge_table.h"

namespace tarnholt::shell {

struct PageCall {
    nlohmann::json id;  // echoed back as given
    std::string method;
    nlohmann::json args = nlohmann::json::array();
};

inline constexpr std::string_view kShellMethodPrefix = "shell:";

// Deeper documents are refused before they are parsed: their copies and
// destruction recurse, and a page has no need for them.
inline constexpr int kMaxCallNesting = 64;

// Whether `text` opens more than `limit` arrays or objects inside each other
// (brackets in strings do not count). Linear, no recursion.
bool NestedDeeperThan(std::string_view text, int limit);

// Refuses documents nested deeper than kMaxCallNesting.
Result<PageCall> ParsePageCall(std::string_view text);

std::string ReplyMessage(const nlohmann::json& id, const bridge::BridgeReply& reply);
std::string EventMessage(const std::string& event, const nlohmann::json& values);

// The script that hands a message to the page runtime.
std::string DeliveryScript(const std::string& message);

// The script, run before the page's own, that tells the page how far in
// device pixels the pointer may move with the button held before a press on
// a drag area stops being a click and moves the window.
std::string DragThresholdScript(int device_pixels);

}  // namespace tarnholt::shell
