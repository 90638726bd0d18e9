// Terminal backend: windows and controls held in memory, keys turned into messages, one prompt per field.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "ui/platform/term/termshared.h"

namespace {

// Keeps forms and their controls as objects in memory and runs them from the keyboard, one line
// prompt per field. processEvents writes the waiting prompt, reads one key and passes it through
// deliverKey to the focused window; deliver calls that window's procedure, and defaultMessage
// edits the text and echoes it when the procedure passes the message on. setFocus only notes which
// field to prompt for, so the prompt appears at the next processEvents. Destroyed windows stay in
// `windows` with `alive` false until termWindowsShutdown, which is why functions check a handle
// with isLive before using it.
enum class Control { TopLevel, Edit, Button, CheckBox, Combo, Static };

// 100 by 40 cells, that is 800 by 640 pixels.
constexpr WinRect kScreen{0, 0, 100 * kTermCellWidth, 40 * kTermCellHeight};
// Longest wait for a first key, so that a waiting processEvents soon hands control back to its
// caller.
constexpr int kWaitMs = 20;

}  // namespace

// One window or control; a WinHandle points to it. createWindow value-initialises it, so fields it
// does not set start at zero, false or empty.
struct WinObject {
  Control control;
  std::string text;  // Latin-1
  std::vector<std::string> items;
  WinObject* parent;  // the owner of a top-level window, the form of a control
  // Null for a built-in control until setWindowProc gives it one; its messages then go straight to
  // defaultMessage.
  WinProc proc;
  WinRect rect;  // relative to the parent's client area for controls
  uint32_t style, exStyle, eventMask;
  int id;
  // 0 <= selectFrom <= selectTo <= text.size() holds throughout, and defaultMessage relies on it
  // when it erases and inserts. Equal ends are a caret. `limit` is the text size at which typing
  // stops.
  int32_t selectFrom, selectTo, limit, selected;
  // `announced` stays true after the first show, so hiding and showing a form again does not
  // repeat its title.
  bool alive, visible, enabled, checked, announced;
  int32_t scroll[2][3];  // minimum, maximum, position
};

