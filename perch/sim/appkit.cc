#include "perch/sim/appkit.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

namespace simkit {
namespace {

// Both are read at every call of setBounds. Constant-initialised, so they
// are ready before any other object's initialiser runs and are read without
// the guard that a function's static would cost at each call.
constinit std::vector<Screen*> screen_list;
constinit std::vector<Window*> window_list;

std::vector<Screen*>& ScreenList() { return screen_list; }
std::vector<Window*>& WindowList() { return window_list; }

// Read at every call of setBounds. The initial-exec model reaches them
// without a call into the dynamic loader at each read; their few bytes fit in
// the space the loader sets aside for libraries loaded after start.
[[gnu::tls_model("initial-exec")]] thread_local int pool_depth = 0;
[[gnu::tls_model("initial-exec")]] thread_local std::uint64_t autoreleased_unpooled = 0;
// 1 on the main thread, 0 on another, -1 until asked.
[[gnu::tls_model("initial-exec")]] thread_local int main_thread = -1;

// A thread's identity never changes, so the two system calls are made once
// per thread rather than at every call; kept out of line, so that the check
// made at every call stays small.
[[gnu::cold, gnu::noinline]] int AskIsMainThread() {
  return syscall(SYS_gettid) == getpid() ? 1 : 0;
}

void Autorelease() {
  if (pool_depth == 0) ++autoreleased_unpooled;
}

std::size_t PageSize() {
  static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// A view and everything inside it, innermost first.
void CollectTree(View* view, std::vector<View*>& out) {
  for (View* subview : view->subviews) CollectTree(subview, out);
  out.push_back(view);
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

// A compiled method knows the class it was written in, and super starts the
// lookup above that class, not above the receiver's class. A plain function
// cannot be told its class, so each shifting class gets an implementation of
// its own, bound to one slot.
struct ShiftingClass {
  Class* cls = nullptr;
  double shift = 0;
};
constexpr std::size_t kShiftingSlots = 64;

std::array<ShiftingClass, kShiftingSlots>& ShiftingClasses() {
  static std::array<ShiftingClass, kShiftingSlots> classes;
  return classes;
}

template <std::size_t Slot>
Rect ShiftAfterSuper(void* self, Selector cmd, Rect proposed, void* screen) {
  const ShiftingClass& own = ShiftingClasses()[Slot];
  const Method* inherited = LookUpMethod(own.cls->superclass, cmd);
  Rect result = inherited ? Send(inherited->imp, self, cmd, proposed, screen) : proposed;
  result.x += own.shift;
  return result;
}

template <std::size_t... Slot>
constexpr std::array<Imp, sizeof...(Slot)> ShiftingImps(std::index_sequence<Slot...>) {
  return {&ShiftAfterSuper<Slot>...};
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

Rect PlatformConstrainFrame(void* self, Selector, Rect proposed, void* screen_address) {
  if (Window* window = FindAs<Window>(self)) ++window->platformConstraintCount;
  const Screen* screen = FindAs<Screen>(screen_address);
  if (screen == nullptr) return proposed;
  double usable_top = screen->frame.y + screen->frame.height - screen->strip;
  if (proposed.y + proposed.height > usable_top) proposed.y = usable_top - proposed.height;
  return proposed;
}

Class* DefineShiftingClass(std::string_view name, Class* superclass, double shift) {
  static constexpr auto imps = ShiftingImps(std::make_index_sequence<kShiftingSlots>());
  static std::size_t used = 0;
  if (used == kShiftingSlots || !IsWindowClass(superclass)) return nullptr;
  Class* cls = DefineClass(name, superclass);
  if (cls == nullptr) return nullptr;
  ShiftingClasses()[used] = {cls, shift};
  ReplaceMethod(cls, ConstrainFrameSelector(), imps[used], ConstrainFrameTypes());
  ++used;
  return cls;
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

void* OwnPage::operator new(std::size_t size) {
  if (size > PageSize()) throw std::bad_alloc();
  void* page =
      mmap(nullptr, PageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) throw std::bad_alloc();
  return page;
}

void OwnPage::operator delete(void* object) {
  // Mapped anew over the same addresses, with no access and no memory behind
  // it: the page stays taken, so nothing else is ever placed there.
  if (mmap(object, PageSize(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE,
           -1, 0) == MAP_FAILED) {
    // A freed view left readable would let a stale handle pass unnoticed.
    std::perror("simkit: cannot make a freed page unreadable");
    std::abort();
  }
}

Window* CreateWindow(Class* cls, Rect frame, std::uint64_t collectionBehavior) {
  if (!IsWindowClass(cls)) return nullptr;
  auto window = std::make_unique<Window>();
  window->isa = cls;
  window->frame = frame;
  window->collectionBehavior = collectionBehavior;
  auto* made = static_cast<Window*>(Adopt(std::move(window)));
  auto content = std::make_unique<View>();
  content->window = made;
  made->contentView = static_cast<View*>(Adopt(std::move(content)));
  WindowList().push_back(made);
  return made;
}

View* CreateView(Window* window) {
  return CreateSubview(window == nullptr ? nullptr : window->contentView);
}

View* CreateSubview(View* superview) {
  auto view = std::make_unique<View>();
  auto* made = static_cast<View*>(Adopt(std::move(view)));
  if (superview != nullptr) {
    made->window = superview->window;
    superview->subviews.push_back(made);
  }
  return made;
}

const std::vector<Window*>& ApplicationWindows() {
  Autorelease();
  return WindowList();
}

void CloseWindow(Window& window) {
  std::erase(WindowList(), &window);
  std::vector<View*> views;
  CollectTree(window.contentView, views);
  for (View* view : views) Free(view);
  Free(&window);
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
  if (derived == nullptr) {
    derived = DefineClass(name, window.isa);
    derived->reports = ReportedClass(window);
  }
  window.isa = derived;
  return derived;
}

Class* EndObserving(Window& window) {
  if (window.isa->reports == nullptr) return nullptr;
  window.isa = window.isa->reports;
  return window.isa;
}

bool IsMainThread() {
  if (main_thread < 0) [[unlikely]] {
    main_thread = AskIsMainThread();
  }
  return main_thread == 1;
}

void PushAutoreleasePool() { ++pool_depth; }

void PopAutoreleasePool() { --pool_depth; }

std::uint64_t AutoreleasedUnpooled() { return autoreleased_unpooled; }

}  // namespace simkit
