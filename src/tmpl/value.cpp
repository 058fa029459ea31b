/*
 * Builds and reads the tagged values that templates work on. Scalars sit inside the value, while
 * strings, lists, maps, records and functions go into one type-erased shared pointer to const
 * data. The kind is the only record of what that pointer holds, so a constructor or factory must
 * set both together, and each accessor checks the kind before it casts.
 */
#include "tmpl/value.h"

#include "tmpl/fmt_go.h"

namespace tarnholt::tmpl {

struct Value::RecordData {
    std::string type_name;
    RecordFields fields;
};

Value::Value(bool b) : kind_(Kind::kBool) {
    scalar_.b = b;
}
Value::Value(std::int64_t i) : kind_(Kind::kInt) {
    scalar_.i = i;
}
Value::Value(int i) : kind_(Kind::kInt) {
    scalar_.i = i;
}
Value::Value(double f) : kind_(Kind::kFloat) {
    scalar_.f = f;
}
Value::Value(std::string s)
    : kind_(Kind::kString), heap_(std::make_shared<const std::string>(std::move(s))) {}
// Without this overload a string literal would become a bool, because the built-in pointer
// conversion wins over one through std::string.
Value::Value(const char* s) : Value(std::string(s)) {}
Value::Value(std::string_view s) : Value(std::string(s)) {}
Value::Value(List list)
    : kind_(Kind::kList), heap_(std::make_shared<const List>(std::move(list))) {}
Value::Value(Map map) : kind_(Kind::kMap), heap_(std::make_shared<const Map>(std::move(map))) {}

Value Value::Record(std::string type_name, RecordFields fields) {
    Value v;
    v.kind_ = Kind::kRecord;
    v.heap_ =
        std::make_shared<const RecordData>(RecordData{std::move(type_name), std::move(fields)});
    return v;
}

Value Value::Func(Function f) {
    Value v;
    v.kind_ = Kind::kFunc;
    v.heap_ = std::make_shared<const Function>(std::move(f));
    return v;
}

Value Value::Byte(std::uint8_t b) {
    // The kind stays kInt, so AsInt reads a byte like another integer; only the flag changes its
    // type name.
    Value v(static_cast<std::int64_t>(b));
    v.byte_ = true;
    return v;
}

const std::string& Value::AsString() const {
    // A static empty object lets the accessor return a reference for a wrong kind too. A reference
    // to real data lasts only while some Value still shares the storage.
    static const std::string kEmpty;
    return kind_ == Kind::kString ? *static_cast<const std::string*>(heap_.get()) : kEmpty;
}

const List& Value::AsList() const {
    static const List kEmpty;
    return kind_ == Kind::kList ? *static_cast<const List*>(heap_.get()) : kEmpty;
}

const Map& Value::AsMap() const {
    static const Map kEmpty;
    return kind_ == Kind::kMap ? *static_cast<const Map*>(heap_.get()) : kEmpty;
}

const RecordFields& Value::AsRecordFields() const {
    static const RecordFields kEmpty;
    return kind_ == Kind::kRecord ? static_cast<const RecordData*>(heap_.get())->fields : kEmpty;
}

const std::string& Value::RecordType() const {
    static const std::string kEmpty;
    return kind_ == Kind::kRecord ? static_cast<const RecordData*>(heap_.get())->type_name : kEmpty;
}

const Function* Value::AsFunc() const {
    return kind_ == Kind::kFunc ? static_cast<const Function*>(heap_.get()) : nullptr;
}

// The pointer leads into the shared storage and must not outlive it. A key that is present with a
// nil value gives a non-null pointer, unlike an absent key.
const Value* Value::Field(std::string_view name) const {
    if (kind_ == Kind::kMap) {
        const Map& m = AsMap();
        auto it = m.find(name);
        return it == m.end() ? nullptr : &it->second;
    }
    if (kind_ == Kind::kRecord) {
        // Records keep their fields in the given order, so with duplicate names the first one is
        // found.
        for (const auto& [key, value] : AsRecordFields())
            if (key == name) return &value;
    }
    return nullptr;
}

std::string Value::TypeName() const {
    switch (kind_) {
        case Kind::kNil: return "<nil>";
        case Kind::kBool: return "bool";
        case Kind::kInt: return byte_ ? "uint8" : "int";
        case Kind::kFloat: return "float64";
        case Kind::kString: return "string";
        case Kind::kList: return "[]interface {}";
        case Kind::kMap: return "map[string]interface {}";
        case Kind::kRecord: return RecordType();
        case Kind::kFunc: return "func(...interface {}) (interface {}, error)";
    }
    return "?";
}

std::string FormatDefault(const Value& v) {
    // Views the single value as a span of one, without copying it.
    return Sprint(std::span<const Value>(&v, 1));
}

}  // namespace tarnholt::tmpl
