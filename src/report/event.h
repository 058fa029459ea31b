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
    std::string type;
    std::string value;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("type", &ExceptionValue::type),
                               json::Field("value", &ExceptionValue::value));
    }
};

// {"values": [...]}. Its own codec: a one-member record trips a nodiscard
// warning inside json::Fields with this compiler.
struct ExceptionList {
    std::vector<ExceptionValue> values;
};

}  // namespace tarnholt::report

template <>
struct tarnholt::json::Codec<tarnholt::report::ExceptionList> {
    static Status Write(Writer& w, const report::ExceptionList& v) {
        w.BeginObject();
        w.Key("values");
        TARNHOLT_RETURN_IF_ERROR(Codec<std::vector<report::ExceptionValue>>::Write(w, v.values));
        w.EndObject();
        return {};
    }
    static Status Read(const Value& j, report::ExceptionList& out, ReadContext& ctx) {
        if (!j.IsObject()) return {};
        ObjectMembers members(j);
        while (auto member = members.Next()) {
            if (member->name != "values") continue;
            TARNHOLT_RETURN_IF_ERROR(
                Codec<std::vector<report::ExceptionValue>>::Read(member->value, out.values, ctx));
        }
        return {};
    }
};

namespace tarnholt::report {

struct SdkInfo {
    std::string name;
    std::string version;
    std::vector<std::string> integrations;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("name", &SdkInfo::name),
                               json::Field("version", &SdkInfo::version),
                               json::Field("integrations", &SdkInfo::integrations));
    }
};

// One context ("os", "runtime", "device") as name -> text.
using ContextFields = std::map<std::string, std::string>;

struct Event {
    std::string event_id;   // 32 lower-case hex digits
    std::string timestamp;  // RFC 3339, UTC
    std::string level = "error";
    std::string platform = "native";
    std::string server_name;
    std::string release;
    std::string environment;
    ExceptionList exception;
    std::map<std::string, std::string> tags;
    std::map<std::string, json::Raw> extra;
    std::map<std::string, ContextFields> contexts;
    std::optional<std::map<std::string, std::string>>
        modules;  // absent unless an integration adds it
    SdkInfo sdk;

    static constexpr auto JsonFields() {
        return std::make_tuple(
            json::Field("event_id", &Event::event_id), json::Field("timestamp", &Event::timestamp),
            json::Field("level", &Event::level), json::Field("platform", &Event::platform),
            json::Field("server_name", &Event::server_name, json::kOmitEmpty),
            json::Field("release", &Event::release, json::kOmitEmpty),
            json::Field("environment", &Event::environment, json::kOmitEmpty),
            json::Field("exception", &Event::exception),
            json::Field("tags", &Event::tags, json::kOmitEmpty),
            json::Field("extra", &Event::extra, json::kOmitEmpty),
            json::Field("contexts", &Event::contexts, json::kOmitEmpty),
            json::Field("modules", &Event::modules, json::kOmitEmpty),
            json::Field("sdk", &Event::sdk));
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
