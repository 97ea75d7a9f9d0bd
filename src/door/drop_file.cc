#include "door/drop_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "codec/text_ops.h"
#include "platform/files/file_exists.h"
#include "platform/files/file_io.h"

namespace zarn {
namespace {

// PCBOARD writes one fixed record instead of lines.
constexpr size_t kPcboardRecordSize = 127;

// A drop file is a few hundred bytes; anything near this bound is no drop
// file, and reading it whole would cost its size in memory and in the log.
constexpr size_t kDropFileLimit = 1024 * 1024;

// Lines each line-oriented format reads, indexed by DropFileType; 0 where the
// format is not line-oriented.
constexpr size_t kLineCount[] = {0, 12, 20, 9, 29, 11, 32, 0, 1, 11};

bool is_blank(char c) { return c == ' '; }

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

std::string last_char(std::string_view line) { return line.empty() ? std::string() : std::string(1, line.back()); }

// The texts a drop file gives for a yes/no field.
std::string one_if(bool yes) { return yes ? "1" : ""; }

// Lines end at CR LF, LF or CR; a final line without a line end still counts.
// Stops after `wanted` lines, so a huge file costs no more than its head.
std::vector<std::string_view> split_lines(std::string_view bytes, size_t wanted) {
  std::vector<std::string_view> lines;
  size_t i = 0;
  while (lines.size() < wanted && i < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      lines.push_back(bytes.substr(i));
      break;
    }
    lines.push_back(bytes.substr(i, end - i));
    i = end + 1;
    if (bytes[end] == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
  }
  return lines;
}

// The leading number of a drop-file line; a value too large for a double
// reads as the largest one of its sign, so that it rounds to the int limit.
double leading_number(std::string_view text) {
  NumberRead read = read_number(text);
  if (!read.overflow) return read.value;
  double huge = std::numeric_limits<double>::max();
  return read.value < 0 ? -huge : huge;
}

// Rounds to a whole number, halves to even, held within the int range.
int round_half_even(double x) {
  if (x >= 2147483647.5) return INT_MAX;
  if (x <= -2147483648.5) return INT_MIN;
  double floor = std::floor(x);
  double rest = x - floor;
  double r = floor;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(floor, 2.0) != 0.0)) r = floor + 1.0;
  return static_cast<int>(r);
}

std::string callinf_baud_text(std::string_view line) {
  int code = round_half_even(leading_number(line));
  switch (code) {
    case 1:
      return "300 Baud";
    case 2:
      return "1200 Baud";
    case 3:
      return "9600 Baud";
    case 4:
      return "2400 Baud";
    default:
      return std::to_string(code);
  }
}

std::string chain_minutes_text(std::string_view seconds_line) {
  int minutes = round_half_even(leading_number(seconds_line)) / 60;
  std::string text = std::to_string(minutes);
  return minutes >= 0 ? " " + text : text;
}

using Lines = std::vector<std::string_view>;

// A drop-file line the door reads as a number: blanks, a sign, then a digit
// (or a point and a digit), or "&H" and a hex digit.
bool holds_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  auto digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  auto hex = [&](size_t at) { return at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])); };
  if (i + 1 < text.size() && text[i] == '&' && (text[i + 1] == 'H' || text[i + 1] == 'h')) return hex(i + 2);
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return digit(i);
}

// A text from the file as standard error may show it: printable ASCII as it
// stands, every other byte as \xNN, and a long text cut short.
std::string shown_text(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string out;
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (text.size() > kShown) out += "...";
  return out;
}

// The lines of each format that the door reads as numbers (1-based).
std::vector<size_t> number_lines(int type) {
  switch (type) {
    case kDropDorinfo:
      return {12};
    case kDropDoorSys:
      return {4, 19};
    case kDropInfoBbs:
      return {3, 7};
    case kDropCallinf:
      return {2, 5};
    case kDropSfDat:
      return {6, 7};
    case kDropChainTxt:
      return {14, 16, 21};
    case kDropDoor32:
      return {1, 2, 9, 10, 11};
    default:
      return {};
  }
}