namespace {

struct WindowClass {
  std::string name;
  WinProc proc;
};

// A message being handed to a procedure, so that the procedure can ask for
// the default handling of exactly that message.
struct Dispatch {
  WinObject* window;
  uint32_t message;
  // Set by callDefault, so that deliver does not run the default a second time.
  bool defaultDone;
};

// Names are stored in upper case, which makes the lookup ignore case. Pointers from classOf hold
// only until the next class is added.
std::vector<WindowClass> classes;
std::vector<std::unique_ptr<WinObject>> windows;  // creation order; destroyed ones stay as handles
// A stack: procedures can send further messages, and the innermost one is last.
std::vector<Dispatch> dispatching;
WinObject* focus = nullptr;
WinObject* prompted = nullptr;  // the field whose prompt waits to be written
int32_t echoed = 0;             // characters typed since the prompt and shown

// Compares addresses before it reads anything, so a pointer that is not in the list gives false
// without being dereferenced.
bool isLive(WinHandle window) {
  if (window == nullptr) return false;
  for (const auto& w : windows)
    if (w.get() == window) return w->alive;
  return false;
}

std::string upperText(StrRef text) {
  std::string out(text.ptr ? text.ptr : "", text.ptr ? text.len : 0);
  for (char& c : out) c = upper(c);
  return out;
}

const WindowClass* classOf(StrRef name) {
  std::string wanted = upperText(name);
  for (const WindowClass& c : classes)
    if (c.name == wanted) return &c;
  return nullptr;
}

bool isPassword(const WinObject* w) { return w->control == Control::Edit && (w->style & ws::EditPassword); }

// The label of a field: the text of the static control nearest to its left
// on the same row.
std::string labelOf(const WinObject* field) {
  const WinObject* best = nullptr;
  for (const auto& w : windows) {
    if (!w->alive || w->control != Control::Static || w->parent != field->parent || w->text.empty()) continue;
    // The rows match when the vertical extents overlap: a label at y 32 with height 16 fits a
    // field at y 40 but not one at y 48.
    bool sameRow = w->rect.y < field->rect.y + field->rect.height && field->rect.y < w->rect.y + w->rect.height;
    if (!sameRow || w->rect.x > field->rect.x) continue;
    // Of labels at x 0 and x 80 left of a field at x 160, the one at 80 wins; at equal x the
    // earlier created stays.
    if (best == nullptr || w->rect.x > best->rect.x) best = w.get();
  }
  if (best == nullptr) return field->control == Control::CheckBox ? field->text : std::string();
  std::string label = best->text;
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

// "Label [value] " on a line of its own: the field has the focus now.
void writePrompt(WinObject* field) {
  std::string line = "\n" + labelOf(field);
  // A label "Name" and a value "Ann" give "Name: [Ann] "; a label that already ends in a colon
  // gets no second one.
  if (!line.empty() && line.back() != ':') line += ':';
  if (field->control == Control::CheckBox) {
    line += field->checked ? " [y] (y/n) " : " [n] (y/n) ";
  } else if (isPassword(field)) {
    // The mask is eight stars whatever the length, so it tells only whether a value is there.
    line += field->text.empty() ? " [] " : " [********] ";
  } else {
    line += " [" + field->text + "] ";
  }
  termWrite(line);
  // Backspace may rub out only what is typed after this point, not the prompt itself.
  echoed = 0;
}

// Writing the prompt late means that when the focus passes through several fields between two
// keys, only the last one is prompted, with the value it has by then. The note is cleared in any
// case, so a prompt is not repeated.
void flushPrompt() {
  if (prompted != nullptr && isLive(prompted) && prompted == focus) writePrompt(prompted);
  prompted = nullptr;
}

void destroyWindow(WinHandle window);
void setFocus(WinHandle window);

// The default handling of a message: what a plain control or window does.
intptr_t defaultMessage(WinObject* w, uint32_t message, uintptr_t wParam, intptr_t) {
  if (message == wm::Close && w->control == Control::TopLevel) {
    destroyWindow(w);
    return 0;
  }
  if (w->control == Control::Button && message == wm::KeyDown && (wParam == vk::Return || wParam == vk::Space)) {
    if (w->parent && w->parent->proc) {
      // The command carries the notification in the upper half and the low 16 bits of the
      // control's id in the lower. The parent's procedure is called directly: its result is not
      // used and no default handling follows.
      uintptr_t command = static_cast<uintptr_t>(notify::Clicked) << 16 | (static_cast<uint32_t>(w->id) & 0xFFFF);
      w->parent->proc(w->parent, wm::Command, command, reinterpret_cast<intptr_t>(w));
    }
    return 0;
  }
  // Other kinds have no further default, so a check box changes only through setChecked.
  if (w->control != Control::Edit && w->control != Control::Combo) return 0;
  bool selection = w->selectFrom < w->selectTo;
  if (message == wm::KeyDown && wParam == vk::Back) {
    if (selection) {
      w->text.erase(static_cast<size_t>(w->selectFrom), static_cast<size_t>(w->selectTo - w->selectFrom));
    } else if (w->selectTo > 0) {
      // Without a selection the character before the caret goes: "Anna" with the caret at 4
      // becomes "Ann" with the caret at 3.
      w->text.erase(static_cast<size_t>(w->selectTo - 1), 1);
      --w->selectTo;
      if (echoed > 0) {
        // Steps back, overwrites the character with a space and steps back again. Characters that
        // were already in the prompt's brackets are not counted in `echoed` and stay on the
        // screen.
        termWrite("\b \b");
        --echoed;
      }
    }
    w->selectFrom = w->selectTo = selection ? w->selectFrom : w->selectTo;
    return 0;
  }
  // Back, Return and Tab also arrive as wm::Char with values below 32; dropping those here keeps
  // them out of the text.
  if (message != wm::Char || wParam < 32 || (w->style & ws::EditReadOnly)) return 0;
  // Typing replaces the selection (the whole value when the field took the focus).
  if (selection)
    w->text.erase(static_cast<size_t>(w->selectFrom), static_cast<size_t>(w->selectTo - w->selectFrom));
  int32_t at = w->selectFrom;
  // The selection is already gone, so a full field can be typed over: with a limit of 5 and
  // "Hello" selected, J leaves "J". If the text is still at the limit, the character is dropped.
  if (static_cast<int32_t>(w->text.size()) >= w->limit) {
    w->selectTo = at;
    return 0;
  }
  w->text.insert(static_cast<size_t>(at), 1, static_cast<char>(wParam));
  w->selectFrom = w->selectTo = at + 1;
  // Password characters are neither shown nor counted, so Backspace has nothing to rub out for
  // them.
  if (!isPassword(w)) {
    termWrite(std::string(1, static_cast<char>(wParam)));
    ++echoed;
  }
  return 0;
}

// Hands a message to the window's procedure and, when that returns kPassOn, to defaultMessage,
// unless the procedure already ran the default through callDefault. Any other result is returned
// as it is.
intptr_t deliver(WinObject* w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!isLive(w)) return 0;
  if (w->proc != nullptr) {
    dispatching.push_back(Dispatch{w, message, false});
    intptr_t result = w->proc(w, message, wParam, lParam);
    // Nested messages have popped their own entries by now, so the last one is ours again. It is
    // read from the vector afresh because nested pushes may have moved the entries.
    bool done = dispatching.back().defaultDone;
    dispatching.pop_back();
    if (result != kPassOn || done) return result == kPassOn ? 0 : result;
    // The procedure may have destroyed its own window.
    if (!isLive(w)) return 0;
  }
  return defaultMessage(w, message, wParam, lParam);
}

intptr_t sendMessage(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return deliver(window, message, wParam, lParam);
}

// Finds the innermost running dispatch of this window and message. A second request for it returns
// 0; with no such dispatch the default simply runs.
intptr_t callDefault(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!isLive(window)) return 0;
  for (auto it = dispatching.rbegin(); it != dispatching.rend(); ++it) {
    if (it->window != window || it->message != message) continue;
    if (it->defaultDone) return 0;
    // Marked before the default runs, since that can call procedures which come back here.
    it->defaultDone = true;
    break;
  }
  return defaultMessage(window, message, wParam, lParam);
}

