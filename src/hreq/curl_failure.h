// Turning a failed curl transfer into the text Go's net/http would give for
// the same failure. Only for the curl transport (*_posix.cpp).
#pragma once

#include <curl/curl.h>

#include "base/error.h"

namespace tarnholt::hreq {

// `error_text` is the transfer's CURLOPT_ERRORBUFFER.
Error DescribeCurlFailure(CURL* easy, CURLcode result, const char* error_text);

}  // namespace tarnholt::hreq
