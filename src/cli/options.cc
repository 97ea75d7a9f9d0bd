/*
 * Folds the command line and three environment variables into one Options value, or into a kBad
 * result that holds just the error text. The environment is read first and the options after it,
 * so an option overwrites what its variable set. Both routes use the same checks for character
 * sets and line names, which keeps them equally strict. What getopt leaves over becomes the
 * command tail. The usage and version texts at the end are plain strings for the caller to print.
 */
#include "cli/options.h"

#include <cctype>

#include <getopt.h>

#include <optional>
#include <string_view>

#include "codec/version.h"
#include "monitor/node_name.h"
#include "platform/lines/line_open.h"

namespace zarn {
namespace {

// These start above the range of a char so that they cannot collide with a short option's letter.
// option_name depends on this: it takes values below 256 for letters.
constexpr int kNoConsole = 256;  // long options without a short form
constexpr int kMonitor = 257;
constexpr int kLeague = 258;

// With a null flag pointer getopt_long returns the last field, so giving a long option its short
// twin's letter lets one case of the switch serve both. The entry of nulls ends the table, and new
// options go before it.
const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"line", required_argument, nullptr, 'l'},
    {"charset", required_argument, nullptr, 'c'},
    {"node", required_argument, nullptr, 'n'},
    {"no-console", no_argument, nullptr, kNoConsole},
    {"monitor", optional_argument, nullptr, kMonitor},
    {"league", no_argument, nullptr, kLeague},
    {nullptr, 0, nullptr, 0},
};

// "+": options stop at the first drop-file argument, as the door entry
// writes them; ":": getopt reports a missing value instead of printing.
constexpr char kShortOptions[] = "+:hVl:c:n:";

/// A set's name, or "auto" (any case): the terminal is asked.
bool charset_value(std::string_view text, Options& out) {
  if (text.empty()) return false;  // an option with no value names no set
  // The lowered copy is compared with "auto" only; parse_charset gets the text as it was written.
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "auto") {
    // Set even though it is the default, because DOOR_CHARSET may already have chosen another set:
    // utf8 there and "-c AUTO" on the command line give cp437 with the question asked.
    out.charset = Charset::kCp437;
    out.ask_charset = true;
    return true;
  }
  std::optional<Charset> set = parse_charset(text);
  // Refused text leaves out untouched.
  if (!set) return false;
  out.charset = *set;
  // Takes back an earlier "auto": with DOOR_CHARSET=auto, "-c utf8" settles the set and the
  // terminal is not asked.
  out.ask_charset = false;
  return true;
}

/// The end of the error line for a node option that is not a node number.
std::string node_range(std::string_view given) {
  return "from 1 to " + std::to_string(kMaxNode) + ", not \"" + std::string(given) + "\"";
}

// A line's name that names a line; the rest is a bad command line.
bool line_value(std::string_view text) { return line_named(text).has_value(); }

// Starts with the verb, so the caller puts the name of the option or variable in front.
std::string line_kinds(std::string_view given) {
  return "must be stdio, fd:N, tcp:HOST:PORT or a device's absolute path, not \"" + std::string(given) + "\"";
}

std::string monitor_value_error(std::string_view given) {
  return "--monitor takes a node number (1 to " + std::to_string(kMaxNode) +
         ") or a call's name from the listing, not \"" + std::string(given) + "\"";
}

// Starts from a fresh Options, so whatever was parsed before the error is dropped and the other
// fields hold their defaults.
Options bad(std::string error) {
  Options o;
  o.mode = RunMode::kBad;
  o.error = std::move(error);
  return o;
}

// The option as the sysop wrote it, for the error line.
std::string option_name(int opt, char** argv, int index) {
  // Callers pass optind, and the word before it is the one getopt has just finished with.
  std::string_view written = index > 0 && argv[index - 1] ? argv[index - 1] : "";
  // Looked at before the letter, because for a long option with a short twin getopt reports the
  // twin's letter: "--line" without a value comes back as 'l' and would otherwise be named -l.
  // Cutting at '=' turns "--bogus=1" into "--bogus".
  if (written.starts_with("--")) return std::string(written.substr(0, written.find('=')));
  if (opt > 0 && opt < 256) return std::string("-") + static_cast<char>(opt);
  return std::string(written);
}

}  // namespace

