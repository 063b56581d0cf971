#include "perch/sim/appkit.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace simkit {
namespace {

std::vector<Screen*>& ScreenList() {
  static std::vector<Screen*> screens;
  return screens;
}

bool IsWindowClass(const Class* cls) {
  for (; cls != nullptr; cls = cls->superclass) {
    if (cls == WindowClass()) return true;
  }
  return false;
}

double OverlapArea(const Rect& a, const Rect& b) {
  double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// The screen a frame lies on most; the primary one when it lies on none.
Screen* ScreenFor(const Rect& frame) {
  Screen* best = ScreenList().empty() ? nullptr : ScreenList().front();
  double best_area = 0;
  for (Screen* screen : ScreenList()) {
    double area = OverlapArea(frame, screen->frame);
    if (area > best_area) {
      best = screen;
      best_area = area;
    }
  }
  return best;
}

}  // namespace

Selector ConstrainFrameSelector() {
  static Selector sel = RegisterSelector("constrainFrameRect:toScreen:");
  return sel;
}

const char* ConstrainFrameTypes() {
  return "{CGRect={CGPoint=dd}{CGSize=dd}}56@0:8{CGRect={CGPoint=dd}{CGSize=dd}}16@48";
}

Class* WindowClass() {
  static Class* cls = [] {
    Class* base = DefineClass("NSWindow", nullptr);
    ReplaceMethod(base, ConstrainFrameSelector(), &PlatformConstrainFrame, ConstrainFrameTypes());
    return base;
  }();
  return cls;
}

Rect PlatformConstrainFrame(void*, Selector, Rect proposed, void* screen_address) {
  const Screen* screen = FindAs<Screen>(screen_address);
  if (screen == nullptr) return proposed;
  double usable_top = screen->frame.y + screen->frame.height - screen->strip;
  if (proposed.y + proposed.height > usable_top) proposed.y = usable_top - proposed.height;
  return proposed;
}

void SetScreens(const std::vector<ScreenLayout>& layouts) {
  // Screens that go away stay allocated, as a caller may still hold one.
  ScreenList().clear();
  for (const ScreenLayout& layout : layouts) {
    auto screen = std::make_unique<Screen>();
    screen->frame = layout.frame;
    screen->strip = layout.strip;
    ScreenList().push_back(static_cast<Screen*>(Adopt(std::move(screen))));
  }
}

const std::vector<Screen*>& Screens() { return ScreenList(); }

Window* CreateWindow(Class* cls, Rect frame, std::uint64_t collectionBehavior) {
  if (!IsWindowClass(cls)) return nullptr;
  auto window = std::make_unique<Window>();
  window->isa = cls;
  window->frame = frame;
  window->collectionBehavior = collectionBehavior;
  return static_cast<Window*>(Adopt(std::move(window)));
}

View* CreateView(Window* window) {
  auto view = std::make_unique<View>();
  view->window = window;
  return static_cast<View*>(Adopt(std::move(view)));
}

void SetFrameDisplay(Window& window, Rect frame) {
  const Method* constrain = LookUpMethod(window.isa, ConstrainFrameSelector());
  Screen* screen = ScreenFor(frame);
  window.frame = Send(constrain->imp, static_cast<Object*>(&window), ConstrainFrameSelector(),
                      frame, static_cast<Object*>(screen));
  ++window.setFrameCount;
}

Class* DeriveClassForObserving(Window& window) {
  std::string name = "SimObserving_" + window.isa->name;
  Class* derived = FindClass(name);
  if (derived == nullptr) derived = DefineClass(name, window.isa);
  window.isa = derived;
  return derived;
}

bool IsMainThread() {
  // A thread's identity never changes, so the two system calls are made once
  // per thread rather than at every call.
  thread_local const bool is_main = syscall(SYS_gettid) == getpid();
  return is_main;
}

}  // namespace simkit
