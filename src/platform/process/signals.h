#pragma once
// Signals: SIGHUP and SIGTERM are a lost carrier (the BBS saw the caller
// hang up), SIGPIPE never kills the door, and every other signal that would
// end the process (a stack overflow included) restores the sysop's terminal
// and the BBS's descriptors before the process dies of it.
namespace zarn {

/// Installs the handlers; call once at start.
void install_signal_handlers();
/// True once SIGHUP or SIGTERM has arrived; every line reports a lost
/// carrier from then on.
bool hangup_signalled();
/// Called from the fatal-signal handler before the signal is re-raised; the
/// console uses it to restore the terminal. It runs on the handlers' own
/// small stack: async-signal-safe calls only.
void set_fatal_signal_hook(void (*hook)());
/// Descriptor flags to put back when a fatal signal ends the door: the
/// handed-over line's descriptors belong to the BBS, which must not find them
/// left non-blocking. fd -1 forgets a slot.
void set_fatal_flags_restore(int slot, int fd, int flags);
inline constexpr int kFatalFlagSlots = 2;
/// A path the fatal-signal handler removes (the monitor socket), or nullptr;
/// the string must stay alive until it is replaced.
void set_fatal_unlink(const char* path);

}  // namespace zarn
