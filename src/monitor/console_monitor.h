#pragma once
// The console a call runs with: the terminal console (or none) and the
// sysop monitors attached to the call's socket, as one. What is shown goes
// to both; keys come from both, the terminal's first.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "monitor/monitor_server.h"
#include "monitor/node_name.h"
#include "platform/console/console.h"

namespace zarn {

/// The terminal console and the monitors behind the one Console seam.
class MonitorConsole : public Console {
 public:
  MonitorConsole(std::unique_ptr<Console> inner, std::unique_ptr<MonitorServer> server);

  /// The terminal console alone counts: the door needs it for local play.
  bool available() const override { return inner_->available(); }
  std::optional<ConsoleKey> peek_key() override;
  std::optional<ConsoleKey> take_key() override;
  bool take_f10() override;
  void show(const Screen& screen) override { show_view(screen, screen); }
  void show_view(const Screen& screen, const Screen& caller) override;
  /// One descriptor for the terminal and every monitor (the server's epoll).
  int wait_fd() const override;
  bool lost() const override { return inner_->lost(); }
  void suspend() override { inner_->suspend(); }
  void resume() override { inner_->resume(); }
  int pending_key_ms() const override { return inner_->pending_key_ms(); }
  void restore() override { inner_->restore(); }

  /// The sysop's shell is starting (or has ended) at the call's console:
  /// the terminal leaves the wait, the monitors are told.
  void begin_shell();
  void end_shell() { server_->set_away(false); }
  /// Serves the monitors while the shell has the terminal: attaches, the
  /// listing, screens still owed; the keys are dropped.
  void serve_in_shell();

  /// What the monitor's listing shows for this call.
  void set_info(std::function<MonitorInfo()> info) { server_->set_info(std::move(info)); }
  MonitorServer& server() { return *server_; }

 private:
  void service();

  std::unique_ptr<Console> inner_;
  std::unique_ptr<MonitorServer> server_;
};

/// This process's id (the node number when nothing else names one).
int process_id();

/// Wraps `inner` with the monitor socket of `node` in the run directory. A
/// call that cannot serve one (a run directory refused) goes on without,
/// after one line on standard error; a live call with the same node (or
/// anything else under its name) keeps it and this one serves as
/// "node-pid".
std::unique_ptr<MonitorConsole> serve_console(std::unique_ptr<Console> inner, int node);

}  // namespace zarn
