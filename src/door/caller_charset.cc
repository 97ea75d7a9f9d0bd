#include "door/caller_charset.h"

#include "door/drop_file.h"
#include "platform/lines/line_utf8.h"

namespace zarn {

LineOpener use_charset(Charset charset, SessionRecord& record, LineOpener opener) {
  if (charset == Charset::kCp437) return opener;
  record.caller_name = name_to_cp437(record.caller_name);
  record.bbs_name = name_to_cp437(record.bbs_name);
  // The same reading of the graphics text as the door's start makes.
  if (integer_text_value(record.graphics_text) >= 2) return opener;
  return charset_line_opener(std::move(opener), charset);
}

}  // namespace zarn
