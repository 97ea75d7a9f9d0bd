// The session start: the numbered tables, the labels, the line, the clock and
// status area, and the refusal of callers whose terminal is plain ASCII.
#include "door/door.h"
#include "door/drop_file.h"
#include "term/text_ops.h"

namespace zarn {
namespace {

const char kCrLf[] = "\r\n";

// The door layer's own banner for the status row, 80 characters; the labels
// go in at 66 and 74 and the game replaces the whole text early in the call.
std::string door_banner() {
  std::string s = " Zarn Krow door layer, version 1.4";
  s.resize(80, ' ');
  return s;
}

void write_into(std::string& target, size_t pos_1based, const std::string& label) {
  size_t pos = pos_1based - 1;
  if (target.size() < pos + label.size()) target.resize(pos + label.size(), ' ');
  target.replace(pos, label.size(), label);
}

}  // namespace

Door::Door(Platform& platform)
    : platform_(platform), out_(term_), line_(std::make_unique<NoLine>()) {
  out_.set_line(line_.get());
  out_.set_session_check([this](int mode) { session_check(mode); });
  out_.set_after_print([this] { run_events(); });
}

void Door::fill_tables() {
  const std::string& name = session.caller_name;
  texts_[1] = std::string("\f") + kCrLf + kCrLf + "Sysop Chat Mode Entered...";
  texts_[2] = std::string("\xfe") + " ESC to End Chat Mode" + kCrLf;
  texts_[3] = std::string(kCrLf) + "Hello " + name + ", this is the Sysop." + kCrLf;
  texts_[4] = "";
  texts_[5] = "";
  texts_[6] = std::string(kCrLf) + kCrLf + "Sysop Chat Mode Ended." + kCrLf;
  texts_[7] = std::string(kCrLf) + kCrLf + "**** Warning - User inactivity timeout in 30 seconds.";
  texts_[8] = std::string(kCrLf) + "**** User inactivity timeout, Hanging Up...";
  texts_[9] = "ERROR: ";
  texts_[10] = std::string("\f") + "Press S to Stop or P to Pause" + kCrLf;
  texts_[11] = std::string("\f") + "Press P to Pause" + kCrLf;
  texts_[12] = "P";
  texts_[13] = "S";
  texts_[14] = " Hanging Up...";
  texts_[15] = "No Carrier, Communication Lost.";
  texts_[16] = std::string(kCrLf) + kCrLf + "Data file not found." + kCrLf;
  texts_[17] = "  Returning to BBS...";
  texts_[18] = "Exceeded  ";
  texts_[19] = std::string(kCrLf) + kCrLf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + kCrLf +
               kCrLf;
  texts_[20] = "More Y/n? ";
  texts_[21] = "Y";
  texts_[22] = "N";
  texts_[23] = std::string(12, '\b');
  texts_[24] = door_banner();
  texts_[25] = " Paused   ";
  texts_[26] = std::string(kCrLf) + "The Sysop has shelled to DOS...";
  texts_[27] = std::string("Sysop DOS Shell Function:") + kCrLf + kCrLf + "Type EXIT to return to door";
  texts_[28] = std::string(kCrLf) + "The Sysop has Returned from DOS, Thanks for Waiting!";
  texts_[29] = std::string(kCrLf) + "**** Warning: Less than 2 minutes remaining this call." + kCrLf;
  texts_[30] = name;
  texts_[31] = "";
  texts_[32] = session.baud_text;
  texts_[33] = session.port_text;
  texts_[34] = session.graphics_text;
  texts_[35] = session.time_left_text;
  texts_[36] = "Local Mode";
  texts_[37] = " min. ";

  static constexpr int kSettings[21] = {0,  55, 15, 120, 18, 72, 23, 1, 27, 1, 0,
                                        5,  1,  120, 1, 0,  0,  1, 42, 1, 1};
  for (int i = 1; i <= 20; ++i) settings_[static_cast<size_t>(i)] = kSettings[i];
}

void Door::clear_console() {
  for (Cell& c : screen().cells) c = Cell{' ', 7};
  screen().cursor_row = 1;
  screen().cursor_col = 1;
}

void Door::door_start() {
  session.caller_name = proper_name(session.caller_name);
  fill_tables();

  const std::string& g = session.graphics_text;
  if (g == "0") terminal_label_ = "(ASCII)";
  else if (g == "1") terminal_label_ = " (ANSI)";
  else if (g >= std::string("2")) terminal_label_ = "  (AVT)";
  else terminal_label_.clear();
  if (!terminal_label_.empty()) write_into(texts_[24], 66, terminal_label_);
  static const char* const kMultitasker[] = {" (DOS)", " (WIN)", "  (DV)", "(DDOS)", " (PCM)", "(OS/2)"};
  int code = detect_multitasker();
  multitasker_label_ = (code >= 1 && code <= 5) ? kMultitasker[code] : kMultitasker[0];
  write_into(texts_[24], 74, multitasker_label_);

  clear_console();
  last_door_row_ = setting(6);
  if (last_door_row_ > 24) {
    last_door_row_ = 25;
    setting(17) = 0;
  }
  term_.local_terminal_init(last_door_row_);
  idle_limit_ = setting(3);
  session.port_number = integer_text_value(text(33));
  session.graphics_mode = integer_text_value(text(34));
  out_.set_graphics_mode(session.graphics_mode);
  door_open_line(session.port_number, 0, 2, 0);
  start_clock();
  session_check(1);
  sysop_poll();
  out_.door_clear_screen();

  if (session.graphics_mode == 0) {
    out_.door_clear_screen();
    out_.door_print_line("Sorry, you need ANSI or AVATAR capabilities to run this door.");
    while (get_key() != "\r") {
    }
    door_exit();
  }
}

void Door::door_open_line(int port, int /*method*/, int flow, int /*irq*/) {
  // Which kind of line it is (handed over or a device of our own) is the
  // opener's choice from DOOR_LINE and the port; the method and interrupt
  // requests have nothing to choose here. Local mode opens no line, whatever
  // DOOR_LINE says.
  bool local_mode = session.drop_file_type == kDropLocal;
  std::unique_ptr<Line> line;
  if (!local_mode && platform_.open_line) line = platform_.open_line(port, flow);
  if (!line) line = std::make_unique<NoLine>();
  if (line->comm_type() != kCommNone) {
    // Opening a line clears the local screen; the emulator keeps its state.
    clear_console();
  }
  line_ = std::move(line);
  out_.set_line(line_.get());
  comm_type_ = line_->comm_type();
  session.local_flag = comm_type_ == kCommNone ? 1 : 0;
  if (comm_type_ == kCommHandedOver) texts_[32] += " (Fossil)";
}

int Door::door_carrier_lost() { return line_->comm_carrier_lost() ? 1 : 0; }

}  // namespace zarn
