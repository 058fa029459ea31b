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
    static Error Wrap(std::string message, Error cause) {
        Error e(std::move(message));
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

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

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

}  // namespace tarnholt

template <>
struct fmt::formatter<tarnholt::Error> : fmt::formatter<std::string_view> {
    auto format(const tarnholt::Error& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(e.Message(), ctx);
    }
};