// The line of each format that holds the caller's name (the first name for
// DORINFO, whose last name follows it); 0 where the format has none.
size_t name_line(int type) {
  switch (type) {
    case kDropDorinfo:
      return 7;
    case kDropDoorSys:
      return 10;
    case kDropInfoBbs:
      return 1;
    case kDropCallinf:
      return 1;
    case kDropSfDat:
      return 2;
    case kDropChainTxt:
      return 3;
    case kDropDoor32:
      return 6;
    default:
      return 0;
  }
}

bool all_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Each parser gets exactly the lines its format reads; line n is lines[n - 1].
void parse_dorinfo(const Lines& l, SessionRecord& r) {
  r.bbs_name = l[0];
  r.port_text = last_char(l[3]);
  r.baud_text = l[4];
  r.caller_name = std::string(l[6]) + " " + std::string(l[7]);
  r.graphics_text = l[9];
  r.time_left_text = l[11];
}

void parse_door_sys(const Lines& l, SessionRecord& r) {
  r.port_text = l[0].size() >= 4 ? std::string(1, l[0][3]) : std::string();
  r.baud_text = std::string(l[1]) + " BAUD";
  r.caller_name = l[9];
  r.time_left_text = l[18];
  r.graphics_text = one_if(l[19] == "GR" || l[19] == "RIP");
  r.node_text = l[3];
}

void parse_info_bbs(const Lines& l, SessionRecord& r) {
  r.caller_name = l[0];
  r.baud_text = l[1];
  r.port_text = l[2];
  if (l[4] == "TRUE") r.port_text = "0";
  r.time_left_text = l[6];
  r.graphics_text = one_if(l[7] == "TRUE");
}

void parse_callinf(const Lines& l, SessionRecord& r) {
  r.caller_name = l[0];
  r.baud_text = callinf_baud_text(l[1]);
  r.time_left_text = l[4];
  r.graphics_text = one_if(l[5] != "MONO");
  r.port_text = last_char(l[28]);
  if (l[27] == "LOCAL") r.port_text = "0";
}

void parse_sf_dat(const Lines& l, SessionRecord& r) {
  r.caller_name = l[1];
  r.baud_text = std::string(l[4]) + " Baud";
  r.port_text = l[5];
  r.time_left_text = l[6];
  r.graphics_text = one_if(l[9] == "TRUE");
}

void parse_chain_txt(const Lines& l, SessionRecord& r) {
  r.caller_name = l[2];
  r.graphics_text = l[13];
  r.time_left_text = chain_minutes_text(l[15]);
  r.baud_text = l[19];
  r.port_text = l[20];
}

void parse_dobbs_bat(const Lines& l, SessionRecord& r) {
  std::vector<std::string> parts = split_text(l[0], 3, ' ');
  r.baud_text = parts.size() >= 2 ? parts[1] : std::string();
  r.port_text = parts.size() >= 3 ? parts[2] : std::string();
  r.caller_name = "Unknown";
  r.graphics_text = "1";
  r.time_left_text = "180";
}

// DOOR32.SYS names the connection by comm type and handle. A serial or telnet
// type with a handle of 0 or less is the caller handed over on standard input
// and output (BBS packages that run their doors on a terminal write -1): the
// line opener takes it so, unless DOOR_LINE names the line.
void parse_door32(const Lines& l, SessionRecord& r) {
  int comm_type = integer_text_value(l[0]);
  int handle = integer_text_value(l[1]);
  r.baud_text = std::string(l[2]) + " BAUD";
  r.caller_name = l[5];
  r.time_left_text = l[8];
  int emulation = integer_text_value(l[9]);
  r.graphics_text = emulation == 0 ? "0" : (emulation == 2 ? "2" : "1");
  r.node_text = l[10];
  if (comm_type == 1 || comm_type == 2) {
    r.port_text = "1";
    r.door32_handle = handle > 0 ? handle : -1;
    r.door32_comm_type = comm_type;
  } else {
    r.port_text = "0";
    r.door32_handle = -1;
    r.door32_comm_type = 0;
  }
}

void parse_pcboard(std::string_view rec, SessionRecord& r) {
  auto field = [&](size_t first, size_t count) {
    std::string_view f = rec.substr(first - 1, count);
    while (!f.empty() && is_blank(f.back())) f.remove_suffix(1);
    return std::string(f);
  };
  r.graphics_text = one_if(rec[11] == 'Y');
  r.baud_text = field(19, 5);
  r.caller_name = field(85, 25);
  unsigned minutes = static_cast<uint8_t>(rec[109]) + 256u * static_cast<uint8_t>(rec[110]);
  r.time_left_text = std::to_string(minutes);
  r.port_text = std::string(1, rec[125]);
}