// Expects the name in upper case, as upperText gives it. A name it does not know becomes a static
// text.
Control controlOf(const std::string& name, uint32_t style) {
  if (name == "EDIT" || name == "RICHEDIT50W") return Control::Edit;
  if (name == "BUTTON")
    return (style & ws::ButtonTypeMask) == ws::ButtonCheckBox ? Control::CheckBox : Control::Button;
  if (name == "COMBOBOX") return Control::Combo;
  return Control::Static;
}

bool registerClass(StrRef name, WinProc proc, bool, uint32_t) {
  if (strValid(name) || name.len == 0) return false;
  std::string key = upperText(name);
  for (WindowClass& c : classes)
    if (c.name == key) {
      // Only windows created from now on get the new procedure; existing ones keep the copy made
      // in createWindow.
      c.proc = proc;
      return true;
    }
  classes.push_back(WindowClass{key, proc});
  return true;
}

bool classRegistered(StrRef name) { return !strValid(name) && classOf(name) != nullptr; }

// A status window (a top-level static text) is one line on standard error.
void writeStatusLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    line += c == '\n' ? ' ' : c;
  }
  termWriteError(line + "\n");
}

// A registered class makes a top-level window, with desc.parent as its owner; any other name makes
// a built-in control. The procedure gets no message during creation.
WinHandle createWindow(const WindowDesc& desc) {
  const WindowClass* own = classOf(desc.className);
  std::string name = upperText(desc.className);
  auto w = std::make_unique<WinObject>();
  w->control = own ? Control::TopLevel : controlOf(name, desc.style);
  if (!strValid(desc.title) && desc.title.ptr) w->text.assign(desc.title.ptr, desc.title.len);
  // A parent that is no longer live counts as none.
  w->parent = isLive(desc.parent) ? desc.parent : nullptr;
  w->proc = own ? own->proc : nullptr;
  w->rect = WinRect{desc.x, desc.y, desc.width, desc.height};
  w->style = desc.style;
  w->exStyle = desc.exStyle;
  w->id = desc.controlId;
  w->limit = 32767;
  w->selected = -1;
  w->alive = true;
  w->visible = (desc.style & ws::Visible) != 0;
  w->enabled = (desc.style & ws::Disabled) == 0;
  if (w->control == Control::Static && w->parent == nullptr) writeStatusLine(w->text);
  // The list owns the object through a pointer, so the handle stays good when the vector grows.
  windows.push_back(std::move(w));
  return windows.back().get();
}

