#include "monitor/console_monitor.h"

#include <unistd.h>

#include <cstdio>

#include "platform/process/clock_real.h"
#include "platform/process/standard_error.h"

namespace zarn {

MonitorConsole::MonitorConsole(std::unique_ptr<Console> inner, std::unique_ptr<MonitorServer> server)
    : inner_(std::move(inner)), server_(std::move(server)) {
  if (!inner_) inner_ = std::make_unique<NullConsole>();
  if (!server_) server_ = std::make_unique<MonitorServer>();
}

void MonitorConsole::service() { server_->service(monotonic_ms()); }

std::optional<ConsoleKey> MonitorConsole::peek_key() {
  // Keys already queued are a batch taken at one wake-up: the monitors are
  // read again once the door has taken them.
  if (server_->keys().empty()) service();
  if (auto key = inner_->peek_key()) return key;
  if (server_->keys().empty()) return std::nullopt;
  return server_->keys().front();
}

std::optional<ConsoleKey> MonitorConsole::take_key() {
  if (server_->keys().empty()) service();
  if (auto key = inner_->take_key()) return key;
  auto& keys = server_->keys();
  if (keys.empty()) return std::nullopt;
  ConsoleKey key = std::move(keys.front());
  keys.pop_front();
  return key;
}

bool MonitorConsole::take_f10() {
  // The game asks at every output: with no monitor attached there is no F10
  // to read, and a monitor that is attaching waits for the next key poll.
  // Keys already queued are searched first; the monitors are read again
  // once the door has taken those.
  if (server_->peer_count() > 0 && server_->keys().empty()) service();
  return inner_->take_f10() || take_f10_from(server_->keys());
}

void MonitorConsole::show_view(const Screen& screen, const Screen& caller) {
  inner_->show_view(screen, caller);
  server_->publish(screen, caller, monotonic_ms());
}

void MonitorConsole::begin_shell() {
  // The shell reads the terminal now: its keys must not wake the serving.
  server_->set_extra_wait_fd(-1);
  server_->set_away(true);
}

void MonitorConsole::serve_in_shell() { server_->service(monotonic_ms()); }

int MonitorConsole::wait_fd() const {
  // The terminal's descriptor comes and goes (the shell, a hang-up): the
  // epoll set follows it at every wait.
  server_->set_extra_wait_fd(inner_->wait_fd());
  int fd = server_->wait_fd();
  return fd >= 0 ? fd : inner_->wait_fd();
}

int process_id() { return static_cast<int>(::getpid()); }

std::unique_ptr<MonitorConsole> serve_console(std::unique_ptr<Console> inner, int node) {
  auto server = std::make_unique<MonitorServer>();
  std::string dir = monitor_run_dir(), why;
  std::string name = monitor_socket_name(node, process_id(), false);
  auto outcome = server->listen(dir, name, &why);
  if (outcome == MonitorServer::Outcome::kBusy || outcome == MonitorServer::Outcome::kTaken) {
    // Two calls claim one node (a drop file copied between nodes, say): the
    // one already running keeps it, and this one is still reachable.
    std::string taken = name;
    name = monitor_socket_name(node, process_id(), true);
    if (outcome == MonitorServer::Outcome::kBusy) {
      error_line("zarnkrow: node " + std::to_string(node) + " is served by a running call; this call's monitor is " +
                 name + "\n");
    } else {
      error_line("zarnkrow: " + dir + "/" + taken + " is not a socket this call may replace; this call's monitor is " +
                 name + "\n");
    }
    outcome = server->listen(dir, name, &why);
    if (outcome == MonitorServer::Outcome::kBusy || outcome == MonitorServer::Outcome::kTaken)
      why = dir + "/" + name + ": in use";
  }
  if (outcome != MonitorServer::Outcome::kServing) {
    error_line("zarnkrow: no sysop monitor for this call: " + why + "\n");
  }
  return std::make_unique<MonitorConsole>(std::move(inner), std::move(server));
}

}  // namespace zarn
