// The transport on Windows: WinHTTP in asynchronous mode. The task that
// performs the request, and later reads the body, starts each step and waits
// for its completion, or for the context to end, in which case it closes the
// request handle at once, which aborts whatever WinHTTP has under way. Body
// bytes are pulled only when the reader asks, at most one bounded chunk at a
// time, so memory stays bounded however large the body is.
//
// Redirects are followed here, one exchange per hop, as Go's client follows
// them: WinHTTP's own following would carry the caller's credentials to
// whatever host a server names.
//
// winhttp.dll is loaded at run time from the system folder only: a DLL of the
// same name planted beside the launcher is never picked up.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hreq/address.h"
#include "hreq/transport.h"
#include "platform/utf16_win.h"

namespace tarnholt::hreq {

namespace {

using platform::Utf16;
using platform::Utf8;

// The most body bytes one transfer holds; WinHTTP keeps the rest in the socket.
constexpr size_t kBodyBufferLimit = 256 * 1024;
constexpr int kConnectTimeoutMs = 30'000;  // Go's default dialer gives up after 30 s
constexpr int kMaxRedirects = 10;
// Only a safety net: an ending context wakes the wait at once.
constexpr std::chrono::milliseconds kLongestWait{1000};
// WinHTTP's own time-outs lag the context's deadline so that the context,
// not WinHTTP, normally ends a late exchange.
constexpr int kTimeoutSlackMs = 250;

std::atomic<size_t> peak_buffered{0};

void NotePeak(size_t held) {
    size_t seen = peak_buffered.load(std::memory_order_relaxed);
    while (held > seen &&
           !peak_buffered.compare_exchange_weak(seen, held, std::memory_order_relaxed)) {
    }
}

// The WinHTTP entry points we use, resolved once from winhttp.dll.
// clang-format off
#define TARNHOLT_WINHTTP_FUNCTIONS(X)                                                        \
    X(Open) X(Connect) X(OpenRequest) X(SetOption) X(SetTimeouts) X(SetStatusCallback)      \
    X(AddRequestHeaders) X(SendRequest) X(ReceiveResponse) X(QueryHeaders)                  \
    X(QueryDataAvailable) X(ReadData) X(CloseHandle) X(CrackUrl)
// clang-format on

struct WinHttpApi {
    // Each pointer is named after its entry point, less the WinHttp prefix.
    // NOLINTBEGIN(readability-identifier-naming)
#define TARNHOLT_DECLARE(name) decltype(&::WinHttp##name) name = nullptr;
    TARNHOLT_WINHTTP_FUNCTIONS(TARNHOLT_DECLARE)
#undef TARNHOLT_DECLARE
    // NOLINTEND(readability-identifier-naming)
    HMODULE module = nullptr;

