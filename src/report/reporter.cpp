/*
 * Turns an error and a scope into an encoded event, queues it and later posts it. Create parses
 * the DSN, builds the integrations and applies the options' filter. Capture runs on the caller's
 * thread up to the point where the encoded items are queued. Send is the callback given to the
 * sender; it puts the envelope header in front and uses the shared transport. Failures in either
 * end up as debug log lines rather than errors for the caller.
 */
#include "report/reporter.h"

#include <exception>
#include <utility>

#include "base/time.h"
#include "hreq/request.h"
#include "hreq/transport.h"
#include "report/envelope.h"

namespace tarnholt::report {
namespace {

constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

std::string ClientName() {
    return std::string(kSdkName) + "/" + kSdkVersion;
}

std::string NowUtc() {
    return FormatRfc3339Nano(Time::NowUtc());
}

// The answer only matters for its status; it is read (to a limit) so the
// connection can be reused.
void Drain(hreq::BodyStream& body) {
    char buffer[4096];
    std::size_t total = 0;
    // Full reads reach the limit after 16 rounds (16 * 4096 = 65536); a failed or empty read ends
    // the loop sooner.
    while (total < kMaxAnswerBytes) {
        auto n = body.Read(buffer, sizeof buffer);
        if (!n || *n == 0) break;
        total += *n;
    }
    body.Close();
}

}  // namespace

Result<std::shared_ptr<Reporter>> Reporter::Create(const Options& options) {
    TARNHOLT_ASSIGN_OR_RETURN(auto dsn, ParseDsn(options.dsn));
    TARNHOLT_ASSIGN_OR_RETURN(auto integrations, DefaultIntegrations(options.ignore_errors),
                              "error reporting: {}");
    // The filter is the caller's code: a std::exception from it or from the constructor becomes an
    // error result.
    try {
        std::vector<Integration> chosen = options.integrations
                                              ? options.integrations(std::move(integrations))
                                              : std::move(integrations);
        return std::make_shared<Reporter>(std::move(dsn), options, std::move(chosen));
    } catch (const std::exception& e) {
        return Fail(Errorf("error reporting: cannot start: {}", e.what()));
    }
}

Reporter::Reporter(ParsedDsn dsn, const Options& options, std::vector<Integration> integrations)
    : dsn_(std::move(dsn)),
      log_(options.debug),
      server_name_(options.server_name),
      release_(options.release),
      environment_(options.environment.empty() ? "production" : options.environment),
      integrations_(std::move(integrations)) {
    for (const auto& integration : integrations_)
        log_.Printf("Integration installed: {}", integration.Name());
    // Created in the body, once the members that Send reads are set. The callback holds a bare
    // `this`, so the sender must not outlive the reporter.
    sender_ = std::make_unique<Sender>(
        [this](const ContextPtr& ctx, const QueuedEnvelope& envelope) { Send(ctx, envelope); },
        options.queue_size, options.send_timeout);
    log_.Printf("Reporting to {}", dsn_.EnvelopeUrl());
}

// Exceptions from the steps below are caught, so a fault while reporting gives a log line and an
// empty id instead of adding to the caller's trouble.
std::string Reporter::Capture(const Error& err, const Scope& scope) {
    try {
        Event event;
        event.event_id = NewEventId();
        event.timestamp = NowUtc();
        event.server_name = server_name_;
        event.release = release_;
        event.environment = environment_;
        event.exception.values.push_back(ExceptionFor(err));
        // Copied in before the integrations run, so they can see, edit or add to what the scope
        // brought.
        event.tags = scope.Tags();
        event.extra = scope.Extras();
        event.sdk.name = kSdkName;
        event.sdk.version = kSdkVersion;
        for (const auto& integration : integrations_)
            event.sdk.integrations.push_back(integration.Name());

        // The first veto ends the loop, so later integrations do not see a dropped event.
        for (const auto& integration : integrations_) {
            if (!integration.Process(event)) {
                log_.Printf("Event dropped by integration {}", integration.Name());
                return "";
            }
        }
        // Encoded before queueing: the queue holds finished text, and later changes to the
        // caller's scope cannot affect it.
        auto items = Encode(event, scope);
        if (!items) {
            log_.Printf("Event could not be encoded: {}", items.error());
            return "";
        }
        if (!sender_->Enqueue(QueuedEnvelope{event.event_id, std::move(*items)})) {
            log_.Printf("Event dropped: the send queue is full or closed");
            return "";
        }
        // The id says that the event was queued, not that it arrived; a later failure to send is
        // only logged.
        return event.event_id;
    } catch (const std::exception& e) {
        log_.Printf("Event dropped: {}", e.what());
    } catch (...) {
        log_.Printf("Event dropped: unknown fault");
    }
    return "";
}

Result<std::string> Reporter::Encode(const Event& event, const Scope& scope) const {
    TARNHOLT_ASSIGN_OR_RETURN(auto payload, json::Marshal(event));
    std::vector<EnvelopeItem> items;
    // The event goes first, then the attachments in the order they were added: two attachments
    // make three items.
    items.push_back(EnvelopeItem{.type = "event", .payload = std::move(payload)});
    for (const auto& attachment : scope.Attachments())
        items.push_back(EnvelopeItem{.type = "attachment",
                                     .payload = attachment.content,
                                     .filename = attachment.filename,
                                     .content_type = attachment.content_type,
                                     .attachment_type = "event.attachment"});
    return EncodeEnvelopeItems(items);
}

// Straight on the shared transport rather than through hreq::Request, which
// would add a request log line for every report.
void Reporter::Send(const ContextPtr& ctx, const QueuedEnvelope& envelope) const {
    // sent_at is read here but the event's timestamp in Capture, so an event that waited 5 seconds
    // in the queue shows that gap.
    auto header = EncodeEnvelopeHeader(
        EnvelopeHeader{envelope.event_id, NowUtc(), dsn_.PublicText(), kSdkName, kSdkVersion});
    if (!header) {
        log_.Printf("Event {} could not be encoded: {}", envelope.event_id, header.error());
        return;
    }
    hreq::TransportRequest request;
    // The sender's context travels with the request, so that cancelling it can end a send under
    // way.
    request.ctx = ctx;
    request.method = "POST";
    request.url = dsn_.EnvelopeUrl();
    request.header["Content-Type"] = {"application/x-sentry-envelope"};
    request.header["User-Agent"] = {ClientName()};
    request.header["X-Sentry-Auth"] = {dsn_.AuthHeader(ClientName())};
    request.body = *header + envelope.items;
    request.has_body = true;

    auto transport = hreq::SharedTransport::Get();
    if (!transport) {
        log_.Printf("Sending event {} failed: no transport", envelope.event_id);
        return;
    }
    // One attempt: a failure is logged, and since Send returns nothing the sender does not learn
    // of it.
    auto response = transport->RoundTrip(request);
    if (!response) {
        log_.Printf("Sending event {} failed: {}", envelope.event_id, response.error());
        return;
    }
    if (response->body) Drain(*response->body);
    // Integer division keeps the first digit of the status: 204 / 100 is 2 and counts as sent, 302
    // / 100 is 3 and is logged as failed.
    if (response->code / 100 != 2)
        log_.Printf("Sending event {} failed: status {}", envelope.event_id, response->code);
    else
        log_.Printf("Event sent: {}", envelope.event_id);
}

}  // namespace tarnholt::report
