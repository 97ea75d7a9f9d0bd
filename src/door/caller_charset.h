#pragma once
// The caller's character set applied to one call, before the door starts.
#include "codec/charset.h"
#include "door/session_record.h"
#include "platform/lines/line.h"

namespace zarn {

/// Readies the call for the caller's set and returns the opener to use. In
/// UTF-8 the names read from the drop file become code page 437 (the player
/// file and the screen keep code page 437), and the line goes through a
/// Utf8Line, except for AVATAR callers: an AVATAR terminal is a code page 437
/// terminal, and its commands carry raw bytes that must not be translated.
LineOpener use_charset(Charset charset, SessionRecord& record, LineOpener opener);

}  // namespace zarn
