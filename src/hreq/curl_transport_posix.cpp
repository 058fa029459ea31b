// The transport on Linux: libcurl's multi interface, driven by the thread
// that performs the request and later reads the body. Nothing runs in the
// background: curl moves data only while a task waits for headers or reads,
// and a full body buffer pauses the transfer, so memory stays bounded
// however large the body is.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hreq/curl_failure.h"
#include "hreq/transport.h"

namespace tarnholt::hreq {

namespace {

// The most body bytes one transfer holds; past it curl waits for the reader.
constexpr size_t kBodyBufferLimit = 256 * 1024;
// Idle multi handles kept with their open connections for later requests.
constexpr size_t kIdleHandles = 4;
constexpr long kConnectTimeoutMs = 30'000;  // Go's default dialer gives up after 30 s
// Only a safety net: an ending context wakes the wait at once.
constexpr std::chrono::milliseconds kLongestWait{1000};

std::atomic<size_t> peak_buffered{0};

void NotePeak(size_t held) {
    size_t seen = peak_buffered.load(std::memory_order_relaxed);
    while (held > seen &&
           !peak_buffered.compare_exchange_weak(seen, held, std::memory_order_relaxed)) {
    }
}

void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Go's transport never proxies loopback addresses; curl would, when a proxy
// is configured and no_proxy does not name them.
std::string NoProxyList() {
    const char* env = std::getenv("no_proxy");
    if (!env || !*env) env = std::getenv("NO_PROXY");
    std::string list = env ? env : "";
    if (list == "*") return list;
    if (!list.empty()) list += ',';
    return list + "localhost,127.0.0.1,::1";
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// What the transfers of one transport share: DNS answers and TLS sessions
// through a share handle, and idle multi handles, each keeping the
// connections of its last transfer open for the next one.
class Pool {
public:
    explicit Pool(const TransportOptions& options) : options(options), no_proxy(NoProxyList()) {
        share_ = curl_share_init();
        if (share_) {
            curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Pool::Lock);
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Pool::Unlock);
            curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
    }

    ~Pool() {
        for (CURLM* multi : idle_) curl_multi_cleanup(multi);
        if (share_) curl_share_cleanup(share_);
    }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    CURLM* Take() {
        {
            std::lock_guard guard(mu_);
            if (!idle_.empty()) {
                CURLM* multi = idle_.back();
                idle_.pop_back();
                return multi;
            }
        }
        CURLM* multi = curl_multi_init();
        if (multi) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 4L);
        return multi;
    }

    void Give(CURLM* multi) {
        {
            std::lock_guard guard(mu_);
            if (idle_.size() < kIdleHandles) {
                idle_.push_back(multi);
                return;
            }
        }
        curl_multi_cleanup(multi);
    }

    CURLSH* Share() const { return share_; }

    const TransportOptions options;
    const std::string no_proxy;

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Pool*>(self)->locks_[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Pool*>(self)->locks_[data].unlock();
    }

    std::mutex locks_[CURL_LOCK_DATA_LAST];
    CURLSH* share_ = nullptr;
    std::mutex mu_;
    std::vector<CURLM*> idle_;
};

// Wakes the task waiting in curl_multi_poll when its context ends. Disarmed
// before the multi handle goes back to the pool, so a late call cannot touch
// another request's transfer.
class Waker {
public:
    explicit Waker(CURLM* multi) : multi_(multi) {}
    void Wake() {
        std::lock_guard guard(mu_);
        if (multi_) curl_multi_wakeup(multi_);
    }
    void Disarm() {
        std::lock_guard guard(mu_);
        multi_ = nullptr;
    }

private:
    std::mutex mu_;
    CURLM* multi_;
};

// One exchange, from the request to the last byte of the body.
class Transfer {
public:
    Transfer(std::shared_ptr<Pool> pool, ContextPtr ctx)
        : pool_(std::move(pool)), ctx_(std::move(ctx)) {}
    ~Transfer() { Finish(); }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    Status Start(const TransportRequest& request);

    // Moves data until `ready` holds; fails when the context ends first.
    template <class Ready>
    Status Drive(Ready ready);

    bool HeadersIn() const { return headers_done_ || done_; }
    bool FinalHeaderIn() const { return headers_done_; }
    bool BodyReady() const { return head_ < buffer_.size() || done_; }
    bool Failed() const { return done_ && result_ != CURLE_OK; }
    const Error& Failure() const { return *failure_; }

    // Moves buffered body bytes to `out`; lets curl go on once there is room.
    size_t Take(char* out, size_t size);
    // While the reader waits, curl's bytes go straight into its buffer
    // rather than through ours: one copy fewer on every block.
    void Aim(char* out, size_t size) { direct_ = {out, size, 0}; }
    bool AimedFilled() const { return direct_.filled > 0; }
    size_t Unaim() { return std::exchange(direct_, {}).filled; }
    // Ends the transfer and gives the multi handle back. Safe to repeat.
    void Finish();