    static const WinHttpApi* Get() {
        static const WinHttpApi kApi = [] {
            WinHttpApi a;
            a.module = ::LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (!a.module) return a;
            bool all = true;
#define TARNHOLT_BIND(name)                                                    \
    a.name = reinterpret_cast<decltype(a.name)>(                               \
        reinterpret_cast<void*>(::GetProcAddress(a.module, "WinHttp" #name))); \
    all = all && a.name;
            TARNHOLT_WINHTTP_FUNCTIONS(TARNHOLT_BIND)
#undef TARNHOLT_BIND
            if (!all) a.Open = nullptr;
            return a;
        }();
        return kApi.Open ? &kApi : nullptr;
    }
};
#undef TARNHOLT_WINHTTP_FUNCTIONS

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The system's text for a WinHTTP error, or its number.
std::string WinHttpErrorText(const WinHttpApi& api, DWORD code) {
    wchar_t* text = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                   FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                               api.module, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (n > 0 && text) message = std::string(Trim(Utf8(std::wstring(text, n))));
    if (text) ::LocalFree(text);
    if (message.empty()) return fmt::format("winhttp: error {}", code);
    return fmt::format("winhttp: {} (error {})", message, code);
}

struct Target {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // path and query, as given
};

Result<Target> Crack(const WinHttpApi& api, const std::string& url) {
    std::wstring wide = Utf16(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength =
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!api.CrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts))
        return Fail(WinHttpErrorText(api, ::GetLastError()));
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return Fail(Errorf("unsupported protocol scheme \"{}\"",
                           Utf8(std::wstring(parts.lpszScheme, parts.dwSchemeLength))));
    Target target;
    target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.port = parts.nPort;
    target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.path.empty() || target.path.front() != L'/') target.path.insert(0, L"/");
    return target;
}

// `ref` (a Location) resolved against `base`, an absolute http(s) address,
// with dot segments removed; the fragment stays behind, as it is never sent.
std::string ResolveReference(const std::string& base, std::string ref) {
    ref = ref.substr(0, ref.find('#'));
    const size_t scheme_end = base.find("://");
    const std::string scheme = base.substr(0, scheme_end);
    const size_t path_start = std::min(base.find_first_of("/?#", scheme_end + 3), base.size());
    const std::string authority = base.substr(0, path_start);
    const std::string base_path =
        base.substr(path_start, base.find_first_of("?#", path_start) - path_start);

    const auto first_other = std::find_if_not(ref.begin(), ref.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
    std::string target;
    if (first_other != ref.begin() && first_other != ref.end() && *first_other == ':' &&
        std::isalpha(static_cast<unsigned char>(ref.front())))
        target = ref;
    else if (ref.starts_with("//"))
        target = scheme + ":" + ref;
    else if (ref.starts_with('/'))
        target = authority + ref;
    else if (ref.empty() || ref.starts_with('?'))
        target = authority + (base_path.empty() ? "/" : base_path) + ref;
    else
        target = authority + base_path.substr(0, base_path.rfind('/') + 1) +
                 (base_path.empty() ? "/" : "") + ref;

    // Remove "." and ".." segments from the path.
    const size_t host_start = target.find("://") == std::string::npos ? 0 : target.find("://") + 3;
    const size_t start = std::min(target.find_first_of("/?", host_start), target.size());
    const size_t end = std::min(target.find('?', start), target.size());
    std::vector<std::string> segments;
    const std::string path = target.substr(start, end - start);
    size_t at = path.empty() ? std::string::npos : 1;
    while (at != std::string::npos && at <= path.size()) {
        const size_t slash = path.find('/', at);
        const std::string segment =
            path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        const bool last = slash == std::string::npos;
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            if (last) segments.emplace_back();
        } else if (segment == ".") {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        at = last ? std::string::npos : slash + 1;
    }
    std::string cleaned;
    for (const auto& segment : segments) cleaned += "/" + segment;
    if (!path.empty() && cleaned.empty()) cleaned = "/";
    return target.substr(0, start) + cleaned + target.substr(end);
}

std::string Lowered(std::wstring_view text) {
    std::string out = Utf8(std::wstring(text));
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Go's rule for credentials on a redirect: they go on to the same host or a
// subdomain of it ("api.example.org" from "example.org"), whatever the port.
bool SameOrSubdomain(const std::wstring& host, const std::wstring& initial) {
    const std::string to = Lowered(host), from = Lowered(initial);
    if (to == from) return true;
    if (to.find_first_of(":%") != std::string::npos || to.size() <= from.size()) return false;
    return to.ends_with(from) && to[to.size() - from.size() - 1] == '.';
}

bool SensitiveHeader(std::string_view name) {
    const std::string key = CanonicalHeaderKey(name);
    return key == "Authorization" || key == "Www-Authenticate" || key == "Cookie" ||
           key == "Cookie2" || key == "Proxy-Authorization" || key == "Proxy-Authenticate";
}

bool BodyHeader(std::string_view name) {
    const std::string key = CanonicalHeaderKey(name);
    return key == "Content-Encoding" || key == "Content-Language" || key == "Content-Location" ||
           key == "Content-Type";
}

// One WinHTTP session: proxy settings, the connection pool and the options.
class Session {
public:
    Session(const WinHttpApi* api, const TransportOptions& options) : api(api), options(options) {
        if (!api) return;
        // The system's automatic proxy where Windows has it (8.1 on), else the
        // configured one. The request layer sends its own User-Agent.
        handle = api->Open(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
        if (!handle)
            handle = api->Open(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
        if (handle) OfferModernTls();
    }
    ~Session() {
        if (handle) api->CloseHandle(handle);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const WinHttpApi* const api;
    const TransportOptions options;
    HINTERNET handle = nullptr;

private:
    // Windows 7 and 8.0 offer only TLS 1.0 unless asked, and the servers want
    // 1.2. A system without 1.3 refuses the pair, one without 1.2 both; it
    // then keeps its own choice.
    void OfferModernTls() {
        for (DWORD protocols :
             {DWORD{WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3},
              DWORD{WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2}})
            if (api->SetOption(handle, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                               sizeof protocols))
                return;
    }
};

// One exchange, from the request to the last byte of the body. Only the task
// that owns it calls WinHTTP with its handles; WinHTTP's callback thread only
// records completions. It stays alive until WinHTTP says the request handle
// is gone, since WinHTTP may still write into its buffer until then.
class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    Exchange(std::shared_ptr<Session> session, ContextPtr ctx)
        : session_(std::move(session)), api_(*session_->api), ctx_(std::move(ctx)) {}
    ~Exchange() { wake_on_done_.Stop(); }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    Status Start(const TransportRequest& request);
    Status AwaitHeaders();
    Result<size_t> Read(char* out, size_t size);
    // Closes the request handle; later reads give 0. Safe to repeat.
    void Close();

    int Code() const { return code_; }
    HeaderMap TakeHeader() { return std::move(header_); }

private:
    enum class Step { kNone, kSend, kHeaders, kAvailable, kRead };

    static void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                  DWORD length);
    void Completed(DWORD status, LPVOID info, DWORD length);

    // Begins a step with `call` and waits for its completion.
    template <class Call>
    Result<DWORD> Run(Step step, Call call);
    void SetTimeouts();
    Error Failure(DWORD code);
    Status ReadHeader();

    std::shared_ptr<Session> session_;
    const WinHttpApi& api_;
    ContextPtr ctx_;
    AfterDoneRegistration wake_on_done_;
    Target target_;
    std::string send_body_;
    HINTERNET connect_ = nullptr;
    HINTERNET request_ = nullptr;
    bool headers_in_ = false;
    int code_ = 0;
    HeaderMap header_;
    std::optional<Error> failed_;

    // Body bytes taken from WinHTTP and not yet given to the reader.
    std::vector<char> buffer_;
    size_t head_ = 0;
    size_t tail_ = 0;

    // Shared with WinHTTP's callback thread.
    std::mutex mu_;
    std::condition_variable cv_;
    Step step_ = Step::kNone;
    bool step_done_ = false;
    DWORD step_error_ = 0;
    DWORD step_bytes_ = 0;
    DWORD secure_failure_ = 0;
    std::shared_ptr<Exchange> self_;  // until the request handle is gone
};

void CALLBACK Exchange::OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                 DWORD length) {
    if (context) reinterpret_cast<Exchange*>(context)->Completed(status, info, length);
}

void Exchange::Completed(DWORD status, LPVOID info, DWORD length) {
    std::shared_ptr<Exchange> released;
    {
        std::lock_guard guard(mu_);
        switch (status) {
            case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
            case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: step_done_ = true; break;
            case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
                step_bytes_ = info ? *static_cast<DWORD*>(info) : 0;
                step_done_ = true;
                break;
            case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
                step_bytes_ = length;
                step_done_ = true;
                break;
            case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
                step_error_ = info ? static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError
                                   : ERROR_WINHTTP_INTERNAL_ERROR;
                step_done_ = true;
                break;
            case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
                if (info) secure_failure_ = *static_cast<DWORD*>(info);
                break;
            case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: released = std::move(self_); break;
            default: return;
        }
    }
    cv_.notify_all();
    // `released` may be the last reference: it goes after the lock.
}

Status Exchange::Start(const TransportRequest& request) {
    TARNHOLT_ASSIGN_OR_RETURN(auto target, Crack(api_, request.url));
    target_ = std::move(target);
    send_body_ = request.body;

    connect_ = api_.Connect(session_->handle, target_.host.c_str(), target_.port, 0);
    if (!connect_) return Fail(WinHttpErrorText(api_, ::GetLastError()));
    const std::wstring method = Utf16(request.method);
    DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    if (target_.secure) flags |= WINHTTP_FLAG_SECURE;
    request_ = api_.OpenRequest(connect_, method.c_str(), target_.path.c_str(), nullptr,
                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (!request_) return Fail(WinHttpErrorText(api_, ::GetLastError()));

    // From here WinHTTP reports to this exchange until the handle is gone.
    self_ = shared_from_this();
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(this);
    api_.SetOption(request_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    api_.SetStatusCallback(request_, &Exchange::OnStatus,
                           WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                               WINHTTP_CALLBACK_FLAG_SECURE_FAILURE | WINHTTP_CALLBACK_FLAG_HANDLES,
                           0);

    // Like Go's default client: no cookie store, no automatic sign-in, bodies
    // as the server sent them. A redirect comes back as it is (see RoundTrip).
    DWORD disabled =
        WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_REDIRECTS;
    api_.SetOption(request_, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    api_.SetOption(request_, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    if (session_->options.insecure_skip_verify) {
        DWORD ignore = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                       SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
        if (!api_.SetOption(request_, WINHTTP_OPTION_SECURITY_FLAGS, &ignore, sizeof ignore))
            return Fail(WinHttpErrorText(api_, ::GetLastError()));
    }
    SetTimeouts();

    // Exactly the caller's header; a given name replaces WinHTTP's own line.
    for (const auto& [name, values] : request.header) {
        bool first = true;
        for (const auto& value : values) {
            std::wstring line = Utf16(name + ": " + value);
            DWORD mode = WINHTTP_ADDREQ_FLAG_ADD;
            if (first && !value.empty()) mode |= WINHTTP_ADDREQ_FLAG_REPLACE;
            first = false;
            if (!api_.AddRequestHeaders(request_, line.c_str(), static_cast<DWORD>(line.size()),
                                        mode))
                return Fail(Errorf("net/http: invalid header field {}: {}", name,
                                   WinHttpErrorText(api_, ::GetLastError())));
        }
    }

    wake_on_done_ = ctx_->AfterDone([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            { std::lock_guard guard(self->mu_); }
            self->cv_.notify_all();
        }
    });

    const bool sends_body = request.has_body || request.method == "POST" ||
                            request.method == "PUT" || request.method == "PATCH";
    void* data = sends_body && !send_body_.empty() ? send_body_.data() : WINHTTP_NO_REQUEST_DATA;
    const DWORD size = sends_body ? static_cast<DWORD>(send_body_.size()) : 0;
    if (auto sent = Run(Step::kSend,
                        [&] {
                            return api_.SendRequest(request_, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                                    data, size, size, context);
                        });
        !sent)
        return Fail(sent.error());
    return {};
}

void Exchange::SetTimeouts() {
    int left = 0;  // 0: WinHTTP waits for ever
    if (auto deadline = ctx_->Deadline()) {
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now());
        left = static_cast<int>(std::clamp<long long>(ms.count(), 1, 24LL * 3600 * 1000)) +
               kTimeoutSlackMs;
    }
    const int connect = left > 0 ? std::min(left, kConnectTimeoutMs) : kConnectTimeoutMs;
    api_.SetTimeouts(request_, left, connect, left, left);
}

template <class Call>
Result<DWORD> Exchange::Run(Step step, Call call) {
    if (failed_) return Fail(*failed_);
    if (auto ended = ctx_->Err()) {
        Close();
        return Fail(*ended);
    }
    {
        std::lock_guard guard(mu_);
        step_ = step;
        step_done_ = false;
        step_error_ = 0;
        step_bytes_ = 0;
    }
    // The completion may come on this very thread, inside the call.
    if (!call()) {
        Error e = Failure(::GetLastError());
        failed_ = e;
        Close();
        return Fail(e);
    }
    std::unique_lock lock(mu_);
    for (;;) {
        if (step_done_) break;
        if (ctx_->Done()) {
            lock.unlock();
            // Closing the handle aborts the step; its late completion is ignored.
            Close();
            return Fail(*ctx_->Err());
        }
        // Past the deadline the context's own end, a moment later, wakes us.
        const auto now = SteadyClock::now();
        auto until = now + kLongestWait;
        if (auto deadline = ctx_->Deadline(); deadline && *deadline > now)
            until = std::min(until, *deadline);
        cv_.wait_until(lock, until);
    }
    step_ = Step::kNone;
    const DWORD error = step_error_;
    const DWORD bytes = step_bytes_;
    lock.unlock();
    if (error != 0) {
        Error e = Failure(error);
        failed_ = e;
        Close();
        return Fail(e);
    }
    return bytes;
}

Error Exchange::Failure(DWORD code) {
    if (auto ended = ctx_->Err()) return *ended;
    auto deadline = ctx_->Deadline();
    if (code == ERROR_WINHTTP_TIMEOUT && deadline && SteadyClock::now() >= *deadline)
        return DeadlineExceededError();
    const std::string address = Utf8(target_.host) + ":" + std::to_string(target_.port);
    DWORD secure = 0;
    {
        std::lock_guard guard(mu_);
        secure = secure_failure_;
    }
    switch (code) {
        case ERROR_WINHTTP_CANNOT_CONNECT:
            // WinHTTP does not tell why; a refused connection is by far the
            // common case, so this is Go's text for it.
            return Error("dial tcp " + address +
                         ": connectex: No connection could be made because the target machine "
                         "actively refused it.");
        case ERROR_WINHTTP_TIMEOUT:
            return Error(headers_in_ ? "net/http: request canceled (Client.Timeout or context "
                                       "cancellation while reading body)"
                                     : "dial tcp " + address + ": i/o timeout");
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return Error("dial tcp: lookup " + Utf8(target_.host) + ": no such host");
        case ERROR_WINHTTP_CONNECTION_ERROR: return Error(headers_in_ ? "unexpected EOF" : "EOF");
        case ERROR_WINHTTP_SECURE_INVALID_CA:
            return Error(
                "tls: failed to verify certificate: x509: certificate signed by unknown authority");
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
            return Error(
                "tls: failed to verify certificate: x509: certificate has expired or is not yet "
                "valid");
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
            return Error("tls: failed to verify certificate: x509: certificate is not valid for " +
                         Utf8(target_.host));
        case ERROR_WINHTTP_SECURE_FAILURE:
            if (secure & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA)
                return Failure(ERROR_WINHTTP_SECURE_INVALID_CA);
            if (secure & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID)
                return Failure(ERROR_WINHTTP_SECURE_CERT_DATE_INVALID);
            if (secure & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID)
                return Failure(ERROR_WINHTTP_SECURE_CERT_CN_INVALID);
            return Error("tls: failed to verify certificate: " + WinHttpErrorText(api_, code));
        default: return Error(WinHttpErrorText(api_, code));
    }
}

Status Exchange::AwaitHeaders() {
    if (auto got = Run(Step::kHeaders, [&] { return api_.ReceiveResponse(request_, nullptr); });
        !got)
        return Fail(got.error());
    headers_in_ = true;
    return ReadHeader();
}

Status Exchange::ReadHeader() {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!api_.QueryHeaders(request_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return Fail(WinHttpErrorText(api_, ::GetLastError()));
    code_ = static_cast<int>(status);

    size = 0;
    api_.QueryHeaders(request_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
    if (!api_.QueryHeaders(request_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                           raw.data(), &size, WINHTTP_NO_HEADER_INDEX))
        return Fail(WinHttpErrorText(api_, ::GetLastError()));
    raw.resize(size / sizeof(wchar_t));
    const std::string text = Utf8(raw);

    std::string_view rest = text;
    bool status_line = true;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (std::exchange(status_line, false)) continue;
        if (Trim(line).empty() || line.front() == ' ' || line.front() == '\t') continue;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        header_[CanonicalHeaderKey(Trim(line.substr(0, colon)))].emplace_back(
            Trim(line.substr(colon + 1)));
    }
    return {};
}

Result<size_t> Exchange::Read(char* out, size_t size) {
    if (auto ended = ctx_->Err()) {
        Close();
        return Fail(*ended);
    }
    if (failed_) return Fail(*failed_);
    if (size == 0) return 0;
    if (head_ == tail_) {
        if (!request_) return 0;
        auto available =
            Run(Step::kAvailable, [&] { return api_.QueryDataAvailable(request_, nullptr); });
        if (!available) return Fail(available.error());
        if (*available == 0) {
            Close();  // the whole body is in: the connection goes back to the pool
            return 0;
        }
        const DWORD want = static_cast<DWORD>(std::min<size_t>(*available, kBodyBufferLimit));
        if (buffer_.size() < want) buffer_.resize(want);
        char* into = buffer_.data();
        auto got = Run(Step::kRead, [&] { return api_.ReadData(request_, into, want, nullptr); });
        if (!got) return Fail(got.error());
        if (*got == 0) {
            Close();
            return 0;
        }
        head_ = 0;
        tail_ = *got;
        NotePeak(tail_);
    }
    const size_t n = std::min(size, tail_ - head_);
    std::memcpy(out, buffer_.data() + head_, n);
    head_ += n;
    return n;
}

void Exchange::Close() {
    if (request_) api_.CloseHandle(std::exchange(request_, nullptr));
    if (connect_) api_.CloseHandle(std::exchange(connect_, nullptr));
    wake_on_done_.Stop();
}

class WinHttpBody final : public BodyStream {
public:
    explicit WinHttpBody(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
    ~WinHttpBody() override { Close(); }

    Result<size_t> Read(char* buffer, size_t size) override {
        if (!exchange_) return 0;
        try {
            return exchange_->Read(buffer, size);
        } catch (const std::exception& e) {
            return Fail(Errorf("winhttp: {}", e.what()));
        }
    }

    void Close() override {
        if (exchange_) std::exchange(exchange_, nullptr)->Close();
    }

private:
    std::shared_ptr<Exchange> exchange_;
};

class WinHttpTransport final : public Transport {
public:
    explicit WinHttpTransport(const TransportOptions& options)
        : session_(std::make_shared<Session>(WinHttpApi::Get(), options)) {}

    Result<TransportResponse> RoundTrip(const TransportRequest& request) override {
        try {
            ContextPtr ctx = request.ctx ? request.ctx : Context::Background();
            if (auto ended = ctx->Err()) return Fail(*ended);
            if (!session_->handle) return Fail("winhttp: cannot open a session");
            TARNHOLT_ASSIGN_OR_RETURN(auto initial, Crack(*session_->api, request.url));
            TransportRequest hop = request;
            bool with_body = true;
            bool with_credentials = true;
            for (int redirects = 0;; ++redirects) {
                auto exchange = std::make_shared<Exchange>(session_, ctx);
                Status done = exchange->Start(hop);
                if (done) done = exchange->AwaitHeaders();
                if (!done) {
                    exchange->Close();
                    return Fail(done.error());
                }
                const int code = exchange->Code();
                HeaderMap header = exchange->TakeHeader();
                const bool redirect =
                    code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
                auto location = header.find("Location");
                if (!redirect || location == header.end() || location->second.empty() ||
                    location->second.front().empty()) {
                    TransportResponse response;
                    response.code = code;
                    response.header = std::move(header);
                    response.body = std::make_unique<WinHttpBody>(std::move(exchange));
                    return response;
                }
                exchange->Close();
                if (redirects == kMaxRedirects)
                    return Fail(fmt::format("stopped after {} redirects", kMaxRedirects));

                // Go's client: 301, 302 and 303 go on as GET without the body
                // (HEAD stays HEAD), 307 and 308 repeat the request as it was.
                // Credentials stay behind from the first hop to another host on.
                const std::string next = ResolveReference(hop.url, location->second.front());
                TARNHOLT_ASSIGN_OR_RETURN(auto target, Crack(*session_->api, next));
                if (code != 307 && code != 308) {
                    with_body = false;
                    if (hop.method != "GET" && hop.method != "HEAD") hop.method = "GET";
                }
                with_credentials = with_credentials && SameOrSubdomain(target.host, initial.host);
                hop.url = next;
                hop.header.clear();
                for (const auto& [name, values] : request.header)
                    if ((with_credentials || !SensitiveHeader(name)) &&
                        (with_body || !BodyHeader(name)))
                        hop.header[name] = values;
                if (!with_body) {
                    hop.body.clear();
                    hop.has_body = false;
                }
            }
        } catch (const std::exception& e) {
            return Fail(Errorf("winhttp: {}", e.what()));
        }
    }

private:
    std::shared_ptr<Session> session_;
};

}  // namespace

std::shared_ptr<Transport> NewTransport(const TransportOptions& options) {
    return std::make_shared<WinHttpTransport>(options);
}

BodyBufferUse BodyBufferUseForTest() {
    return {peak_buffered.load(std::memory_order_relaxed), kBodyBufferLimit};
}

}  // namespace tarnholt::hreq
