// The event document as the envelope's "event" item carries it. Integrations
// edit it before it is encoded; only what this client fills in is modelled.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "json/json.h"

namespace tarnholt::report {

struct ExceptionValue {
    std::string Type;
    std::string Value;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("type", &ExceptionValue::Type),
                               json::field("value", &ExceptionValue::Value));
    }
};

// {"values": [...]}. Its own codec: a one-member record trips a nodiscard
// warning inside json::Fields with this compiler.
struct ExceptionList {
    std::vector<ExceptionValue> Values;
};

}  // namespace tarnholt::report

template <>
struct tarnholt::json::Codec<tarnholt::report::ExceptionList> {
    static Status Write(Writer& w, const report::ExceptionList& v) {
        w.beginObject();
        w.key("values");
        if (auto st = Codec<std::vector<report::ExceptionValue>>::Write(w, v.Values); !st)
            return st;
        w.endObject();
        return {};
    }
    static Status Read(const Value& j, report::ExceptionList& out, ReadContext& ctx) {
        if (!j.isObject()) return {};
        ObjectMembers members(j);
        while (auto member = members.next()) {
            if (member->name != "values") continue;
            if (auto st = Codec<std::vector<report::ExceptionValue>>::Read(member->value,
                                                                           out.Values, ctx);
                !st)
                return st;
        }
        return {};
    }
};

namespace tarnholt::report {

struct SdkInfo {
    std::string Name;
    std::string Version;
    std::vector<std::string> Integrations;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("name", &SdkInfo::Name),
                               json::field("version", &SdkInfo::Version),
                               json::field("integrations", &SdkInfo::Integrations));
    }
};

// One context ("os", "runtime", "device") as name -> text.
using ContextFields = std::map<std::string, std::string>;

struct Event {
    std::string EventId;    // 32 lower-case hex digits
    std::string Timestamp;  // RFC 3339, UTC
    std::string Level = "error";
    std::string Platform = "native";
    std::string ServerName;
    std::string Release;
    std::string Environment;
    ExceptionList Exception;
    std::map<std::string, std::string> Tags;
    std::map<std::string, json::Raw> Extra;
    std::map<std::string, ContextFields> Contexts;
    std::optional<std::map<std::string, std::string>>
        Modules;  // absent unless an integration adds it
    SdkInfo Sdk;

    static constexpr auto jsonFields() {
        return std::make_tuple(
            json::field("event_id", &Event::EventId), json::field("timestamp", &Event::Timestamp),
            json::field("level", &Event::Level), json::field("platform", &Event::Platform),
            json::field("server_name", &Event::ServerName, json::OmitEmpty),
            json::field("release", &Event::Release, json::OmitEmpty),
            json::field("environment", &Event::Environment, json::OmitEmpty),
            json::field("exception", &Event::Exception),
            json::field("tags", &Event::Tags, json::OmitEmpty),
            json::field("extra", &Event::Extra, json::OmitEmpty),
            json::field("contexts", &Event::Contexts, json::OmitEmpty),
            json::field("modules", &Event::Modules, json::OmitEmpty),
            json::field("sdk", &Event::Sdk));
    }
};

// The exception entry for `err`: its full text as value, and as type a name
// for the first specific ErrorKind along its cause chain ("NotFoundError",
// "DeadlineExceededError", ...), or "Error" when it has none. Errors of one
// kind thus group by their text, as the server groups by type and value.
ExceptionValue ExceptionFor(const Error& err);

// A new event id: a version 4 UUID as 32 lower-case hex digits.
std::string NewEventId();

}  // namespace tarnholt::report