bool is_local_request(std::string_view tail) {
  // "/LOCAL" anywhere as written, or as a word of its own in any case. A
  // substring test on the upper-cased tail would take every drop file under
  // /usr/local for a local call.
  if (contains(tail, "/LOCAL")) return true;
  for (const std::string& word : split_text(tail, INT_MAX, ' ')) {
    if (upper_ascii(word) == "/LOCAL") return true;
  }
  return false;
}

std::string not_found_line(const std::string& path) { return "ERROR: " + path + " not found."; }

constexpr char kKnownNames[] =
    "the file's name tells its type: DOOR32.SYS, DOOR.SYS, DORINFO*.DEF,"
    " *INFO.BBS, CALLINFO.BBS, SF*.DAT, CHAIN.TXT, PCBOARD.SYS or DOBBS.BAT";

// The sysop who named the file wrongly learns the names the door reads.
std::string unknown_type_line(const std::string& path) {
  return "ERROR: " + path + ": BBS type not recognized; " + kKnownNames + ".";
}
std::string unknown_type_log(const std::string& path) { return path + ": BBS type not recognized; " + kKnownNames; }

}  // namespace

int integer_text_value(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  text.remove_prefix(i);
  if (!text.empty() && text[0] == '&') {
    // "&H" and hex digits: the 32-bit pattern, as the door reads hex (more
    // than eight digits hold at all bits set).
    text.remove_prefix(std::min<size_t>(2, text.size()));
    return static_cast<int32_t>(read_integer<uint32_t>(text, {.prefix = true, .base = 16}).value);
  }
  // Held at the int limits.
  return read_integer<int>(text, {.minus = true, .prefix = true}).value;
}

int detect_drop_file_type(std::string_view upper_tail) {
  const std::string_view t = upper_tail;
  int type = kDropNone;
  if (contains(t, "DORINFO")) type = kDropDorinfo;
  if (contains(t, "DOOR.SYS")) type = kDropDoorSys;
  if (t.ends_with("INFO.BBS")) type = kDropInfoBbs;
  if (contains(t, "CALLINF")) type = kDropCallinf;
  if (contains(t, "SF") && contains(t, ".DAT")) type = kDropSfDat;
  if (contains(t, "CHAIN.TXT")) type = kDropChainTxt;
  if (contains(t, "PCBOARD")) type = kDropPcboard;
  if (contains(t, "DOBBS.BAT")) type = kDropDobbsBat;
  if (t.ends_with("DOOR32.SYS")) type = kDropDoor32;
  return type;
}

