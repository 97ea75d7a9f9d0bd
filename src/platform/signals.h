#pragma once
// Signals: SIGHUP and SIGTERM are a lost carrier (the BBS saw the caller
// hang up), SIGPIPE never kills the door, and a fatal signal restores the
// sysop's terminal before the process dies.
namespace zarn {

/// Installs the handlers; call once at start.
void install_signal_handlers();
/// True once SIGHUP or SIGTERM has arrived; every line reports a lost
/// carrier from then on.
bool hangup_signalled();
/// Called from the fatal-signal handler (SIGINT, SIGQUIT, SIGABRT, SIGSEGV)
/// before the signal is re-raised; the console uses it to restore the
/// terminal.
void set_fatal_signal_hook(void (*hook)());

}  // namespace zarn
