#include "report/event.h"

#include <algorithm>

#include "base/uuid.h"

namespace tarnholt::report {
namespace {

const char* KindTypeName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::kCancelled: return "CancelledError";
        case ErrorKind::kDeadlineExceeded: return "DeadlineExceededError";
        case ErrorKind::kNotFound: return "NotFoundError";
        case ErrorKind::kExists: return "ExistsError";
        case ErrorKind::kPermission: return "PermissionError";
        case ErrorKind::kInvalid: return "InvalidError";
        case ErrorKind::kIo: return "IoError";
        case ErrorKind::kOther:
        case ErrorKind::kTransient: break;
    }
    return "Error";
}

// The type is the first kind in the chain that says what went wrong; whether
// it was worth retrying says nothing of that.
bool NamesAType(ErrorKind kind) {
    return kind != ErrorKind::kOther && kind != ErrorKind::kTransient;
}

}  // namespace

ExceptionValue ExceptionFor(const Error& err) {
    ErrorKind kind = err.Kind();
    for (auto cause = err.Cause(); !NamesAType(kind) && cause; cause = cause->Cause())
        kind = cause->Kind();
    return ExceptionValue{KindTypeName(kind), err.Message()};
}

std::string NewEventId() {
    std::string id = NewUuidV4();
    std::erase(id, '-');
    return id;
}

}  // namespace tarnholt::report
