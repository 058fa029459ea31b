// The dynamic values a template is expanded against: Go's nil, bool, int,
// float64, string, []any, map[string]any, structs and funcs, as data decoded
// from JSON or built by hand. Copies share their storage; values never change
// after construction.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tarnholt::tmpl {

class Value;
using List = std::vector<Value>;
using Map = std::map<std::string, Value, std::less<>>;  // sorted keys; missing key -> "<no value>"
// A function callable from a template. An error surfaces as "error calling NAME: <text>".
using Function = std::function<Result<Value>(std::span<const Value> args)>;
using FuncMap = std::map<std::string, Function, std::less<>>;
using RecordFields = std::vector<std::pair<std::string, Value>>;

class Value {
public:
    enum class Kind : std::uint8_t {
        kNil,
        kBool,
        kInt,
        kFloat,
        kString,
        kList,
        kMap,
        kRecord,
        kFunc
    };

    Value() = default;  // nil
    Value(bool b);
    Value(std::int64_t i);
    Value(int i);
    Value(double f);
    Value(std::string s);
    Value(const char* s);
    Value(std::string_view s);
    Value(List list);
    Value(Map map);

    // A Go struct named typeName: a missing field is an execution error
    // "can't evaluate field X in type TYPENAME".
    static Value Record(std::string type_name, RecordFields fields);
    // A function value for the `call` built-in.
    static Value Func(Function f);
    // A byte taken out of a string: an integer whose Go type is uint8.
    static Value Byte(std::uint8_t b);

    Kind GetKind() const { return kind_; }
    bool IsNil() const { return kind_ == Kind::kNil; }
    bool IsBool() const { return kind_ == Kind::kBool; }
    bool IsInt() const { return kind_ == Kind::kInt; }
    bool IsString() const { return kind_ == Kind::kString; }
    bool IsList() const { return kind_ == Kind::kList; }
    bool IsMap() const { return kind_ == Kind::kMap; }
    bool IsRecord() const { return kind_ == Kind::kRecord; }
    bool IsFunc() const { return kind_ == Kind::kFunc; }
    bool IsByte() const { return kind_ == Kind::kInt && byte_; }

    // Each accessor answers the zero value (false, 0, "", empty) for another kind.
    bool AsBool() const { return kind_ == Kind::kBool && scalar_.b; }
    std::int64_t AsInt() const { return kind_ == Kind::kInt ? scalar_.i : 0; }
    double AsFloat() const { return kind_ == Kind::kFloat ? scalar_.f : 0; }
    const std::string& AsString() const;
    const List& AsList() const;
    const Map& AsMap() const;
    const RecordFields& AsRecordFields() const;
    const std::string& RecordType() const;  // "" unless a record
    const Function* AsFunc() const;         // nullptr unless a function

    // Record field or map key; nullptr when absent.
    const Value* Field(std::string_view name) const;

    // Go's type name, as error texts show it: "int", "[]interface {}", ...
    std::string TypeName() const;

    // Identity of the shared storage (lists, maps, records, functions), for %p.
    const void* Identity() const { return heap_.get(); }

private:
    struct RecordData;
    Kind kind_ = Kind::kNil;
    bool byte_ = false;
    union {
        bool b;
        std::int64_t i;
        double f;
    } scalar_{};
    std::shared_ptr<const void> heap_;
};

// Go's fmt %v / Sprint form of one value.
std::string FormatDefault(const Value& v);

}  // namespace tarnholt::tmpl
