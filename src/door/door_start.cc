// The session start: the numbered tables, the labels, the line, the clock and
// status area, and the refusal of callers whose terminal is plain ASCII.
#include "door/door.h"
#include "door/drop_file.h"
#include "codec/version.h"
#include "codec/text_ops.h"

namespace zarn {
namespace {

const char kCrLf[] = "\r\n";

// The door layer's own banner for the status row, 80 characters; the labels
// go in at 66 and 74 and the game replaces the whole text early in the call.
std::string door_banner() {
  std::string s = " Zarn Krow door layer, version " ZARN_VERSION_TEXT;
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
    : platform_(platform), line_(std::make_unique<NoLine>()) {
  out_.set_line(line_.get());
  out_.set_session_check([this](int mode) { session_check(mode); });
  out_.set_after_print([this] { run_events(); });
}

void Door::fill_name_texts() {
  const std::string& name = session_.caller_name;
  texts_[kTextChatHello] = std::string(kCrLf) + "Hello " + name + ", this is the Sysop." + kCrLf;
  texts_[kTextCallerName] = name;
}

void Door::fill_tables() {
  fill_name_texts();
  texts_[kTextChatEntered] = std::string("\f") + kCrLf + kCrLf + "Sysop Chat Mode Entered...";
  texts_[kTextChatEscHint] = std::string("\xfe") + " ESC to End Chat Mode" + kCrLf;
  texts_[kTextSysopColour] = "";
  texts_[kTextCallerColour] = "";
  texts_[kTextChatEnded] = std::string(kCrLf) + kCrLf + "Sysop Chat Mode Ended." + kCrLf;
  texts_[kTextIdleWarning] = std::string(kCrLf) + kCrLf + "**** Warning - User inactivity timeout in 30 seconds.";
  texts_[kTextIdleHangUp] = std::string(kCrLf) + "**** User inactivity timeout, Hanging Up...";
  texts_[kTextError] = "ERROR: ";
  texts_[kTextStopOrPause] = std::string("\f") + "Press S to Stop or P to Pause" + kCrLf;
  texts_[kTextPauseOnly] = std::string("\f") + "Press P to Pause" + kCrLf;
  texts_[kTextPauseKey] = "P";
  texts_[kTextStopKey] = "S";
  texts_[kTextHangingUp] = " Hanging Up...";
  texts_[kTextNoCarrier] = "No Carrier, Communication Lost.";
  texts_[kTextDataFileNotFound] = std::string(kCrLf) + kCrLf + "Data file not found." + kCrLf;
  texts_[kTextReturningToBbs] = "  Returning to BBS...";
  texts_[kTextExceeded] = "Exceeded  ";
  texts_[kTextTimeLimitExceeded] = std::string(kCrLf) + kCrLf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + kCrLf +
               kCrLf;
  texts_[kTextMorePrompt] = "More Y/n? ";
  texts_[kTextYesKey] = "Y";
  texts_[kTextNoKey] = "N";
  texts_[kTextBackspaces] = std::string(12, '\b');
  texts_[kTextBanner] = door_banner();
  texts_[kTextPaused] = " Paused   ";
  texts_[kTextShellStart] = std::string(kCrLf) + "The Sysop has shelled to DOS...";
  texts_[kTextShellConsole] = std::string("Sysop DOS Shell Function:") + kCrLf + kCrLf + "Type EXIT to return to door";
  texts_[kTextShellReturn] = std::string(kCrLf) + "The Sysop has Returned from DOS, Thanks for Waiting!";
  texts_[kTextTimeWarning] = std::string(kCrLf) + "**** Warning: Less than 2 minutes remaining this call." + kCrLf;
  texts_[kText31Unused] = "";
  texts_[kTextBaud] = session_.baud_text;
  texts_[kTextPort] = session_.port_text;
  texts_[kTextGraphics] = session_.graphics_text;
  texts_[kTextTimeLeft] = session_.time_left_text;
  texts_[kTextLocalMode] = "Local Mode";
  texts_[kTextMinutes] = " min. ";

  static constexpr struct {
    DoorSetting entry;
    int value;
  } kSettings[] = {
      {kHangUpDelay, 55},     {kSetting2Unused, 15}, {kIdleLimit, 120},        {kCarrierLossDelay, 18},
      {kSetting5Unused, 72},  {kLastDoorRow, 23},    {kCarrierTestOn, 1},      {kStatusAttribute, 27},
      {kClockRunning, 1},     {kSetting10Unused, 0}, {kShellCursorRow, 5},     {kExitKeysOn, 1},
      {kTimeWarning, 120},    {kTimeKeysOn, 1},      {kShellOrChatDone, 0},    {kInChat, 0},
      {kStatusLineOn, 1},     {kBaudColumn, 42},     {kAvatarInterpret, 1},    {kReleaseTimeSlices, 1},
  };
  for (const auto& s : kSettings) table_setting(s.entry) = s.value;
}

void Door::clear_console() {
  // The console is cleared, whichever view it shows; the emulators keep
  // their state.
  for (Screen* s : {&out_.sysop_view().screen(), &out_.caller_screen().screen()}) {
    for (Cell& c : s->cells) c = Cell{' ', 7};
    s->cursor_row = 1;
    s->cursor_col = 1;
  }
}

void Door::door_start(PlainCallers plain) {
  session_.caller_name = proper_name(session_.caller_name);
  fill_tables();

  const std::string& g = session_.graphics_text;
  if (g == "0") terminal_label_ = "(ASCII)";
  else if (g == "1") terminal_label_ = " (ANSI)";
  else if (g >= std::string("2")) terminal_label_ = "  (AVT)";
  else terminal_label_.clear();
  if (!terminal_label_.empty()) write_into(texts_[kTextBanner], 66, terminal_label_);
  static const char* const kMultitasker[] = {" (DOS)", " (WIN)", "  (DV)", "(DDOS)", " (PCM)", "(OS/2)"};
  int code = detect_multitasker();
  multitasker_label_ = (code >= 1 && code <= 5) ? kMultitasker[code] : kMultitasker[0];
  write_into(texts_[kTextBanner], 74, multitasker_label_);

  clear_console();
  last_door_row_ = setting(kLastDoorRow);
  if (last_door_row_ > 24) {
    last_door_row_ = 25;
    table_setting(kStatusLineOn) = 0;
  }
  out_.init_views(last_door_row_);
  place_status();
  idle_limit_ = setting(kIdleLimit);
  session_.port_number = integer_text_value(text(kTextPort));
  session_.graphics_mode = integer_text_value(text(kTextGraphics));
  out_.set_graphics_mode(session_.graphics_mode);
  door_open_line(session_.port_number, 0, 2, 0);
  clock_.start(integer_text_value(text(kTextTimeLeft)), 18);
  session_check(1);
  sysop_poll();
  out_.door_clear_screen();

  if (session_.graphics_mode == 0 && plain == PlainCallers::kRefused) {
    out_.door_clear_screen();
    out_.door_print_line("Sorry, you need ANSI or AVATAR capabilities to run this door.");
    while (get_key().text != "\r") {
    }
    outcome_.end = CallEnd::kRefused;
    door_exit();
  }
}

void Door::door_open_line(int port, int /*method*/, int flow, int /*irq*/) {
  // Which kind of line it is (handed over or a device of our own) is the
  // opener's choice from DOOR_LINE and the port; the method and interrupt
  // requests have nothing to choose here. Local mode opens no line, whatever
  // DOOR_LINE says.
  bool local_mode = session_.drop_file_type == kDropLocal;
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
  session_.local_flag = comm_type_ == kCommNone ? 1 : 0;
  if (comm_type_ == kCommHandedOver) texts_[kTextBaud] += " (Fossil)";
  // Only an ANSI terminal answers the question: a plain one would show it,
  // and an AVATAR one is a code page 437 terminal.
  if (ask_terminal_ && comm_type_ != kCommNone && session_.graphics_mode == 1) ask_terminal();
}

int Door::door_carrier_lost() { return line_->comm_carrier_lost() ? 1 : 0; }

void Door::set_door_text(DoorText n, std::string t) { table_text(n) = std::move(t); }

void Door::set_door_setting(DoorSetting n, int v) {
  table_setting(n) = v;
  place_status();
}

void Door::place_status() {
  status_.place(last_door_row_ + 1, setting(kStatusAttribute), setting(kStatusLineOn) == 1);
}

}  // namespace zarn
