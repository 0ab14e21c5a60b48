#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace murvane {

// Passive key grabs on the X11 root window, kept apart from Qt: Xlib's
// macros (KeyPress, Status, None...) clash with Qt's names.
class X11KeyGrabs {
 public:
  // Nothing when no X display can be opened.
  static std::unique_ptr<X11KeyGrabs> open();
  ~X11KeyGrabs();

  // The connection's socket: readable when events wait.
  int socket() const;

  // Grabs `shortcut` (the client's text); the reason when it cannot.
  std::optional<std::string> grab(const std::string& shortcut);
  void ungrab(const std::string& shortcut);
  bool holds(const std::string& shortcut) const;

  // Reads the waiting events; calls `on_key(shortcut, pressed)` for each
  // press and release of a grabbed shortcut (a held key's repeats count once).
  void read_events(const std::function<void(const std::string&, bool)>& on_key);

 private:
  struct State;
  explicit X11KeyGrabs(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace murvane