    int Code() const { return code_; }
    HeaderMap TakeHeader() { return std::move(header_); }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    void HeaderLine(std::string_view line);
    size_t BodyChunk(const char* data, size_t size);
    void CollectDone();

    std::shared_ptr<Pool> pool_;
    ContextPtr ctx_;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    curl_slist* header_list_ = nullptr;
    std::string send_body_;
    char error_text_[CURL_ERROR_SIZE] = {};
    std::shared_ptr<Waker> waker_;
    AfterDoneRegistration wake_on_done_;

    // Written by curl's callbacks, always on the thread driving the transfer.
    int code_ = 0;
    HeaderMap header_;
    bool redirecting_ = false;   // this header block is a redirect curl follows
    bool headers_done_ = false;  // the final response's header block is complete
    std::string buffer_;
    size_t head_ = 0;
    struct {
        char* out = nullptr;
        size_t room = 0;
        size_t filled = 0;
    } direct_;
    bool paused_ = false;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
    std::optional<Error> failure_;
};

Status Transfer::Start(const TransportRequest& request) {
    easy_ = curl_easy_init();
    multi_ = pool_->Take();
    if (!easy_ || !multi_) return Fail("curl: cannot create a transfer");
    send_body_ = request.body;

    curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_text_);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy_, CURLOPT_TCP_KEEPALIVE, 1L);
    // Receives as large as what the body buffer holds: a large download in
    // 16 KiB pieces spends its time in system calls and wake-ups.
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, static_cast<long>(kBodyBufferLimit));
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, pool_->no_proxy.c_str());
    if (pool_->Share()) curl_easy_setopt(easy_, CURLOPT_SHARE, pool_->Share());
    if (pool_->options.insecure_skip_verify) {
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);

    // curl's POST turns into GET on 301/302/303 as Go's client does; other
    // methods keep their name through redirects.
    const std::string& method = request.method;
    const bool sends_body =
        request.has_body || method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "HEAD") {
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else if (sends_body) {
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(send_body_.size()));
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, send_body_.data());
        if (method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        if (method != "GET") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Exactly the caller's header: curl's own Accept, Expect and form
    // Content-Type are switched off unless the caller set them.
    std::vector<std::string> lines;
    for (const auto& [name, values] : request.header)
        for (const auto& value : values)
            lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    for (const char* name : {"Accept", "Expect", "Content-Type"})
        if (!request.header.contains(name)) lines.push_back(std::string(name) + ":");
    for (const auto& line : lines) {
        curl_slist* grown = curl_slist_append(header_list_, line.c_str());
        if (!grown) return Fail("curl: out of memory");
        header_list_ = grown;
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);

    if (CURLMcode added = curl_multi_add_handle(multi_, easy_); added != CURLM_OK)
        return Fail(Errorf("curl: {}", curl_multi_strerror(added)));
    waker_ = std::make_shared<Waker>(multi_);
    wake_on_done_ = ctx_->AfterDone([waker = waker_] { waker->Wake(); });
    return {};
}

template <class Ready>
Status Transfer::Drive(Ready ready) {
    for (;;) {
        if (auto ended = ctx_->Err()) return Fail(*ended);
        if (ready()) return {};
        if (paused_) {
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
            continue;
        }
        int running = 0;
        if (CURLMcode performed = curl_multi_perform(multi_, &running); performed != CURLM_OK)
            return Fail(Errorf("curl: {}", curl_multi_strerror(performed)));
        CollectDone();
        if (ready()) continue;
        auto wait = kLongestWait;
        if (auto deadline = ctx_->Deadline()) {
            auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now());
            wait = std::clamp(left, std::chrono::milliseconds(0), kLongestWait);
        }
        if (CURLMcode polled =
                curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
            polled != CURLM_OK)
            return Fail(Errorf("curl: {}", curl_multi_strerror(polled)));
    }
}

size_t Transfer::Take(char* out, size_t size) {
    const size_t n = std::min(size, buffer_.size() - head_);
    std::memcpy(out, buffer_.data() + head_, n);
    head_ += n;
    if (head_ == buffer_.size()) {
        buffer_.clear();
        head_ = 0;
    }
    if (paused_) {
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);  // may hand over more at once
    }
    return n;
}

