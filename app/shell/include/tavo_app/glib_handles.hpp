#pragma once
// Ownership of GLib, GObject and WebKit references, and the hops between the
// main loop and other threads. WebKit objects are only touched on the main
// thread: a reference kept by a worker is released there too.

#include <glib-object.h>
#include <glib.h>

#include <functional>
#include <memory>
#include <utility>

namespace tavo_app {

// One strong reference to a GObject.
template <class T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // Takes over a reference the caller owns (a *_new() result).
  static GObjectRef adopt(T* object) { return GObjectRef(object); }
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
  ~GObjectRef() { reset(); }

  void reset() {
    if (object_ != nullptr) g_object_unref(std::exchange(object_, nullptr));
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

// Runs `work` on the main loop, later, whatever thread calls it.
void post_to_main(std::function<void()> work);

// A reference released on the main loop whichever thread drops it last, for
// WebKit objects that travel through worker threads in answer closures.
template <class T>
std::shared_ptr<T> main_thread_ref(T* object, void (*ref)(T*), void (*unref)(T*)) {
  ref(object);
  return std::shared_ptr<T>(object, [unref](T* held) { post_to_main([held, unref] { unref(held); }); });
}

}  // namespace tavo_app
