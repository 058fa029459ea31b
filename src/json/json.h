// tarnholt::json writes exactly what Go's encoding/json writes (Marshal, and
// MarshalIndent with a tab indent: member order, HTML-safe string escaping,
// float format, null for nil) and reads as leniently as Go's Unmarshal
// (case-insensitive member names, unknown members ignored, a value of the
// wrong type skipped and reported after the rest is decoded), so that files
// stay byte-compatible with the Go tools that read and write them.
//
// Records declare their members once (fields.h); value types plug in through
// Codec<T> (codec.h). Reading checks the syntax first, as Go does (so invalid
// text leaves the target untouched), then decodes straight from the text
// (value.h); no document model is built.
// Known differences from Go: std::vector<T> is never null (use List<T>) and
// is a list even of bytes (Go writes []byte as base64).
#pragma once

#include "json/clean.h"     // IWYU pragma: export
#include "json/codec.h"     // IWYU pragma: export
#include "json/document.h"  // IWYU pragma: export
#include "json/fields.h"    // IWYU pragma: export
#include "json/list.h"      // IWYU pragma: export
#include "json/marshal.h"   // IWYU pragma: export
#include "json/raw.h"       // IWYU pragma: export
#include "json/syntax.h"    // IWYU pragma: export
