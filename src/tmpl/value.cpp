#include "tmpl/value.h"

#include "tmpl/fmt_go.h"

namespace tarnholt::tmpl {

struct Value::RecordData {
    std::string typeName;
    RecordFields fields;
};

Value::Value(bool b) : kind_(Kind::Bool) {
    scalar_.b = b;
}
Value::Value(std::int64_t i) : kind_(Kind::Int) {
    scalar_.i = i;
}
Value::Value(int i) : kind_(Kind::Int) {
    scalar_.i = i;
}
Value::Value(double f) : kind_(Kind::Float) {
    scalar_.f = f;
}
Value::Value(std::string s)
    : kind_(Kind::String), heap_(std::make_shared<const std::string>(std::move(s))) {}
Value::Value(const char* s) : Value(std::string(s)) {}
Value::Value(std::string_view s) : Value(std::string(s)) {}
Value::Value(List list) : kind_(Kind::List), heap_(std::make_shared<const List>(std::move(list))) {}
Value::Value(Map map) : kind_(Kind::Map), heap_(std::make_shared<const Map>(std::move(map))) {}

Value Value::Record(std::string typeName, RecordFields fields) {
    Value v;
    v.kind_ = Kind::Record;
    v.heap_ =
        std::make_shared<const RecordData>(RecordData{std::move(typeName), std::move(fields)});
    return v;
}

Value Value::Func(Function f) {
    Value v;
    v.kind_ = Kind::Func;
    v.heap_ = std::make_shared<const Function>(std::move(f));
    return v;
}

Value Value::Byte(std::uint8_t b) {
    Value v(static_cast<std::int64_t>(b));
    v.byte_ = true;
    return v;
}

const std::string& Value::AsString() const {
    static const std::string empty;
    return kind_ == Kind::String ? *static_cast<const std::string*>(heap_.get()) : empty;
}

const List& Value::AsList() const {
    static const List empty;
    return kind_ == Kind::List ? *static_cast<const List*>(heap_.get()) : empty;
}

const Map& Value::AsMap() const {
    static const Map empty;
    return kind_ == Kind::Map ? *static_cast<const Map*>(heap_.get()) : empty;
}

const RecordFields& Value::AsRecordFields() const {
    static const RecordFields empty;
    return kind_ == Kind::Record ? static_cast<const RecordData*>(heap_.get())->fields : empty;
}

const std::string& Value::RecordType() const {
    static const std::string empty;
    return kind_ == Kind::Record ? static_cast<const RecordData*>(heap_.get())->typeName : empty;
}

const Function* Value::AsFunc() const {
    return kind_ == Kind::Func ? static_cast<const Function*>(heap_.get()) : nullptr;
}

const Value* Value::Field(std::string_view name) const {
    if (kind_ == Kind::Map) {
        const Map& m = AsMap();
        auto it = m.find(name);
        return it == m.end() ? nullptr : &it->second;
    }
    if (kind_ == Kind::Record) {
        for (const auto& [key, value] : AsRecordFields())
            if (key == name) return &value;
    }
    return nullptr;
}

std::string Value::TypeName() const {
    switch (kind_) {
        case Kind::Nil: return "<nil>";
        case Kind::Bool: return "bool";
        case Kind::Int: return byte_ ? "uint8" : "int";
        case Kind::Float: return "float64";
        case Kind::String: return "string";
        case Kind::List: return "[]interface {}";
        case Kind::Map: return "map[string]interface {}";
        case Kind::Record: return RecordType();
        case Kind::Func: return "func(...interface {}) (interface {}, error)";
    }
    return "?";
}

std::string FormatDefault(const Value& v) {
    return Sprint(std::span<const Value>(&v, 1));
}

}  // namespace tarnholt::tmpl