// Tells the window first and then its controls, nested ones included. Procedures are called
// directly, without default handling. The loop goes by index because a procedure may create
// windows and so move the vector's storage.
void sendDestroy(WinObject* w) {
  if (!isLive(w)) return;
  if (w->proc) w->proc(w, wm::Destroy, 0, 0);
  for (size_t i = 0; i < windows.size(); ++i) {
    WinObject* child = windows[i].get();
    if (child->alive && child->parent == w && child->control != Control::TopLevel) sendDestroy(child);
  }
}

// Destroys owned top-level windows first, then sends wm::Destroy, and only then marks the window
// dead, so its procedure can still read texts and controls while it handles the message.
void destroyWindow(WinHandle window) {
  if (!isLive(window)) return;
  for (size_t i = 0; i < windows.size(); ++i) {
    WinObject* owned = windows[i].get();
    if (owned->alive && owned->parent == window && owned->control == Control::TopLevel) destroyWindow(owned);
  }
  // A procedure of an owned window may have destroyed this one meanwhile.
  if (!isLive(window)) return;
  sendDestroy(window);
  for (const auto& w : windows) {
    if (w.get() != window && w->parent != window) continue;
    w->alive = false;
    // The focus is dropped without wm::KillFocus; until it is set again, keys go to topForm.
    if (focus == w.get()) focus = nullptr;
  }
  // Whatever comes next on the terminal starts on a line of its own.
  if (window->control == Control::TopLevel && window->announced) termWrite("\n");
}

bool isWindow(WinHandle window) { return isLive(window); }

void raiseWindow(WinHandle) {}

void showWindow(WinHandle window, int mode) {
  if (!isLive(window)) return;
  // Every mode other than sw::Hide counts as shown.
  window->visible = mode != sw::Hide;
  // A form says its title once, when it first shows.
  if (window->visible && window->control == Control::TopLevel && !window->announced) {
    window->announced = true;
    if (!window->text.empty()) termWrite("\n" + window->text + "\n");
  }
  // A window shown is the active one: it takes the focus unless one of its
  // controls holds it.
  if (window->visible && window->control == Control::TopLevel && window->enabled &&
      !(isLive(focus) && (focus == window || focus->parent == window)))
    setFocus(window);
}

void updateWindow(WinHandle) {}
void invalidate(WinHandle) {}

void enableWindow(WinHandle window, bool enable) {
  if (isLive(window)) window->enabled = enable;
}

bool isWindowEnabled(WinHandle window) { return isLive(window) && window->enabled; }

void setFocus(WinHandle window) {
  if (!isLive(window) || window == focus) return;
  WinObject* previous = isLive(focus) ? focus : nullptr;
  // Changed before wm::KillFocus goes out, so the field being left already sees the new holder in
  // getFocus.
  focus = window;
  if (previous) deliver(previous, wm::KillFocus, reinterpret_cast<uintptr_t>(window), 0);
  // The handler of wm::KillFocus may have moved the focus again or destroyed the window; its
  // choice stands.
  if (focus != window || !isLive(window)) return;
  if (window->control == Control::Edit || window->control == Control::Combo ||
      window->control == Control::CheckBox)
    prompted = window;
  // The prompt is only noted so far, so a text set while handling wm::SetFocus still appears in
  // it.
  deliver(window, wm::SetFocus, reinterpret_cast<uintptr_t>(previous), 0);
}

WinHandle getFocus() { return isLive(focus) ? focus : nullptr; }

// An owner is not a parent: a top-level window gives null even when it has one.
WinHandle getParent(WinHandle window) {
  if (!isLive(window) || window->control == Control::TopLevel) return nullptr;
  return window->parent;
}

// With duplicate ids the control created first is returned.
WinHandle getDlgItem(WinHandle parent, int id) {
  for (const auto& w : windows)
    if (w->alive && w->parent == parent && w->control != Control::TopLevel && w->id == id) return w.get();
  return nullptr;
}

