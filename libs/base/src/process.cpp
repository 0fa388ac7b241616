#include "tavo_base/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace tavo_base {

namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// posix_spawn's attribute and file-action objects, destroyed on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  posix_spawnattr_t* attributes() { return &attributes_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

std::string cannot_start(const std::string& program, int error) {
  return "cannot start `" + program + "`: " + system_text(error);
}

// Starts argv with stdin from /dev/null and, when `stdout_fd` is given, that
// descriptor as its standard output.
std::expected<pid_t, std::string> start(const std::vector<std::string>& argv, int stdout_fd) {
  if (argv.empty()) return std::unexpected("cannot start a program: empty command");
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(setup.actions(), stdout_fd, STDOUT_FILENO);

  // The child must not inherit what this process did to its signals (the
  // network code ignores SIGPIPE, GLib threads block some), and its own
  // session keeps a terminal's Ctrl-C for the application from reaching it.
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(setup.attributes(), &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(setup.attributes(), &signals);
  posix_spawnattr_setflags(setup.attributes(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  // glibc reports a failed exec (missing program, no permission) as the
  // return value here, so no error pipe of our own is needed.
  const int error = posix_spawnp(&pid, argv.front().c_str(), setup.actions(), setup.attributes(), args.data(), environ);
  if (error != 0) return std::unexpected(cannot_start(argv.front(), error));
  return pid;
}

int wait_blocking(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv) {
  auto pid = start(argv, -1);
  if (!pid) return std::unexpected(pid.error());
  // The child is reaped by a thread that waits for exactly this pid. A
  // double fork would reap it too but forks a multithreaded process, where
  // the intermediate child may only make async-signal-safe calls; a SIGCHLD
  // handler would steal the exit status of children waited for elsewhere
  // (run_and_wait, GLib). The thread sleeps in waitpid while the program runs.
  try {
    std::thread([child = *pid] { wait_blocking(child); }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays a zombie until it is reaped here
    // opportunistically or the application ends; it was started all the same.
    int status = 0;
    ::waitpid(*pid, &status, WNOHANG);
  }
  return {};
}

std::expected<ProcessOutcome, std::string> run_and_wait(const std::vector<std::string>& argv,
                                                        std::chrono::milliseconds timeout) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return std::unexpected(cannot_start(argv.empty() ? "" : argv.front(), errno));
  }
  Fd read_end(ends[0]);
  Fd write_end(ends[1]);
  auto pid = start(argv, write_end.get());
  write_end.reset();  // or the read end would never see the end of the output
  if (!pid) return std::unexpected(pid.error());

  using Steady = std::chrono::steady_clock;
  const Steady::time_point deadline = Steady::now() + timeout;
  ProcessOutcome outcome;
  int status = 0;
  bool exited = false;
  bool output_done = false;
  char buffer[16384];

  while (!(exited && output_done)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now());
    if (left.count() <= 0) {
      if (!exited) {
        ::kill(*pid, SIGKILL);
        wait_blocking(*pid);
      }
      return std::unexpected("`" + argv.front() + "` did not finish within " + std::to_string(timeout.count()) + " ms");
    }
    if (!exited && ::waitpid(*pid, &status, WNOHANG) == *pid) exited = true;
    // Short slices while the program runs so its end is noticed even when a
    // process it started keeps the output pipe open.
    const int slice = static_cast<int>(std::min<long long>(left.count(), exited ? 0 : 10));
    if (output_done) {
      ::poll(nullptr, 0, slice);
      continue;
    }
    pollfd readable{read_end.get(), POLLIN, 0};
    const int ready = ::poll(&readable, 1, slice);
    if (ready < 0 && errno != EINTR) {
      output_done = true;
    } else if (ready > 0) {
      const ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
      if (got > 0) {
        outcome.standard_output.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        output_done = true;
      }
    } else if (ready == 0 && exited) {
      // The program has ended and whatever it wrote has been read.
      output_done = true;
    }
  }

  if (WIFEXITED(status)) {
    outcome.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.term_signal = WTERMSIG(status);
  }
  return outcome;
}

}  // namespace tavo_base