// A caller's name goes into the player file's lines and, through the score
// list and the bulletins, onto other callers' screens: a control byte in it
// (a PCBOARD record or a DOOR32.SYS line can carry any) becomes "?". The map
// is fixed, so the same name gives the same text, and the same row, on every
// call.
//
// A caller with no name would never find his own row of the player file (a
// new empty row every call, no money carried over): such a file is refused.
std::optional<DropFileError> parse_drop_file(std::string_view bytes, int type, const std::string& path,
                                             SessionRecord& record, std::vector<std::string>* warnings) {
  if (type == kDropPcboard) {
    if (bytes.size() < kPcboardRecordSize) {
      std::string missing =
          "byte " + std::to_string(bytes.size() + 1) + " of " + std::to_string(kPcboardRecordSize) + " is missing";
      return DropFileError{"ERROR: " + path + " is too short: " + missing + ".", path + ": too short: " + missing};
    }
    parse_pcboard(bytes.substr(0, kPcboardRecordSize), record);
    mask_control_bytes(record.caller_name);
    if (all_blank(record.caller_name)) {
      return DropFileError{"ERROR: " + path + ": bytes 85 to 109 name no caller.",
                           path + ": bytes 85 to 109: no caller name"};
    }
    return std::nullopt;
  }
  if (type < kDropDorinfo || type > kDropDoor32) return DropFileError{unknown_type_line(path), unknown_type_log(path)};

  const size_t wanted = kLineCount[type];
  Lines lines = split_lines(bytes, wanted);
  if (lines.size() < wanted) {
    std::string missing = "line " + std::to_string(lines.size() + 1) + " of " + std::to_string(wanted) + " is missing";
    return DropFileError{"ERROR: " + path + " is too short: " + missing + ".", path + ": too short: " + missing};
  }
  if (size_t n = name_line(type); n > 0 && all_blank(lines[n - 1]) && (type != kDropDorinfo || all_blank(lines[n]))) {
    std::string line = "line " + std::to_string(n);
    return DropFileError{"ERROR: " + path + ": " + line + " names no caller.", path + ": " + line + ": no caller name"};
  }
  if (warnings) {
    for (size_t n : number_lines(type)) {
      if (holds_number(lines[n - 1])) continue;
      warnings->push_back(path + ": line " + std::to_string(n) + ": \"" + shown_text(lines[n - 1]) +
                          "\" is not a number; read as 0");
    }
  }
  switch (type) {
    case kDropDorinfo:
      parse_dorinfo(lines, record);
      break;
    case kDropDoorSys:
      parse_door_sys(lines, record);
      break;
    case kDropInfoBbs:
      parse_info_bbs(lines, record);
      break;
    case kDropCallinf:
      parse_callinf(lines, record);
      break;
    case kDropSfDat:
      parse_sf_dat(lines, record);
      break;
    case kDropChainTxt:
      parse_chain_txt(lines, record);
      break;
    case kDropDobbsBat:
      parse_dobbs_bat(lines, record);
      break;
    case kDropDoor32:
      parse_door32(lines, record);
      break;
    default:
      break;
  }
  mask_control_bytes(record.caller_name);
  return std::nullopt;
}

DropFileResult read_drop_file(const std::string& command_tail) {
  DropFileResult result;
  SessionRecord& r = result.record;
  size_t first = command_tail.find_first_not_of(' ');
  const std::string path = first == std::string::npos ? std::string() : command_tail.substr(first);

  if (path.empty() || is_local_request(path)) {
    r.drop_file_path = "No file Name";
    r.caller_name = "Unknown";
    r.baud_text = "0 BAUD,N,8,1";
    r.port_text = "0";
    r.graphics_text = "1";
    r.time_left_text = "30";
    r.drop_file_type = kDropLocal;
    return result;
  }

  r.drop_file_path = path;
  r.drop_file_type = kDropNone;
  // Only the format test reads the upper-cased tail: Linux names are
  // case-sensitive, so the file is looked up and opened as given.
  if (FEXIST(path) == 0) {
    if (is_directory(path)) {
      result.error = "ERROR: " + path + " is a directory.";
      result.log = path + ": is a directory";
    } else if (std::optional<std::string> kind = special_file_kind(path)) {
      // A FIFO or a device is there, but no file to read: it is never opened.
      result.error = "ERROR: " + path + " is not a regular file.";
      result.log = path + ": not a regular file (" + *kind + ")";
    } else {
      result.error = not_found_line(path);
      result.log = path + ": not found";
    }
    return result;
  }
  r.drop_file_type = detect_drop_file_type(upper_ascii(path));
  if (r.drop_file_type == kDropNone) {
    result.error = unknown_type_line(path);
    result.log = unknown_type_log(path);
    return result;
  }

  FileFailure why;
  std::optional<std::string> bytes = read_whole_file(path, &why, kDropFileLimit);
  if (!bytes && why.os_errno == EFBIG) {
    result.error = "ERROR: " + path + " is larger than 1 MiB, too large for a drop file.";
    result.log = path + ": larger than 1 MiB, too large for a drop file";
    return result;
  }
  if (!bytes) {
    result.error = "ERROR: " + path + " could not be read.";
    result.log = path + ": could not be read: " + (why.os_errno != 0 ? os_reason(why.os_errno) : why.detail);
    return result;
  }
  if (std::optional<DropFileError> e = parse_drop_file(*bytes, r.drop_file_type, path, r, &result.warnings)) {
    result.error = e->message;
    result.log = e->log;
    return result;
  }
  r.loaded_flag = 1;
  return result;
}

std::string command_tail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace zarn
