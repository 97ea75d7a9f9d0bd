#pragma once
// The console a call runs with: the terminal console (or none) and the
// sysop monitors attached to the call's socket, as one. What is shown goes
// to both; keys come from both, the terminal's first.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "monitor/monitor_server.h"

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

  /// What the monitor's listing shows for this call.
  void set_info(std::function<MonitorInfo()> info) { server_->set_info(std::move(info)); }
  MonitorServer& server() { return *server_; }

 private:
  void service();

  std::unique_ptr<Console> inner_;
  std::unique_ptr<MonitorServer> server_;
};

/// The highest node number a call may be given.
inline constexpr int kMaxNode = 65535;

/// A node number text: 1 to kMaxNode in at most five decimal digits and
/// nothing else, else nullopt.
constexpr std::optional<int> parse_node_number(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kMaxNode) return std::nullopt;
  return n;
}

/// The socket name for a node: its number, or "node-pid" when a live call
/// already serves that number.
std::string monitor_socket_name(int node, int pid, bool taken);
/// This process's id (the node number when nothing else names one).
int process_id();

/// Wraps `inner` with the monitor socket of `node` in the run directory. A
/// call that cannot serve one goes on without, after one line on standard
/// error; a live call with the same node keeps its socket and this one
/// serves as "node-pid".
std::unique_ptr<MonitorConsole> serve_console(std::unique_ptr<Console> inner, int node);

}  // namespace zarn
