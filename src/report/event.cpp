#include "report/event.h"

#include <algorithm>

#include "base/uuid.h"

namespace tarnholt::report {
namespace {

const char* kindTypeName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Cancelled: return "CancelledError";
        case ErrorKind::DeadlineExceeded: return "DeadlineExceededError";
        case ErrorKind::NotFound: return "NotFoundError";
        case ErrorKind::Exists: return "ExistsError";
        case ErrorKind::Permission: return "PermissionError";
        case ErrorKind::Invalid: return "InvalidError";
        case ErrorKind::Io: return "IoError";
        case ErrorKind::Other: break;
    }
    return "Error";
}

}  // namespace

ExceptionValue ExceptionFor(const Error& err) {
    ErrorKind kind = err.kind();
    for (auto cause = err.Cause(); kind == ErrorKind::Other && cause; cause = cause->Cause())
        kind = cause->kind();
    return ExceptionValue{kindTypeName(kind), err.message()};
}

std::string NewEventId() {
    std::string id = NewUuidV4();
    std::erase(id, '-');
    return id;
}

}  // namespace tarnholt::report
