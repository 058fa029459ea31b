#include "hreq/request.h"

#include <algorithm>
#include <utility>

#include "base/duration.h"
#include "build/build_info.h"
#include "hreq/address.h"
#include "logger/logger.h"

namespace tarnholt::hreq {

namespace {

// A body with nothing in it, for requests without a response.
class EmptyBody final : public BodyStream {
public:
    Result<size_t> Read(char*, size_t) override { return 0; }
    void Close() override {}
};

// Go's url.Error operation: "Get", "Post", ...
std::string OperationName(const std::string& method) {
    std::string op = method;
    for (size_t i = 0; i < op.size(); ++i) {
        char& c = op[i];
        if (i == 0 && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (i > 0 && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return op;
}

}  // namespace

Request::Request(ContextPtr ctx) : ctx_(ctx ? std::move(ctx) : Context::Background()) {}

Request Request::ReqTimeout(std::chrono::nanoseconds timeout) {
    auto [ctx, cancel] = WithTimeout(Context::Background(), timeout);
    Request request(std::move(ctx));
    request.ctx_cancel_ = std::move(cancel);
    return request;
}

void Request::MoveFrom(Request& other) noexcept {
    url_ = std::move(other.url_);
    method_ = std::move(other.method_);
    body_ = std::move(other.body_);
    has_body_ = std::exchange(other.has_body_, false);
    header_ = std::move(other.header_);
    ctx_cancel_ = std::exchange(other.ctx_cancel_, nullptr);
    ctx_ = other.ctx_;  // the moved-from request stays usable for nothing but release
    res_body_read_ = std::exchange(other.res_body_read_, false);
    res_body_ = std::move(other.res_body_);
    res_ = std::exchange(other.res_, std::nullopt);
    err_ = std::exchange(other.err_, std::nullopt);
}

Request::Request(Request&& other) noexcept {
    MoveFrom(other);
}

Request& Request::operator=(Request&& other) noexcept {
    if (this != &other) {
        Release();
        MoveFrom(other);
    }
    return *this;
}

Request::~Request() {
    Release();
}

Request& Request::SetUrl(std::string url) {
    url_ = std::move(url);
    return *this;
}

Request& Request::SetMethod(std::string method) {
    method_ = std::move(method);
    return *this;
}

Request& Request::SetHeader(std::string_view name, std::string value) {
    auto& values = header_[CanonicalHeaderKey(name)];
    values.clear();
    values.push_back(std::move(value));
    return *this;
}

Request& Request::SetBodyString(std::string body) {
    body_ = std::move(body);
    has_body_ = true;
    return *this;
}

Request& Request::SetError(Error e) {
    if (!err_) err_ = std::move(e);
    return *this;
}

Status Request::Do() {
    if (err_) return Fail(*err_);
    if (method_.empty()) method_ = "GET";
    if (!header_.contains("User-Agent"))
        SetHeader("User-Agent", fmt::format("Tarnholt Launcher {}", build::kLauncherVersion));
    // An unusable method or address is the caller's mistake, not an exchange:
    // it fails without a log line.
    Status usable = CheckMethod(method_);
    if (usable) usable = CheckAddress(url_);
    if (!usable) {
        err_ = usable.error();
        return usable;
    }

    const auto start = SteadyClock::now();
    Result<TransportResponse> response = [&]() -> Result<TransportResponse> {
        TARNHOLT_RETURN_IF_ERROR(CheckHeader(header_));
        return SharedTransport::Get()->RoundTrip(TransportRequest{.ctx = ctx_,
                                                                  .method = method_,
                                                                  .url = url_,
                                                                  .header = header_,
                                                                  .body = body_,
                                                                  .has_body = has_body_});
    }();
    const auto elapsed = FormatDuration(SteadyClock::now() - start);

    if (!response) {
        const Error& cause = response.error();
        err_ = Error::Wrap(
            fmt::format("{} {}: {}", OperationName(method_), Quoted(url_), cause.Message()), cause);
        TLOG("{} {} failed with {} in {}", method_, url_, *err_, elapsed);
        return Fail(*err_);
    }
    res_ = std::move(*response);
    TLOG("{} {} code {} in {}", method_, url_, res_->code, elapsed);
    return {};
}

int Request::Code() const {
    return err_ || !res_ ? 0 : res_->code;
}

const HeaderMap* Request::Header() const {
    return err_ || !res_ ? nullptr : &res_->header;
}

BodyStream& Request::Body() {
    static EmptyBody empty;
    if (err_ || !res_ || !res_->body) return empty;
    return *res_->body;
}

namespace {

// Room set aside before the first read when the response says how long it
// is; a larger claim is not trusted with memory up front.
constexpr size_t kMaxReserve = 64 * 1024 * 1024;
constexpr size_t kFirstRoom = 16 * 1024;
constexpr size_t kPiece = 1024 * 1024;

size_t AnnouncedLength(const HeaderMap& header) {
    auto it = header.find("Content-Length");
    if (it == header.end() || it->second.empty()) return 0;
    size_t length = 0;
    for (char c : it->second.front()) {
        if (c < '0' || c > '9' || length > kMaxReserve) return 0;
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    return std::min(length, kMaxReserve);
}

}  // namespace

Status Request::ReadBody() {
    if (err_) return Fail(*err_);
    if (!res_) return Fail("no response");
    if (res_body_read_) return {};
    res_body_read_ = true;
    if (!res_->body) return {};
    // Read straight into the kept body: a list of many megabytes is neither
    // copied through a chunk nor regrown more than a few times. One byte
    // past the announced length, so the end is seen without growing.
    const size_t announced = AnnouncedLength(res_->header);
    res_body_.reserve(announced > 0 ? announced + 1 : kFirstRoom);
    size_t used = 0;
    for (;;) {
        if (used == res_body_.capacity()) res_body_.reserve(used * 2);
        // Opened a piece at a time, so a length claimed but never sent costs
        // no memory.
        res_body_.resize(std::min(res_body_.capacity(), used + kPiece));
        auto n = res_->body->Read(res_body_.data() + used, res_body_.size() - used);
        if (!n) {
            err_ = n.error();
            break;
        }
        if (*n == 0) break;
        used += *n;
    }
    res_body_.resize(used);
    if (err_) return Fail(*err_);
    return {};
}

Result<std::string> Request::BodyBytes() {
    TARNHOLT_RETURN_IF_ERROR(ReadBody());
    return res_body_;
}

std::string Request::BodyStringSafe() {
    auto body = BodyBytes();
    return body ? std::move(*body) : std::string();
}

void Request::Release() {
    if (auto cancel = std::exchange(ctx_cancel_, nullptr)) cancel();
    if (res_ && res_->body) res_->body->Close();
}

Error Request::InvalidJson(const Error& cause) const {
    return Wrapf(cause, "invalid json from {} {} with code {}: {}", method_, url_, Code());
}

}  // namespace tarnholt::hreq
