// Errors as values. An Error carries a message, an optional kind and an
// optional wrapped cause; like Go's %w wrapping, a kind (or a typed detail)
// stays recognisable through any depth of wrapping.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace tarnholt {

enum class ErrorKind {
    kOther,
    kCancelled,         // "context canceled"
    kDeadlineExceeded,  // "context deadline exceeded"
    kNotFound,          // a missing file, key or entry
    kExists,
    kPermission,
    kInvalid,  // malformed input
    kIo,
    kTransient,  // a fault of the moment: the same request may well succeed again
};

// A typed payload an error may carry, found again with Error::as<T>() through
// any depth of wrapping (Go's errors.As).
class ErrorDetail {
public:
    virtual ~ErrorDetail() = default;
};

class Error {
public:
    explicit Error(std::string message, ErrorKind kind = ErrorKind::kOther)
        : node_(std::make_shared<Node>(Node{std::move(message), kind, nullptr, nullptr})) {}

    // An error whose text is `message` and whose cause is `cause` (Go's
    // fmt.Errorf with %w: the caller decides how the cause's text appears).
    static Error Wrap(std::string message, Error cause, ErrorKind kind = ErrorKind::kOther) {
        Error e(std::move(message), kind);
        e.node_->cause = std::move(cause.node_);
        return e;
    }

    template <class Detail>
    static Error WithDetail(std::string message, Detail detail,
                            ErrorKind kind = ErrorKind::kOther) {
        Error e(std::move(message), kind);
        e.node_->detail = std::make_shared<Detail>(std::move(detail));
        return e;
    }

    const std::string& Message() const { return node_->message; }
    ErrorKind Kind() const { return node_->kind; }

    // True when this error or any error in its cause chain has `kind`.
    bool Is(ErrorKind kind) const {
        for (const Node* n = node_.get(); n; n = n->cause.get())
            if (n->kind == kind) return true;
        return false;
    }

    // The first detail of type T in the cause chain, or nullptr.
    template <class T>
    const T* As() const {
        for (const Node* n = node_.get(); n; n = n->cause.get())
            if (auto* d = dynamic_cast<const T*>(n->detail.get())) return d;
        return nullptr;
    }

    // The directly wrapped error, if any.
    std::unique_ptr<Error> Cause() const {
        if (!node_->cause) return nullptr;
        return std::unique_ptr<Error>(new Error(node_->cause));
    }

private:
    struct Node {
        std::string message;
        ErrorKind kind;
        std::shared_ptr<const Node> cause;
        std::shared_ptr<const ErrorDetail> detail;
    };
    explicit Error(std::shared_ptr<const Node> node)
        : node_(std::const_pointer_cast<Node>(std::move(node))) {}

    std::shared_ptr<Node> node_;
};

// A value or the error that stands in its place. Dropping one unread is a
// compile error: an ignored failure is how files get half-written.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using std::expected<T, Error>::expected;
};
using Status = Result<void>;

// How far an operation got, and how it ended: a write or a transfer that
// fails half-way has still moved bytes its caller must account for.
template <class Count>
struct [[nodiscard]] Progress {
    Count count{};
    Status status;
};

inline std::unexpected<Error> Fail(Error e) {
    return std::unexpected<Error>(std::move(e));
}
inline std::unexpected<Error> Fail(std::string message, ErrorKind kind = ErrorKind::kOther) {
    return std::unexpected<Error>(Error(std::move(message), kind));
}

// Errorf-style helpers: Failf("no client {}", id); Wrapf(cause, "load client files from cdn: {}").
template <class... Args>
Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
    return Error(fmt::format(format, std::forward<Args>(args)...));
}

// `format` has one more "{}" than args: the cause's text goes there, and the
// cause is kept (%w).
template <class... Args>
Error Wrapf(const Error& cause, fmt::format_string<Args..., const std::string&> format,
            Args&&... args) {
    return Error::Wrap(fmt::format(format, std::forward<Args>(args)..., cause.Message()), cause);
}

// The same error, marked as worth another attempt; the text stays as it is.
inline Error Transient(Error e) {
    std::string message = e.Message();
    return Error::Wrap(std::move(message), std::move(e), ErrorKind::kTransient);
}

namespace internal {

inline Error Propagated(Error e) {
    return e;
}

template <class... Args>
Error Propagated(const Error& cause, fmt::format_string<Args..., const std::string&> format,
                 Args&&... args) {
    return Wrapf(cause, format, std::forward<Args>(args)...);
}

}  // namespace internal
}  // namespace tarnholt

#define TARNHOLT_CONCAT_INNER(a, b) a##b
#define TARNHOLT_CONCAT(a, b) TARNHOLT_CONCAT_INNER(a, b)

// Returns the error of `expr` (a Status or a Result) from the enclosing
// function. Further arguments wrap it as Wrapf does:
//   TARNHOLT_RETURN_IF_ERROR(file.Close(), "save {}: {}", path);
#define TARNHOLT_RETURN_IF_ERROR(expr, ...)                                      \
    do {                                                                         \
        if (auto tarnholt_status = (expr); !tarnholt_status)                     \
            return ::tarnholt::Fail(::tarnholt::internal::Propagated(            \
                std::move(tarnholt_status).error() __VA_OPT__(, ) __VA_ARGS__)); \
    } while (false)

// Declares or assigns `lhs` from the value of `expr`, or returns its error
// (wrapped as above when further arguments are given):
//   TARNHOLT_ASSIGN_OR_RETURN(auto body, ReadFile(path));
#define TARNHOLT_ASSIGN_OR_RETURN(lhs, expr, ...)                                    \
    TARNHOLT_ASSIGN_OR_RETURN_IMPL(TARNHOLT_CONCAT(tarnholt_result_, __LINE__), lhs, \
                                   expr __VA_OPT__(, ) __VA_ARGS__)
#define TARNHOLT_ASSIGN_OR_RETURN_IMPL(result, lhs, expr, ...)                                     \
    auto result = (expr);                                                                          \
    if (!result)                                                                                   \
        return ::tarnholt::Fail(::tarnholt::internal::Propagated(std::move(result).error()         \
                                                                     __VA_OPT__(, ) __VA_ARGS__)); \
    lhs = *std::move(result)

template <>
struct fmt::formatter<tarnholt::Error> : fmt::formatter<std::string_view> {
    auto format(const tarnholt::Error& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(e.Message(), ctx);
    }
};