void Transfer::Finish() {
    if (waker_) waker_->Disarm();
    wake_on_done_.Stop();
    if (easy_) {
        if (multi_) curl_multi_remove_handle(multi_, easy_);
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
    if (header_list_) {
        curl_slist_free_all(header_list_);
        header_list_ = nullptr;
    }
    if (multi_) pool_->Give(std::exchange(multi_, nullptr));
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    try {
        static_cast<Transfer*>(self)->HeaderLine(std::string_view(data, size * count));
        return size * count;
    } catch (...) {
        return 0;  // aborts the transfer
    }
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
    try {
        return static_cast<Transfer*>(self)->BodyChunk(data, size * count);
    } catch (...) {
        return 0;
    }
}

void Transfer::HeaderLine(std::string_view line) {
    if (headers_done_) return;  // trailers are not part of the header
    if (line.starts_with("HTTP/")) {
        // A new response: an interim one, a redirect or the final answer.
        code_ = 0;
        header_.clear();
        redirecting_ = false;
        if (size_t space = line.find(' '); space != std::string_view::npos) {
            for (char c : line.substr(space + 1, 3)) {
                if (c < '0' || c > '9') break;
                code_ = code_ * 10 + (c - '0');
            }
        }
        return;
    }
    if (Trim(line).empty()) {
        // curl follows any 3xx that names a Location; only the last block counts.
        headers_done_ = code_ >= 200 && !redirecting_;
        return;
    }
    if (line.front() == ' ' || line.front() == '\t') return;  // obsolete line folding
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string name = CanonicalHeaderKey(Trim(line.substr(0, colon)));
    std::string_view value = Trim(line.substr(colon + 1));
    if (name == "Location" && !value.empty() && code_ >= 300 && code_ < 400) redirecting_ = true;
    header_[name].emplace_back(value);
}

size_t Transfer::BodyChunk(const char* data, size_t size) {
    headers_done_ = true;
    const size_t whole = size;
    if (direct_.out && head_ == buffer_.size() && direct_.filled < direct_.room) {
        const size_t n = std::min(size, direct_.room - direct_.filled);
        std::memcpy(direct_.out + direct_.filled, data, n);
        direct_.filled += n;
        data += n;
        size -= n;
        if (size == 0) return whole;
    }
    const size_t held = buffer_.size() - head_;
    if (held > 0 && held + size > kBodyBufferLimit) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (head_ > 0) {
        buffer_.erase(0, head_);
        head_ = 0;
    }
    buffer_.append(data, size);
    NotePeak(buffer_.size());
    return whole;
}

void Transfer::CollectDone() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE || message->easy_handle != easy_) continue;
        done_ = true;
        result_ = message->data.result;
        if (result_ != CURLE_OK) failure_ = DescribeCurlFailure(easy_, result_, error_text_);
    }
}

class CurlBody final : public BodyStream {
public:
    explicit CurlBody(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}

    Result<size_t> Read(char* buffer, size_t size) override {
        if (!transfer_ || size == 0) return 0;
        if (size_t n = transfer_->Take(buffer, size); n > 0) return n;
        // No read hands over more than the transport would hold itself.
        transfer_->Aim(buffer, std::min(size, kBodyBufferLimit));
        auto ready =
            transfer_->Drive([this] { return transfer_->AimedFilled() || transfer_->BodyReady(); });
        const size_t direct = transfer_->Unaim();
        if (!ready) return Fail(ready.error());
        if (direct > 0) return direct;
        if (size_t n = transfer_->Take(buffer, size); n > 0) return n;
        if (transfer_->Failed()) return Fail(transfer_->Failure());
        // The whole body is in: the connection goes back for the next request.
        transfer_.reset();
        return 0;
    }

    void Close() override { transfer_.reset(); }

private:
    std::unique_ptr<Transfer> transfer_;
};

class CurlTransport final : public Transport {
public:
    explicit CurlTransport(const TransportOptions& options)
        : pool_(std::make_shared<Pool>(options)) {}

    Result<TransportResponse> RoundTrip(const TransportRequest& request) override {
        try {
            ContextPtr ctx = request.ctx ? request.ctx : Context::Background();
            if (auto ended = ctx->Err()) return Fail(*ended);
            auto transfer = std::make_unique<Transfer>(pool_, ctx);
            TARNHOLT_RETURN_IF_ERROR(transfer->Start(request));
            Transfer* t = transfer.get();
            if (auto in = t->Drive([t] { return t->HeadersIn(); }); !in) return Fail(in.error());
            // A failure after the final header block belongs to the body.
            if (t->Failed() && !t->FinalHeaderIn()) return Fail(t->Failure());
            TransportResponse response;
            response.code = t->Code();
            response.header = t->TakeHeader();
            response.body = std::make_unique<CurlBody>(std::move(transfer));
            return response;
        } catch (const std::exception& e) {
            return Fail(Errorf("curl: {}", e.what()));
        }
    }

private:
    std::shared_ptr<Pool> pool_;
};

}  // namespace

std::shared_ptr<Transport> NewTransport(const TransportOptions& options) {
    InitCurl();
    return std::make_shared<CurlTransport>(options);
}

BodyBufferUse BodyBufferUseForTest() {
    return {peak_buffered.load(std::memory_order_relaxed), kBodyBufferLimit};
}

}  // namespace tarnholt::hreq