// Precedence comes from order alone: defaults, then environment, then options from left to right,
// the later one winning. A bad variable is refused before argv is looked at, so it ends the parse
// even when an option would have replaced its value or --help was asked for.
Options parse_options(int argc, char** argv, const OptionEnvironment& env) {
  Options o;
  // A string_view must not be built from a null pointer, so an unset variable is read as an empty
  // one.
  std::string_view env_charset = env.door_charset ? env.door_charset : "";
  if (!env_charset.empty() && !charset_value(env_charset, o))
    return bad("DOOR_CHARSET must be cp437, utf8 or auto, not \"" + std::string(env_charset) + "\"");
  // An empty DOOR_LINE is an unset one.
  if (env.door_line && *env.door_line != '\0') {
    if (!line_value(env.door_line)) return bad("DOOR_LINE " + line_kinds(env.door_line));
    o.line = env.door_line;
  }
  // DOOR_CONSOLE has one value; an empty one is an unset one.
  std::string_view env_console = env.door_console ? env.door_console : "";
  // The match is exact, so "NONE" is refused. No option sets console back to true, so "none" here
  // holds for the whole parse.
  if (env_console == "none") {
    o.console = false;
  } else if (!env_console.empty()) {
    return bad("DOOR_CONSOLE must be none, not \"" + std::string(env_console) + "\"");
  }

  // Keeps getopt from printing messages of its own; the error text is put together here instead.
  opterr = 0;
  optind = 0;  // 0 makes glibc start afresh, so tests may parse again
  for (;;) {
    int opt = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    // Reached at the first argument that is no option, after "--", or at the end of argv; optind
    // then points at the first word of the tail.
    if (opt == -1) break;
    switch (opt) {
      case 'h':
        // Returns at once, so the words after it are not checked: "-h --bogus" still gives help,
        // while a bad option before it has already ended the parse.
        o.mode = RunMode::kHelp;
        return o;
      case 'V':
        o.mode = RunMode::kVersion;
        return o;
      case 'l':
        // "--line=" arrives as an empty value rather than a missing one, so getopt does not report
        // it.
        if (*optarg == '\0') return bad("--line needs a line, such as stdio");
        if (!line_value(optarg)) return bad("--line " + line_kinds(optarg));
        o.line = optarg;
        break;
      case 'c':
        if (!charset_value(optarg, o))
          return bad("--charset must be cp437, utf8 or auto, not \"" + std::string(optarg) + "\"");
        break;
      case 'n':
        // The optional is stored directly; text that is no node number leaves it empty, and that
        // is the test for the error.
        o.node = parse_node_number(optarg);
        if (!o.node) return bad("--node must be a number " + node_range(optarg));
        break;
      case kNoConsole:
        o.console = false;
        break;
      case kLeague:
        // The conflict is checked here and under --monitor because either may come first.
        // Repeating the same option is accepted.
        if (o.mode == RunMode::kMonitor) return bad("--league and --monitor go apart");
        o.mode = RunMode::kLeague;
        break;
      case kMonitor: {
        if (o.mode == RunMode::kLeague) return bad("--league and --monitor go apart");
        o.mode = RunMode::kMonitor;
        // "--monitor 3" as well as "--monitor=3": getopt only gives the
        // attached form of an optional value.
        const char* node = optarg;
        // The next word is taken only if node_name accepts it; otherwise it stays in place for
        // getopt. Stepping optind past it matters: in "--monitor 7 -n 2" getopt would otherwise
        // stop at the 7 and leave -n unread.
        if (!node && optind < argc && node_name(argv[optind])) node = argv[optind++];
        if (node) {
          // The socket is named by the number as it is written out ("7" for
          // "007"); a call without a node number is named by its process id.
          std::optional<std::string> name = node_name(node);
          // Only an attached value such as "--monitor=0" can fail here, since a separate word has
          // already passed the same check.
          if (!name) return bad(monitor_value_error(node));
          o.monitor = *name;
        }
        break;
      }
      case ':':
        return bad("option " + option_name(optopt, argv, optind) + " needs a value");
      // optopt tells the cases apart. It is 0 for an unknown long option, so "--bogus=1" is
      // unknown. For "--help=now" it is 'h' and the word starts with "--", so the value is at
      // fault. For "-x" it is 'x', but the word has a single dash, so the option is unknown.
      default:
        // A long option known to getopt but given a value it does not take.
        if (optopt != 0 && std::string_view(argv[optind - 1]).starts_with("--"))
          return bad("option " + option_name(optopt, argv, optind) + " takes no value");
        return bad("unknown option " + option_name(optopt, argv, optind));
    }
  }
  // One blank goes between words and none at the ends: "/bbs/DOOR.SYS" and "extra" become
  // "/bbs/DOOR.SYS extra". Blanks inside an argument stay as they are.
  for (int i = optind; i < argc; ++i) {
    if (i > optind) o.command_tail += ' ';
    o.command_tail += argv[i];
  }
  if (o.mode == RunMode::kMonitor && !o.command_tail.empty()) {
    // "--monitor ../x": a value meant for --monitor that is no call's name.
    if (!o.monitor) return bad(monitor_value_error(argv[optind]));
    return bad("--monitor takes no drop file");
  }
  return o;
}

