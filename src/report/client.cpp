/*
 * Turns an error and its scope into an event, runs it past the integrations and posts it as an
 * envelope. The work is split in two: Capture builds and encodes the event and puts it on the
 * sender's queue, and the sender calls back into send, which adds the envelope header and makes
 * the HTTP request. Failures in either half end as lines in the debug log. Capture shows a dropped
 * event by an empty id, while a failed delivery reaches no caller.
 */
#include "report/client.h"

#include <exception>
#include <utility>

#include "base/time.h"
#include "hreq/request.h"
#include "hreq/transport.h"
#include "report/envelope.h"

namespace tarnholt::report {
namespace {

constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

std::string clientName() {
    return std::string(kSdkName) + "/" + kSdkVersion;
}

std::string nowUtc() {
    return FormatRfc3339Nano(Time::NowUtc());
}

// The answer only matters for its status; it is read (to a limit) so the
// connection can be reused.
void drain(hreq::BodyStream& body) {
    // The limit is tested between reads, so full 4096-byte reads stop after 16 of them. An error
    // ends the loop like the end of the body does, and the body is closed either way.
    char buffer[4096];
    std::size_t total = 0;
    while (total < kMaxAnswerBytes) {
        auto n = body.Read(buffer, sizeof buffer);
        if (!n || *n == 0) break;
        total += *n;
    }
    body.Close();
}

}  // namespace

// The DSN is parsed first, so a bad one fails before any integration is built. Exceptions from the
// caller's hook or the constructor come back as an error Result.
Result<std::shared_ptr<Client>> Client::Create(const Options& options) {
    auto dsn = ParseDsn(options.Dsn);
    if (!dsn) return Fail(dsn.error());
    auto integrations = DefaultIntegrations(options.IgnoreErrors);
    if (!integrations) return Fail(Wrapf(integrations.error(), "error reporting: {}"));
    try {
        // The hook receives the default integrations and what it returns replaces them, so it can
        // add, remove or reorder. Without a hook the defaults are used as they are.
        std::vector<Integration> chosen = options.Integrations
                                              ? options.Integrations(std::move(*integrations))
                                              : std::move(*integrations);
        return std::make_shared<Client>(std::move(*dsn), options, std::move(chosen));
    } catch (const std::exception& e) {
        return Fail(Errorf("error reporting: cannot start: {}", e.what()));
    }
}

Client::Client(ParsedDsn dsn, const Options& options, std::vector<Integration> integrations)
    : dsn_(std::move(dsn)),
      log_(options.Debug),
      serverName_(options.ServerName),
      release_(options.Release),
      environment_(options.Environment.empty() ? "production" : options.Environment),
      integrations_(std::move(integrations)) {
    for (const auto& integration : integrations_)
        log_.Printf("Integration installed: {}", integration.Name());
    // Built last, because the callback uses dsn_ and log_ through a bare `this`. The Client must
    // therefore stay at its address while the sender can still call it; Create constructs it in
    // place.
    sender_ = std::make_unique<Sender>(
        [this](const ContextPtr& ctx, const QueuedEnvelope& envelope) { send(ctx, envelope); },
        options.QueueSize, options.SendTimeout);
    log_.Printf("Reporting to {}", dsn_.EnvelopeUrl());
}

// Gives the event id once the envelope is queued, which does not mean it was delivered, or an
// empty string when it was dropped. No exception gets out, so reporting an error cannot raise
// another one.
std::string Client::Capture(const Error& err, const Scope& scope) {
    try {
        Event event;
        event.EventId = NewEventId();
        event.Timestamp = nowUtc();
        event.ServerName = serverName_;
        event.Release = release_;
        event.Environment = environment_;
        event.Exception.Values.push_back(ExceptionFor(err));
        event.Tags = scope.Tags();
        event.Extra = scope.Extras();
        event.Sdk.Name = kSdkName;
        event.Sdk.Version = kSdkVersion;
        // The names are all filled in before the first integration runs, so each one sees the
        // complete list. In the next loop the first to return false drops the event and the rest
        // are not asked.
        for (const auto& integration : integrations_)
            event.Sdk.Integrations.push_back(integration.Name());

        for (const auto& integration : integrations_) {
            if (!integration.Process(event)) {
                log_.Printf("Event dropped by integration {}", integration.Name());
                return "";
            }
        }
        auto items = encode(event, scope);
        if (!items) {
            log_.Printf("Event could not be encoded: {}", items.error());
            return "";
        }
        if (!sender_->Enqueue(QueuedEnvelope{event.EventId, std::move(*items)})) {
            log_.Printf("Event dropped: the send queue is full or closed");
            return "";
        }
        return event.EventId;
    } catch (const std::exception& e) {
        log_.Printf("Event dropped: {}", e.what());
    } catch (...) {
        log_.Printf("Event dropped: unknown fault");
    }
    return "";
}

// The event goes first and the attachments follow in scope order. The envelope header is left out,
// because send makes it at the time of sending.
Result<std::string> Client::encode(const Event& event, const Scope& scope) const {
    auto payload = json::Marshal(event);
    if (!payload) return payload;
    std::vector<EnvelopeItem> items;
    items.push_back(EnvelopeItem{.type = "event", .payload = std::move(*payload)});
    for (const auto& attachment : scope.Attachments())
        items.push_back(EnvelopeItem{.type = "attachment",
                                     .payload = attachment.content,
                                     .filename = attachment.filename,
                                     .contentType = attachment.contentType,
                                     .attachmentType = "event.attachment"});
    return EncodeEnvelopeItems(items);
}

// Straight on the shared transport rather than through hreq::Request, which
// would add a request log line for every report.
void Client::send(const ContextPtr& ctx, const QueuedEnvelope& envelope) const {
    // nowUtc here is the time of sending, which can be later than the event's own timestamp.
    // PublicText leaves out the DSN's secret, so that travels in the auth header and not in the
    // body.
    auto header = EncodeEnvelopeHeader(
        EnvelopeHeader{envelope.eventId, nowUtc(), dsn_.PublicText(), kSdkName, kSdkVersion});
    if (!header) {
        log_.Printf("Event {} could not be encoded: {}", envelope.eventId, header.error());
        return;
    }
    hreq::TransportRequest request;
    request.ctx = ctx;
    request.method = "POST";
    request.url = dsn_.EnvelopeUrl();
    request.header["Content-Type"] = {"application/x-sentry-envelope"};
    request.header["User-Agent"] = {clientName()};
    request.header["X-Sentry-Auth"] = {dsn_.AuthHeader(clientName())};
    request.body = *header + envelope.items;
    request.hasBody = true;

    // Each failure from here on is logged and the event given up; nothing puts it back on the
    // queue.
    auto transport = hreq::SharedClient::Transport();
    if (!transport) {
        log_.Printf("Sending event {} failed: no transport", envelope.eventId);
        return;
    }
    auto response = transport->RoundTrip(request);
    if (!response) {
        log_.Printf("Sending event {} failed: {}", envelope.eventId, response.error());
        return;
    }
    if (response->body) drain(*response->body);
    // Integer division takes the whole 2xx class as success: 204 gives 2, while 301 gives 3 and is
    // logged as failed.
    if (response->code / 100 != 2)
        log_.Printf("Sending event {} failed: status {}", envelope.eventId, response->code);
    else
        log_.Printf("Event sent: {}", envelope.eventId);
}

}  // namespace tarnholt::report