int getDlgCtrlId(WinHandle window) { return isLive(window) ? window->id : 0; }

// Returns the procedure it replaces, which is null for a built-in control not yet given one and
// also for a dead handle.
WinProc setWindowProc(WinHandle window, WinProc proc) {
  if (!isLive(window)) return nullptr;
  WinProc previous = window->proc;
  window->proc = proc;
  return previous;
}

// The topmost form still shown: it hears the keys when no field has the focus.
WinObject* topForm() {
  // Topmost means created last, since raiseWindow does not reorder the list. Status lines are
  // static controls and are not considered.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if ((*it)->alive && (*it)->control == Control::TopLevel && (*it)->visible) return it->get();
  return nullptr;
}

// A yes or no letter on a check box ticks or clears it as Space would.
bool yesNoKey(const WinObject* box, const TermKey& key) {
  if (box->control != Control::CheckBox) return false;
  bool yes = std::strchr("yYsS1", key.typed) != nullptr;
  bool no = std::strchr("nN0", key.typed) != nullptr;
  // strchr also finds the terminating zero, so a key that types nothing must be ruled out. A
  // letter matching the present state is not turned into Space, so y on a ticked box does not
  // clear it.
  return key.typed != 0 && ((yes && !box->checked) || (no && box->checked));
}

// One key as the window system delivers it: key down, the character it
// types, key up (Shift around it for Shift+Tab).
void deliverKey(const TermKey& key) {
  // The target is fixed for the whole key: when Tab moves the focus on key down, the key up still
  // goes to the field that was left. Liveness is tested before each later message because a
  // handler may destroy the target.
  WinObject* target = isLive(focus) ? focus : topForm();
  if (target == nullptr) return;
  uint16_t virtualKey = yesNoKey(target, key) ? vk::Space : key.virtualKey;
  if (key.shift) deliver(target, wm::KeyDown, vk::Shift, 0);
  // An "a" gives key down 65, character 97 and key up 65. A character without a virtual key skips
  // the key down, while an unrecognised sequence, with neither, sends one with 0.
  if (isLive(target) && (virtualKey != 0 || key.typed == 0)) deliver(target, wm::KeyDown, virtualKey, 0);
  if (isLive(target) && key.typed != 0 && target->control != Control::CheckBox)
    deliver(target, wm::Char, key.typed, 0);
  if (isLive(target)) deliver(target, wm::KeyUp, virtualKey, 0);
  if (key.shift && isLive(target)) deliver(target, wm::KeyUp, vk::Shift, 0);
}

// One key per call: what it does (a focus move, a posted message) is seen
// by the form before the next key is read.
void processEvents(bool wait) {
  // With no visible form this returns at once, even when asked to wait, and leaves the terminal's
  // mode alone.
  if (topForm() == nullptr) return;
  termRaw();
  flushPrompt();
  TermKey key{};
  if (!termReadKey(key, wait ? kWaitMs : 0)) return;
  deliverKey(key);
}

WinRect windowRect(WinHandle window) {
  if (!isLive(window)) return WinRect{0, 0, 0, 0};
  WinRect r = window->rect;
  // Adds the origins of the parents up to the form: a control at 10,20 in a form at 100,50 is at
  // 110,70. A top-level position is already on the screen, so its owner's is not added.
  for (WinObject* up = window->control == Control::TopLevel ? nullptr : window->parent; up;
       up = up->control == Control::TopLevel ? nullptr : up->parent) {
    r.x += up->rect.x;
    r.y += up->rect.y;
  }
  return r;
}

WinRect clientRect(WinHandle window) {
  if (!isLive(window)) return WinRect{0, 0, 0, 0};
  return WinRect{0, 0, window->rect.width, window->rect.height};
}

WinRect workArea() { return kScreen; }

// Point 115,75 in a control whose screen origin is 110,70 becomes 5,5. A dead handle has a zero
// rectangle and leaves the point unchanged.
void screenToClient(WinHandle window, int32_t& x, int32_t& y) {
  WinRect r = windowRect(window);
  x -= r.x;
  y -= r.y;
}

