#pragma once
// Starting other programs: always from an argument vector, never through a
// shell, so that no text from outside (a path, a file name) can change what
// runs.

#include <chrono>
#include <expected>
#include <string>
#include <vector>

namespace tavo_base {

// Starts argv[0] (looked up in PATH) with the arguments argv[1…] and returns
// without waiting. The child runs in its own session with standard input
// from /dev/null and is reaped when it ends, so no zombie remains. The error
// text says which program could not be started and why.
std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv);

struct ProcessOutcome {
  int exit_code = -1;   // the program's exit status; -1 when a signal ended it
  int term_signal = 0;  // the signal that ended it, else 0
  std::string standard_output;

  bool succeeded() const { return exit_code == 0; }
};

// Runs argv as spawn_detached does, captures its standard output (standard
// error is inherited) and waits for it to end. A program still running after
// `timeout` is killed and reaped, and the call fails.
std::expected<ProcessOutcome, std::string> run_and_wait(const std::vector<std::string>& argv,
                                                        std::chrono::milliseconds timeout);

}  // namespace tavo_base
