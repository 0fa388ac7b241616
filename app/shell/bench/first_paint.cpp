// tavo-first-paint: how long a window takes to show its content, beside the
// same figure for a minimal WebKitGTK window measured in the same run.
//
//   tavo-first-paint --window PROGRAM --floor PROGRAM [--runs N] [--point X,Y] [--colour RRGGBB]
//
// Each run starts the program and watches one pixel of the X display (the
// root window, as the user sees it) until it takes the given colour: the
// first screen of both programs paints it, so the time from the start of
// the process to that colour is the time to the first paint of content.
// The two programs take turns, one at a time; the figures are the medians.
// Run it on a display of its own (scripts/first-paint.sh uses Xvfb).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
  std::string window;
  std::string floor;
  int runs = 7;
  int x = 300;
  int y = 600;
  unsigned long colour = 0x17191c;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--window") {
      options.window = value;
    } else if (name == "--floor") {
      options.floor = value;
    } else if (name == "--runs") {
      options.runs = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--point") {
      if (std::sscanf(value.c_str(), "%d,%d", &options.x, &options.y) != 2) return std::nullopt;
    } else if (name == "--colour") {
      options.colour = std::strtoul(value.c_str(), nullptr, 16);
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || options.window.empty() || options.floor.empty()) return std::nullopt;
  return options;
}

class PixelProbe {
 public:
  PixelProbe() : display_(XOpenDisplay(nullptr)) {}
  ~PixelProbe() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  PixelProbe(const PixelProbe&) = delete;
  PixelProbe& operator=(const PixelProbe&) = delete;

  bool ok() const { return display_ != nullptr; }

  // The colour at (x, y) as 0xRRGGBB.
  unsigned long pixel(int x, int y) const {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const unsigned long raw = XGetPixel(image, 0, 0);
    auto channel = [&](unsigned long mask) {
      if (mask == 0) return 0ul;
      unsigned long value = raw & mask;
      while ((mask & 1) == 0) {
        mask >>= 1;
        value >>= 1;
      }
      return value * 255 / mask;
    };
    const unsigned long rgb =
        channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
    XDestroyImage(image);
    return rgb;
  }

 private:
  ::Display* display_;
};

bool wait_until(const std::function<bool()>& done, Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Milliseconds from the start of `program` to the colour at the point; none
// when it never came.
std::optional<double> one_run(const PixelProbe& display, const Options& options, const std::string& program) {
  auto shows_colour = [&] { return display.pixel(options.x, options.y) == options.colour; };
  if (!wait_until([&] { return !shows_colour(); }, 10s)) {
    std::fprintf(stderr, "tavo-first-paint: the colour is on the display before the start\n");
    return std::nullopt;
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so that its web processes end with it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  char* args[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const auto started = Clock::now();
  const int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, args, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "tavo-first-paint: cannot start %s\n", program.c_str());
    return std::nullopt;
  }
  const bool shown = wait_until(shows_colour, 30s);
  const auto elapsed = Clock::now() - started;
  ::kill(-pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The rest of the group (web processes) goes too.
  ::kill(-pid, SIGKILL);
  if (!shown) {
    std::fprintf(stderr, "tavo-first-paint: %s never showed the colour\n", program.c_str());
    return std::nullopt;
  }
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string list(const std::vector<double>& values) {
  std::string out;
  for (const double value : values) {
    if (!out.empty()) out += ' ';
    out += std::to_string(static_cast<long>(value + 0.5));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: tavo-first-paint --window PROGRAM --floor PROGRAM [--runs N] [--point X,Y] "
                 "[--colour RRGGBB]\n");
    return 2;
  }
  const PixelProbe display;
  if (!display.ok()) {
    std::fprintf(stderr, "tavo-first-paint: no X display (DISPLAY)\n");
    return 1;
  }
  std::vector<double> window_ms;
  std::vector<double> floor_ms;
  for (int run = 0; run < options->runs; ++run) {
    // Turns alternate, so that a slower moment of the machine weighs on both.
    const bool floor_first = run % 2 == 0;
    for (const bool floor_turn : {floor_first, !floor_first}) {
      const auto ms = one_run(display, *options, floor_turn ? options->floor : options->window);
      if (!ms) return 1;
      (floor_turn ? floor_ms : window_ms).push_back(*ms);
    }
  }
  const double window = median(window_ms);
  const double floor = median(floor_ms);
  std::printf("first paint, median of %d runs each (ms)\n", options->runs);
  std::printf("  window                        %7.0f   runs: %s\n", window, list(window_ms).c_str());
  std::printf("  floor: minimal WebKitGTK page %7.0f   runs: %s\n", floor, list(floor_ms).c_str());
  std::printf("  ratio window / floor          %7.2f\n", window / floor);
  return 0;
}