void cursorPos(int32_t& x, int32_t& y) { x = y = 0; }

// Windows have no frame here, which is why clientRect has the full size of the window.
void frameExtent(uint32_t, uint32_t, bool, int32_t& width, int32_t& height) { width = height = 0; }

void moveWindow(WinHandle window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (isLive(window)) window->rect = WinRect{x, y, width, height};
}

void showScrollBar(WinHandle, int, bool) {}

// Bars are 0 and 1, the rows of `scroll`; other numbers are ignored. The stored position is not
// adjusted to the new range.
void setScrollRange(WinHandle window, int bar, int32_t minimum, int32_t maximum, int32_t) {
  if (!isLive(window) || bar < 0 || bar > 1) return;
  window->scroll[bar][0] = minimum;
  window->scroll[bar][1] = maximum;
}

bool scrollInfo(WinHandle window, int bar, int32_t& minimum, int32_t& maximum, int32_t& position,
                int32_t& track) {
  if (!isLive(window) || bar < 0 || bar > 1) return false;
  minimum = window->scroll[bar][0];
  maximum = window->scroll[bar][1];
  // No thumb is ever dragged here, so the track position is the set position.
  position = track = window->scroll[bar][2];
  return true;
}

void setScrollPos(WinHandle window, int bar, int32_t position) {
  if (isLive(window) && bar >= 0 && bar <= 1) window->scroll[bar][2] = position;
}

void scrollContent(WinHandle, int32_t, int32_t) {}

// Cuts the text to fit and always ends it with a zero: "Hello" into a capacity of 4 gives "Hel"
// and returns 3. Returns -1 when there is no room even for the zero.
int32_t copyOut(const std::string& text, char* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 0) return -1;
  int32_t length = static_cast<int32_t>(text.size()) < capacity - 1 ? static_cast<int32_t>(text.size()) : capacity - 1;
  std::memcpy(buffer, text.data(), static_cast<size_t>(length));
  buffer[length] = 0;
  return length;
}

int32_t getText(WinHandle window, char* buffer, int32_t capacity) {
  return isLive(window) ? copyOut(window->text, buffer, capacity) : -1;
}

int32_t textLength(WinHandle window) { return isLive(window) ? static_cast<int32_t>(window->text.size()) : -1; }

bool setText(WinHandle window, StrRef text) {
  if (!isLive(window) || strValid(text)) return false;
  std::string value(text.ptr ? text.ptr : "", text.ptr ? text.len : 0);
  // A text set again unchanged keeps the selection.
  if (value == window->text) return true;
  window->text = value;
  // A new text puts the caret at its end with nothing selected. The limit is not applied here; it
  // bounds typing only.
  window->selectFrom = window->selectTo = static_cast<int32_t>(value.size());
  return true;
}

void setChecked(WinHandle button, bool checked) {
  if (isLive(button)) button->checked = checked;
}

bool isChecked(WinHandle button) { return isLive(button) && button->checked; }

void setFont(WinHandle, GdiHandle) {}

void limitText(WinHandle edit, int32_t characters) {
  // Zero or less restores the default that createWindow sets. A longer text already there is not
  // cut.
  if (isLive(edit)) edit->limit = characters > 0 ? characters : 32767;
}

// A negative `from` drops the selection and leaves the caret at its end; a negative or too large
// `to` means the end of the text. So 0 and -1 on "Anna" select 0 to 4, and the next character
// typed replaces the whole value.
void selectText(WinHandle edit, int32_t from, int32_t to) {
  if (!isLive(edit)) return;
  int32_t length = static_cast<int32_t>(edit->text.size());
  if (from < 0) {
    edit->selectFrom = edit->selectTo;
    return;
  }
  if (to < 0 || to > length) to = length;
  if (from > to) from = to;
  edit->selectFrom = from;
  edit->selectTo = to;
}

uint32_t eventMask(WinHandle richEdit) { return isLive(richEdit) ? richEdit->eventMask : 0; }

void setEventMask(WinHandle richEdit, uint32_t mask) {
  if (isLive(richEdit)) richEdit->eventMask = mask;
}