// This line and the version line bring their own line break; the error text in Options has none.
std::string usage_line() { return "Usage: zarnkrow [OPTION]... [DROPFILE]   (zarnkrow --help lists the options)\n"; }

std::string version_line() { return std::string("zarnkrow ") + kZarnVersion + "\n"; }

// The tests hold each line to 79 characters and look for the options and variables by their exact
// spelling here. The node limit is written out as 65535, while the error lines take it from
// kMaxNode, so the two have to change together.
std::string usage_text() {
  return "Usage: zarnkrow [OPTION]... [DROPFILE]\n"
         "  or:  zarnkrow [--league-config=PATH] league keygen|send [--again]|toss|status\n"
         "  or:  zarnkrow [--league-config=PATH] league rekey\n"
         "  or:  zarnkrow [--league-config=PATH] league trust ADDRESS\n"
         "  or:  zarnkrow reset-scores [DIR]\n"
         "A solitaire card game door for bulletin boards. The BBS starts it in its\n"
         "working directory with the path of the caller's drop file; with no drop\n"
         "file the game is played locally at the console, and a command line holding\n"
         "/LOCAL runs the door without a line.\n"
         "\n"
         "  -l, --line=LINE      the line to the caller: stdio, fd:N, tcp:HOST:PORT or a\n"
         "                       serial device such as /dev/ttyS0 (wins over DOOR_LINE)\n"
         "  -c, --charset=SET    the caller's character set: cp437 (the default), utf8,\n"
         "                       or auto to ask the caller's terminal (wins over\n"
         "                       DOOR_CHARSET)\n"
         "  -n, --node=N         the node number (1 to 65535) the sysop monitor shows\n"
         "      --no-console     run without a console, as DOOR_CONSOLE=none\n"
         "      --monitor [NODE] the sysop monitor: list the running nodes, or attach\n"
         "                       to NODE\n"
         "      --league         show the caller the league's standings (ZARNLEAG.ANS or\n"
         "                       ZARNLEAG.ASC in the working directory) instead of the\n"
         "                       game; the player file is left alone\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n"
         "\n"
         "Environment:\n"
         "  DOOR_LINE     the line to the caller, as --line; when unset, the drop file\n"
         "                decides: port 0 no line, port N /dev/ttyS<N-1>, a DOOR32.SYS\n"
         "                handle the descriptor of that number\n"
         "  DOOR_CONSOLE  none: run without a console\n"
         "  DOOR_CHARSET  the caller's character set, as --charset\n"
         "  ZARN_RUN_DIR  where the sysop monitor's sockets are (default: run/ in the\n"
         "                working directory)\n"
         "\n"
         "League commands (league.cfg in the working directory, or PATH; they work in\n"
         "the directory that holds it):\n"
         "  league keygen        make the key file named by `key` (never over one) and\n"
         "                       print its public key\n"
         "  league send          sign this month's scores and queue them for the hub\n"
         "                       (on the hub: for every other member) when they changed\n"
         "                       or were last sent before today; --again: now\n"
         "  league toss          check the league packets of the inbound, keep the newest\n"
         "                       of each member, forward them on the hub, rewrite\n"
         "                       league.dat, ZARNLEAG.ANS and ZARNLEAG.ASC\n"
         "  league status        the members, the newest packet of each, what is queued,\n"
         "                       every key's fingerprint\n"
         "  league rekey         a new key (the old one kept as KEY.old until the change\n"
         "                       is sent) and a key change signed by the old key\n"
         "  league trust ADDRESS take the next key offered for ADDRESS in place of the\n"
         "                       key pinned in league.pins (a member that lost its key)\n"
         "  League exit status: 0 done, 1 a missing or bad league.cfg or key, 2 a bad\n"
         "  command line, 3 a run-time error.\n"
         "\n"
         "reset-scores [DIR]     start the scores of DIR (default: the working directory)\n"
         "                       over, after a backup of them in DIR/backup-DATE-TIME/;\n"
         "                       refused while a call runs there. Exit status: 0 done,\n"
         "                       1 refused, 2 a bad command line, 3 a file not written.\n"
         "\n"
         "Exit status: 0 the call ended; 1 the drop file cannot be found, recognised\n"
         "or read, or names no caller, the line cannot be opened, or nobody could\n"
         "reach the call (no line and no console); 2 a bad command line; 3 a\n"
         "run-time error (a line on standard error names the file).\n";
}

}  // namespace zarn
