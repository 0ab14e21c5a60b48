#include "x11_key_grabs.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <array>
#include <variant>

#include "murvane/global_shortcut.hpp"

namespace murvane {
namespace {

// Set by the error handler while a grab is being checked: X reports a key
// that another program holds as BadAccess, after the fact.
int grab_error = 0;

int record_error(Display*, XErrorEvent* error) {
  grab_error = error->error_code;
  return 0;
}

// Lock and NumLock change the state of every key event; a grab is made for
// each of their combinations so that it works with either on.
constexpr std::array<unsigned, 4> kIgnoredCombinations = {0, LockMask, Mod2Mask,
                                                          LockMask | Mod2Mask};
constexpr unsigned kShortcutModifiers = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;

}  // namespace

struct X11KeyGrabs::State {
  struct Grab {
    KeyCode keycode = 0;
    unsigned modifiers = 0;
    bool pressed = false;
  };
  Display* display = nullptr;
  Window root = 0;
  std::map<std::string, Grab> grabs;  // by the client's shortcut text

  void release(const Grab& grab) {
    for (unsigned extra : kIgnoredCombinations) {
      XUngrabKey(display, grab.keycode, grab.modifiers | extra, root);
    }
    XSync(display, False);
  }
};

std::unique_ptr<X11KeyGrabs> X11KeyGrabs::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  auto state = std::make_unique<State>();
  state->display = display;
  state->root = DefaultRootWindow(display);
  // Held keys repeat as presses only, not as release-press pairs.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  XFlush(display);
  return std::unique_ptr<X11KeyGrabs>(new X11KeyGrabs(std::move(state)));
}

X11KeyGrabs::X11KeyGrabs(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11KeyGrabs::~X11KeyGrabs() {
  for (const auto& [shortcut, grab] : state_->grabs) state_->release(grab);
  XCloseDisplay(state_->display);
}

int X11KeyGrabs::socket() const { return ConnectionNumber(state_->display); }

bool X11KeyGrabs::holds(const std::string& shortcut) const {
  return state_->grabs.contains(shortcut);
}

std::optional<std::string> X11KeyGrabs::grab(const std::string& text) {
  if (state_->grabs.contains(text)) return std::nullopt;
  auto parsed = parse_global_shortcut(text);
  if (auto* reason = std::get_if<std::string>(&parsed)) return *reason;
  const auto& shortcut = std::get<GlobalShortcut>(parsed);
  const KeySym keysym = XStringToKeysym(shortcut.keysym_name.c_str());
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(state_->display, keysym);
  if (keycode == 0) return "the keyboard has no key '" + shortcut.keysym_name + "'";
  unsigned modifiers = 0;
  if (shortcut.control) modifiers |= ControlMask;
  if (shortcut.alt) modifiers |= Mod1Mask;
  if (shortcut.shift) modifiers |= ShiftMask;
  if (shortcut.super) modifiers |= Mod4Mask;

  XSync(state_->display, False);
  grab_error = 0;
  XErrorHandler previous = XSetErrorHandler(record_error);
  for (unsigned extra : kIgnoredCombinations) {
    XGrabKey(state_->display, keycode, modifiers | extra, state_->root, True, GrabModeAsync,
             GrabModeAsync);
  }
  XSync(state_->display, False);
  XSetErrorHandler(previous);
  const State::Grab grab{keycode, modifiers, false};
  if (grab_error != 0) {
    state_->release(grab);
    return std::string("another program already uses this shortcut");
  }
  state_->grabs[text] = grab;
  return std::nullopt;
}

void X11KeyGrabs::ungrab(const std::string& text) {
  const auto found = state_->grabs.find(text);
  if (found == state_->grabs.end()) return;
  state_->release(found->second);
  state_->grabs.erase(found);
}

void X11KeyGrabs::read_events(const std::function<void(const std::string&, bool)>& on_key) {
  while (XPending(state_->display) > 0) {
    XEvent event;
    XNextEvent(state_->display, &event);
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    const bool press = event.type == KeyPress;
    const unsigned modifiers = event.xkey.state & kShortcutModifiers;
    for (auto& [text, grab] : state_->grabs) {
      if (grab.keycode != event.xkey.keycode) continue;
      if (press) {
        // The modifiers must match on the press; a held key repeats.
        if (modifiers != grab.modifiers || grab.pressed) continue;
        grab.pressed = true;
      } else {
        // Released in any modifier state: the user may let go of them first.
        if (!grab.pressed) continue;
        grab.pressed = false;
      }
      on_key(text, press);
    }
  }
}

}  // namespace murvane
