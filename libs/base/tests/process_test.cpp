/*
 * Runs real programs through run_and_wait, which captures output and reports the ending, and
 * spawn_detached, which returns without waiting for the end. Failures to start and timeouts come
 * back as error values. zombie_children reads Linux's /proc to show that ended children were
 * reaped.
 */
#include "tavo_base/process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tavo_base {
namespace {

using namespace std::chrono_literals;

// Children of this process that have ended but were never reaped.
int zombie_children() {
  int zombies = 0;
  const std::string parent = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Skips entries without a stat file and processes that vanished since the listing.
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid …"; the name may itself hold ") ".
    const auto close = line.rfind(')');
    // With "7 (a) b) Z 42 1" the last ")" is followed by the state two places on and the parent id
    // four places on; this check keeps both reads inside the line.
    if (close == std::string::npos || close + 4 > line.size()) continue;
    const char state = line[close + 2];
    const std::string rest = line.substr(close + 4);
    const std::string ppid = rest.substr(0, rest.find(' '));
    if (state == 'Z' && ppid == parent) ++zombies;
  }
  return zombies;
}

TEST(Process, RunAndWaitPassesArgumentsVerbatim) {
  // No shell: quotes, "$" and ";" reach the program as typed.
  const auto outcome = run_and_wait({"/bin/echo", "a  b", "$HOME;rm -rf x", "'q'"}, 5s);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_TRUE(outcome->succeeded());
  EXPECT_EQ(outcome->standard_output, "a  b $HOME;rm -rf x 'q'\n");
}

TEST(Process, RunAndWaitReportsHowTheProgramEnded) {
  struct Case {
    std::vector<std::string> argv;
    int exit_code, term_signal;
  };
  // A normal exit has term_signal 0; a program ended by a signal has exit_code -1, here with 15
  // for SIGTERM.
  const std::vector<Case> cases = {
      {{"true"}, 0, 0},  // found through PATH
      {{"/bin/false"}, 1, 0}, {{"sh", "-c", "exit 3"}, 3, 0}, {{"sh", "-c", "kill -TERM $$"}, -1, 15},
      {{"cat"}, 0, 0},  // standard input is empty, not the test runner's
  };
  for (const Case& c : cases) {
    const auto outcome = run_and_wait(c.argv, 5s);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(outcome->exit_code, c.exit_code) << c.argv.back();
    EXPECT_EQ(outcome->term_signal, c.term_signal) << c.argv.back();
    EXPECT_EQ(outcome->standard_output, "");
  }
}

TEST(Process, LargeOutputIsCapturedWhole) {
  // More than a Linux pipe holds by default (64 KiB), so output must be drained while head runs,
  // or it would block. The zero bytes must count too.
  const auto outcome = run_and_wait({"head", "-c", "300000", "/dev/zero"}, 10s);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->standard_output.size(), 300000u);
}

TEST(Process, StartFailuresAreValues) {
  const auto missing = run_and_wait({"vardelle-no-such-program"}, 5s);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "cannot start `vardelle-no-such-program`: No such file or directory");

  EXPECT_FALSE(run_and_wait({}, 5s).has_value());
  EXPECT_FALSE(spawn_detached({}).has_value());
  const auto detached = spawn_detached({"/nonexistent/xdg-open", "/tmp"});
  ASSERT_FALSE(detached.has_value());
  EXPECT_EQ(detached.error(), "cannot start `/nonexistent/xdg-open`: No such file or directory");
}

TEST(Process, TimeoutKillsAndReapsTheProgram) {
  const auto start = std::chrono::steady_clock::now();
  const auto outcome = run_and_wait({"sleep", "30"}, 200ms);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "`sleep` did not finish within 200 ms");
  // Wide enough for a slow machine, yet far below the 30 seconds sleep would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(zombie_children(), 0);
}

TEST(Process, EndOfProgramCountsEvenWhenItsChildKeepsTheOutputOpen) {
  // The background sleep inherits standard output and holds it open for 3 s, past the 2.5 s limit.
  // Waiting for end of output would time out, so the shell's own exit has to count.
  const auto outcome = run_and_wait({"sh", "-c", "echo ready; sleep 3 &"}, 2500ms);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->standard_output, "ready\n");
}

TEST(Process, DetachedProgramsRunAndLeaveNoZombie) {
  const std::filesystem::path marker =
      std::filesystem::temp_directory_path() /
      ("tavo-spawn-" + std::to_string(::getpid()) + "-" + std::to_string(::time(nullptr)));
  ASSERT_TRUE(spawn_detached({"/bin/true"}).has_value());
  ASSERT_TRUE(spawn_detached({"touch", marker.string()}).has_value());
  ASSERT_TRUE(spawn_detached({"sleep", "0.1"}).has_value());

  bool done = false;
  for (int i = 0; i < 500 && !done; ++i) {
    std::this_thread::sleep_for(10ms);
    // i >= 20 means at least 210 ms have passed, so "sleep 0.1" has normally ended; before that, a
    // count of 0 could just mean it was still running. The loop gives up after about 5 s.
    done = std::filesystem::exists(marker) && zombie_children() == 0 && i >= 20;
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(zombie_children(), 0);
  std::filesystem::remove(marker);
}

}  // namespace
}  // namespace tavo_base