// Appends in the order of the calls and returns the new item's index.
int32_t comboAdd(WinHandle combo, StrRef text) {
  if (!isLive(combo) || strValid(text)) return -1;
  combo->items.emplace_back(text.ptr ? text.ptr : "", text.ptr ? text.len : 0);
  return static_cast<int32_t>(combo->items.size()) - 1;
}

int32_t comboCount(WinHandle combo) { return isLive(combo) ? static_cast<int32_t>(combo->items.size()) : 0; }

// The selection is derived from the text: the first item equal to it, or -1. Setting or typing an
// item's exact text therefore selects it, and of duplicates the first is reported.
int32_t comboSelected(WinHandle combo) {
  if (!isLive(combo)) return -1;
  for (size_t i = 0; i < combo->items.size(); ++i)
    if (combo->items[i] == combo->text) return static_cast<int32_t>(i);
  return -1;
}

int32_t comboItemText(WinHandle combo, int32_t index, char* buffer, int32_t capacity) {
  if (!isLive(combo) || index < 0 || index >= static_cast<int32_t>(combo->items.size())) return -1;
  return copyOut(combo->items[static_cast<size_t>(index)], buffer, capacity);
}

// The length leaves out the closing zero, so a buffer for comboItemText needs one byte more.
int32_t comboItemLength(WinHandle combo, int32_t index) {
  if (!isLive(combo) || index < 0 || index >= static_cast<int32_t>(combo->items.size())) return -1;
  return static_cast<int32_t>(combo->items[static_cast<size_t>(index)].size());
}

}  // namespace

// Must not be called from a window procedure, because deliver still needs its entry in
// `dispatching` afterwards. Clearing `windows` frees the objects, so all earlier handles end here.
void termWindowsShutdown() {
  // Newest first. Destroying one window can destroy others it owns, so `alive` is tested again at
  // each step; entries are not removed meanwhile, so the index stays valid.
  for (size_t i = windows.size(); i > 0; --i)
    if (windows[i - 1]->alive && windows[i - 1]->control == Control::TopLevel) destroyWindow(windows[i - 1].get());
  windows.clear();
  classes.clear();
  dispatching.clear();
  focus = prompted = nullptr;
}

// Sets only the window and control entries; termFillDialogOps sets the others, and neither depends
// on running first.
void termFillWindowOps(PlatformOps& ops) {
  ops.registerClass = registerClass;
  ops.classRegistered = classRegistered;
  ops.createWindow = createWindow;
  ops.destroyWindow = destroyWindow;
  ops.isWindow = isWindow;
  ops.raiseWindow = raiseWindow;
  ops.showWindow = showWindow;
  ops.updateWindow = updateWindow;
  ops.invalidate = invalidate;
  ops.enableWindow = enableWindow;
  ops.isWindowEnabled = isWindowEnabled;
  ops.setFocus = setFocus;
  ops.getFocus = getFocus;
  ops.getParent = getParent;
  ops.getDlgItem = getDlgItem;
  ops.getDlgCtrlId = getDlgCtrlId;
  ops.setWindowProc = setWindowProc;
  ops.processEvents = processEvents;
  ops.sendMessage = sendMessage;
  ops.callDefault = callDefault;
  ops.windowRect = windowRect;
  ops.clientRect = clientRect;
  ops.workArea = workArea;
  ops.screenToClient = screenToClient;
  ops.cursorPos = cursorPos;
  ops.frameExtent = frameExtent;
  ops.moveWindow = moveWindow;
  ops.showScrollBar = showScrollBar;
  ops.setScrollRange = setScrollRange;
  ops.scrollInfo = scrollInfo;
  ops.setScrollPos = setScrollPos;
  ops.scrollContent = scrollContent;
  ops.getText = getText;
  ops.textLength = textLength;
  ops.setText = setText;
  ops.setChecked = setChecked;
  ops.isChecked = isChecked;
  ops.setFont = setFont;
  ops.limitText = limitText;
  ops.selectText = selectText;
  ops.eventMask = eventMask;
  ops.setEventMask = setEventMask;
  ops.comboAdd = comboAdd;
  ops.comboCount = comboCount;
  ops.comboSelected = comboSelected;
  ops.comboItemText = comboItemText;
  ops.comboItemLength = comboItemLength;
}
