// Qt backend: windows and controls, and Qt events turned into messages for the window procedures.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <vector>

#include "ui/platform/qt/qtshared.h"

namespace {

// Maps window handles onto Qt widgets and turns Qt events into messages for the window procedures.
// createWindow builds the widget, records it in `live` and `owners`, and puts the shared
// EventBridge on it; the bridge then feeds events through deliver, and control signals reach the
// form through sendCommand. A procedure may destroy windows during a message, so code checks
// isLive again after calling one. Destroying takes a window out of `live` at once but leaves the
// widget to Qt's deferred deletion, whose destroyed signal frees the WinObject. The bridge must
// exist before the first window is made.
enum class Control { TopLevel, Edit, RichEdit, Button, CheckBox, Combo, Static };

}  // namespace

struct WinObject {
  // A QPointer turns null when Qt deletes the widget, which isLive relies on.
  QPointer<QWidget> widget;  // the frame of a top-level window, or the control
  // For a control this is the control itself.
  QWidget* client;           // where child controls live (the frame's viewport)
  // Indexed by sb::Horz and sb::Vert; set for top-level windows and null for controls.
  QScrollBar* bars[2];
  Control control;
  // Null for a built-in control without a registered class or a later setWindowProc; Qt then
  // handles its events alone.
  WinProc proc;
  // Not reset when the parent goes away, so it has to pass isLive before its fields are used.
  WinObject* parent;  // the owner of a top-level window, the form of a control
  int id;
  uint32_t style;
  uint32_t exStyle;
  uint32_t eventMask;
  // One entry per bar. scrollPos is the position the program set, scrollTrack the one the user
  // last asked for.
  int32_t scrollMin[2], scrollMax[2], scrollPos[2], scrollTrack[2];
};

namespace {

// createWindow copies the procedure into the window, so registering a name again affects later
// windows and not existing ones.
struct WindowClass {
  WinProc proc;
  bool hasBackground;
  QColor background;
};

// One Qt event being handed to a procedure, so that the procedure can ask
// for the default handling of exactly that event.
struct Dispatch {
  WinObject* window;
  uint32_t message;
  QObject* receiver;
  QEvent* event;
  // Set by callDefault and read by deliver, so the default handling runs at most once per message
  // and the event then counts as consumed.
  bool defaultDone;
};

class EventBridge;

// Keyed by the exact bytes of the name, so upper and lower case differ.
QHash<QByteArray, WindowClass> classes;
QHash<QObject*, WinObject*> owners;  // widgets (and their inner parts) to their window
std::vector<WinObject*> live;        // creation order
// A stack, because a procedure can cause further events while it is still handling one.
std::vector<Dispatch> dispatching;
// The receiver and event that the filter must let through once callDefault has sent them back to
// Qt.
QObject* bypassReceiver = nullptr;
QEvent* bypassEvent = nullptr;
EventBridge* bridge = nullptr;

QString latin1(StrRef text) { return text.ptr ? QString::fromLatin1(text.ptr, text.len) : QString(); }
// The byte array holds its own copy, so a stored class name outlives the caller's text.
QByteArray className(StrRef name) { return QByteArray(name.ptr ? name.ptr : "", name.ptr ? name.len : 0); }
QColor toQt(uint32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// Compares addresses before reading any field, so a handle whose object was already freed is
// refused without being touched. The cost is a linear search on each call.
bool isLive(WinHandle window) {
  if (window == nullptr) return false;
  for (WinObject* w : live)
    if (w == window) return w->widget != nullptr;
  return false;
}

WinObject* ownerOf(QObject* object) { return owners.value(object, nullptr); }

// Removes the bookkeeping only; the caller frees the object. `owners` is scanned in full because a
// window can have several entries, such as a combo and its line edit.
void forget(WinObject* window) {
  for (auto it = live.begin(); it != live.end(); ++it) {
    if (*it == window) {
      live.erase(it);
      break;
    }
  }
  for (auto it = owners.begin(); it != owners.end();) {
    if (it.value() == window)
      it = owners.erase(it);
    else
      ++it;
  }
}

// Packs x into the low and y into the high 16 bits: (5, 3) becomes 0x00030005. The masks keep a
// negative x from spilling into y, so -1 is sent as 0xFFFF.
int32_t packedMouse(const QMouseEvent* event) {
  QPoint at = event->position().toPoint();
  return static_cast<int32_t>((static_cast<uint32_t>(at.y()) & 0xFFFF) << 16 |
                              (static_cast<uint32_t>(at.x()) & 0xFFFF));
}

// Gives 0 for a key without a counterpart; the key message is still sent with that 0. F5 becomes
// vk::F1 + 4.
uint16_t virtualKey(const QKeyEvent* event) {
  int key = event->key();
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<uint16_t>(vk::F1 + (key - Qt::Key_F1));
  // Qt numbers these keys by their ASCII capitals and digits, so the code passes through
  // unchanged, whatever the Shift state.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return static_cast<uint16_t>(key);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::Return;
    // Qt reports Shift+Tab as a key of its own; both are Tab here, and the Shift state is not
    // passed along.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vk::Tab;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_Backspace: return vk::Back;
    case Qt::Key_Space: return vk::Space;
    case Qt::Key_PageUp: return vk::Prior;
    case Qt::Key_PageDown: return vk::Next;
    case Qt::Key_End: return vk::End;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Insert: return vk::Insert;
    case Qt::Key_Delete: return vk::Delete;
    case Qt::Key_Shift: return vk::Shift;
    case Qt::Key_Control: return vk::Control;
    case Qt::Key_Alt: return vk::Menu;
    default: return 0;
  }
}

// The character a key press types (0 for none): its Latin-1 text, or for
// Ctrl with @ to _ the control code.
uint8_t typedCharacter(const QKeyEvent* event) {
  Qt::KeyboardModifiers mods = event->modifiers();
  int key = event->key();
  // Ctrl+C is 0x43 - 0x40 = 3 and Ctrl+[ is 0x1B. Ctrl+@ gives 0, which the caller takes as no
  // character.
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_At &&
      key <= Qt::Key_Underscore)
    return static_cast<uint8_t>(key - Qt::Key_At);
  // Reached by letters when Alt is down together with Ctrl; they give the same control codes,
  // Ctrl+Alt+A being 1.
  if ((mods & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
    return static_cast<uint8_t>(key - Qt::Key_A + 1);
  QString text = event->text();
  // Characters beyond Latin-1 do not fit the one-byte message and produce none. Of a longer text
  // just the first unit counts.
  if (text.isEmpty() || text.at(0).unicode() > 0xFF) return 0;
  return static_cast<uint8_t>(text.at(0).unicode());
}

// Hands a message to the window's procedure; true when it was consumed
// (or its default handling already ran).
bool deliver(WinObject* window, uint32_t message, uintptr_t wParam, intptr_t lParam, QObject* receiver,
             QEvent* event, intptr_t* result = nullptr) {
  // Without a procedure the event is reported as not consumed, so Qt carries on with it.
  if (window->proc == nullptr) return false;
  // The entry must be in place before the call, because callDefault searches for it by window and
  // message.
  dispatching.push_back(Dispatch{window, message, receiver, event, false});
  intptr_t answer = window->proc(window, message, wParam, lParam);
  // Read through back() and not through a reference held from before: nested messages push onto
  // the same vector and may move its storage.
  bool done = dispatching.back().defaultDone;
  dispatching.pop_back();
  if (result) *result = answer;
  return done || answer != kPassOn;
}

void destroyWindow(WinHandle window);

// The default handling of a message that is not the event being dispatched.
intptr_t defaultMessage(WinObject* window, uint32_t message, uintptr_t, intptr_t) {
  // Close is the one message with a default effect here, so a close request that the procedure
  // passes on destroys the window.
  if (message == wm::Close) destroyWindow(window);
  return 0;
}

// Calls the procedure directly, without a Dispatch entry, since no Qt event stands behind the
// message. A pass-on answer is replaced by the default's result.
intptr_t sendMessage(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!isLive(window)) return 0;
  if (window->proc != nullptr) {
    intptr_t result = window->proc(window, message, wParam, lParam);
    if (result != kPassOn) return result;
    // The procedure may have destroyed the window before passing the message on.
    if (!isLive(window)) return 0;
  }
  return defaultMessage(window, message, wParam, lParam);
}

intptr_t callDefault(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!isLive(window)) return 0;
  // Searches from the innermost message outwards, so a nested message of the same kind gets its
  // own event and not the outer one.
  for (auto it = dispatching.rbegin(); it != dispatching.rend(); ++it) {
    if (it->window != window || it->message != message) continue;
    if (it->defaultDone) return 0;
    // Marked before sending, so a repeated request during the default handling returns 0 and does
    // not recurse.
    it->defaultDone = true;
    QObject* previousReceiver = bypassReceiver;
    QEvent* previousEvent = bypassEvent;
    bypassReceiver = it->receiver;
    bypassEvent = it->event;
    // Sends the same event again; eventFilter recognises the pair and lets Qt's own handler run.
    // `it` must not be used after this call, since nested messages can reallocate the vector.
    QCoreApplication::sendEvent(it->receiver, it->event);
    // Restores the earlier pair and does not clear it, because this call may be nested in another
    // default handling.
    bypassReceiver = previousReceiver;
    bypassEvent = previousEvent;
    return 0;
  }
  return defaultMessage(window, message, wParam, lParam);
}

// Packs the notification above the low 16 bits of the control's id: notification 1 from control 5
// gives 0x00010005. The handle travels in lParam.
void sendCommand(WinObject* control, uint16_t notification) {
  if (!isLive(control) || control->parent == nullptr) return;
  uintptr_t wParam =
      static_cast<uintptr_t>(notification) << 16 | (static_cast<uint32_t>(control->id) & 0xFFFF);
  sendMessage(control->parent, wm::Command, wParam, reinterpret_cast<intptr_t>(control));
}

// Asks the form for a control's colours and shows them.
void requestColours(WinObject* control) {
  if (!isLive(control) || control->parent == nullptr || control->parent->proc == nullptr) return;
  uint32_t message = wm::CtlColorStatic;
  // A read-only or disabled field asks with the static message, so the form can colour it like a
  // label.
  bool readOnly = (control->style & ws::EditReadOnly) || !control->widget->isEnabled();
  if ((control->control == Control::Edit || control->control == Control::RichEdit ||
       control->control == Control::Combo) &&
      !readOnly)
    message = wm::CtlColorEdit;
  if (control->control == Control::Button) message = wm::CtlColorBtn;
  // The surface has no painter: the procedure's colour calls are recorded, and its drawing calls
  // do nothing.
  PaintDc dc = qtPaintOpen(nullptr, control->widget.data());
  intptr_t result = sendMessage(control->parent, message, reinterpret_cast<uintptr_t>(dc),
                                reinterpret_cast<intptr_t>(control));
  // The form may destroy the control while answering. The surface still has to be released, but
  // the widget must not be touched.
  if (!isLive(control)) {
    qtPaintClose(dc);
    return;
  }
  QWidget* widget = control->widget;
  // Starts from the application's palette for this kind of widget, so colours of an earlier answer
  // do not linger.
  QPalette palette = QApplication::palette(widget);
  uint32_t brushColour = 0, text = 0, back = 0;
  // The answer is treated as a brush handle only after qtBrushColour has recognised it; any other
  // value means the form has no wish.
  bool hasBrush =
      result != kPassOn && result != 0 && qtBrushColour(reinterpret_cast<GdiHandle>(result), brushColour);
  if (hasBrush) {
    // A background colour set on the surface wins over the brush's own colour.
    QColor background = toQt(qtPaintBackColour(dc, back) ? back : brushColour);
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button}) {
      palette.setColor(QPalette::Active, role, background);
      palette.setColor(QPalette::Inactive, role, background);
      // The disabled group gets the same colour, or Qt would switch to its own shade once the
      // control is disabled.
      palette.setColor(QPalette::Disabled, role, background);
    }
    if (qtPaintTextColour(dc, text)) {
      for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, toQt(text));
        palette.setColor(QPalette::Inactive, role, toQt(text));
        palette.setColor(QPalette::Disabled, role, toQt(text));
      }
    }
    // Labels and check boxes do not fill their background by themselves, so the brush would not
    // show without this.
    widget->setAutoFillBackground(control->control == Control::Static ||
                                  control->control == Control::CheckBox);
    widget->setPalette(palette);
  } else {
    // Without a brush the control returns to the default palette, and a text colour set alone has
    // no effect.
    widget->setPalette(QPalette());
  }
  qtPaintClose(dc);
}

// Places the viewport and the scroll bars inside a top-level frame.
void layoutFrame(WinObject* window) {
  QWidget* frame = window->widget;
  int extent = frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // isVisibleTo tells whether the bar would show along with the frame, so the layout is right even
  // while the frame is still hidden.
  bool horizontal = window->bars[sb::Horz]->isVisibleTo(frame);
  bool vertical = window->bars[sb::Vert]->isVisibleTo(frame);
  int width = frame->width() - (vertical ? extent : 0);
  int height = frame->height() - (horizontal ? extent : 0);
  // In a 200 by 100 frame with just a vertical bar 16 wide, the client gets 184 by 100 and the bar
  // starts at x 184. The clamp to 0 covers frames smaller than a bar.
  window->client->setGeometry(0, 0, width < 0 ? 0 : width, height < 0 ? 0 : height);
  window->bars[sb::Horz]->setGeometry(0, height, width, extent);
  window->bars[sb::Vert]->setGeometry(width, 0, extent, height);
}

// One filter object serves the widgets of all windows. Returning true stops the event; returning
// false hands it on to Qt.
class EventBridge : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    // This is the default handling that callDefault asked for; delivering it again would recurse
    // into the procedure.
    if (receiver == bypassReceiver && event == bypassEvent) return false;
    WinObject* window = ownerOf(receiver);
    // The window may have been forgotten, or its widget may be in the middle of destruction.
    if (window == nullptr || window->widget == nullptr) return false;
    QWidget* widget = window->widget;
    switch (event->type()) {
      case QEvent::FocusIn: return deliver(window, wm::SetFocus, 0, 0, receiver, event);
      case QEvent::FocusOut: return deliver(window, wm::KillFocus, 0, 0, receiver, event);
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys reach a top-level window only while it holds the focus itself.
        if (window->control == Control::TopLevel && QApplication::focusWidget() != widget) return false;
        if (event->type() == QEvent::ShortcutOverride) return false;
        bool consumed = deliver(window, wm::KeyDown, virtualKey(key), 0, receiver, event);
        // The key handler may have closed the window, so no character follows and the event is
        // kept from the dying widget.
        if (!isLive(window)) return true;
        if (uint8_t typed = typedCharacter(key)) {
          // deliver stands left of the ||, so the character is sent even when the key message was
          // consumed. Swapped, a consumed KeyDown would suppress it.
          consumed = deliver(window, wm::Char, typed, 0, receiver, event) || consumed;
        }
        return consumed;
      }
      case QEvent::KeyRelease: {
        if (window->control == Control::TopLevel && QApplication::focusWidget() != widget) return false;
        return deliver(window, wm::KeyUp, virtualKey(static_cast<QKeyEvent*>(event)), 0, receiver, event);
      }
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
          return deliver(window, wm::LButtonDown, 0, packedMouse(mouse), receiver, event);
        if (mouse->button() == Qt::RightButton)
          return deliver(window, wm::RButtonDown, 0, packedMouse(mouse), receiver, event);
        return false;
      }
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        bool consumed = deliver(window, wm::LButtonUp, 0, packedMouse(mouse), receiver, event);
        // A click on a link is reported to the form only when the program set this bit with
        // setEventMask, and after the control's own procedure has seen the button release.
        if (window->control == Control::RichEdit && isLive(window) && (window->eventMask & 0x04000000u)) {
          auto* edit = static_cast<QTextEdit*>(widget);
          if (!edit->anchorAt(mouse->position().toPoint()).isEmpty() && window->parent) {
            // Lives on the stack, so the form may use it just while the message is being handled.
            NotifyInfo info{window, window->id, notify::Link, wm::LButtonUp};
            sendMessage(window->parent, wm::Notify, static_cast<uintptr_t>(window->id),
                        reinterpret_cast<intptr_t>(&info));
          }
        }
        return consumed;
      }
      case QEvent::Close:
        if (receiver != widget || window->control != Control::TopLevel) return false;
        // A procedure that handles Close decides for itself what happens; otherwise the window is
        // destroyed here.
        if (!deliver(window, wm::Close, 0, 0, receiver, event)) destroyWindow(window);
        // Ignoring the event and stopping it keeps Qt from closing the widget as well. The event
        // and widget are still valid after destroyWindow, because deletion is deferred.
        event->ignore();
        return true;
      case QEvent::Resize:
        if (receiver != widget) return false;
        if (window->control == Control::TopLevel) {
          // The layout comes first, so the procedure is told the new client size without the
          // scroll bars. A client of 300 by 200 is sent as 200 << 16 | 300.
          layoutFrame(window);
          QSize size = window->client->size();
          deliver(window, wm::Size, 0,
                  static_cast<intptr_t>((size.height() & 0xFFFF) << 16 | (size.width() & 0xFFFF)), receiver,
                  event);
        }
        return false;
      case QEvent::Paint: {
        if (receiver != widget || window->control == Control::RichEdit) return false;
        // An owner-drawn button is painted by its form, which needs a procedure for that;
        // otherwise the button falls through to the normal path.
        bool ownerDraw = window->control == Control::Button &&
                         (window->style & ws::ButtonTypeMask) == ws::ButtonOwnerDraw && window->parent &&
                         window->parent->proc;
        // No painter is opened when nobody will use it, and Qt draws the control.
        if (window->proc == nullptr && !ownerDraw) return false;
        QPainter painter(widget);
        PaintDc dc = qtPaintOpen(&painter, widget);
        bool consumed = false;
        if (ownerDraw) {
          auto* button = static_cast<QAbstractButton*>(widget);
          DrawItemInfo info{window->id,
                            window,
                            dc,
                            WinRect{0, 0, widget->width(), widget->height()},
                            button->isDown(),
                            !button->isEnabled(),
                            button->hasFocus()};
          // Any nonzero answer means the form drew the button. A pass-on reaches this point as 0
          // through sendMessage, and Qt then draws its usual button.
          consumed = sendMessage(window->parent, wm::DrawItem, static_cast<uintptr_t>(window->id),
                                 reinterpret_cast<intptr_t>(&info)) != 0;
        } else {
          consumed = deliver(window, wm::Paint, reinterpret_cast<uintptr_t>(dc), 0, receiver, event);
        }
        // The surface refers to the local painter, so a procedure must not keep the handle after
        // the message.
        qtPaintClose(dc);
        return consumed;
      }
      case QEvent::Show:
      case QEvent::EnabledChange:
        // Enabling or disabling changes which colour message is sent, so the colours are asked for
        // again; the first showing fetches them initially.
        if (receiver == widget && window->control != Control::TopLevel) requestColours(window);
        return false;
      default: return false;
    }
  }
};

// A check box whose tick only the program changes (the platform's plain
// check box, as opposed to one that toggles itself).
class PlainCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  // A click calls this to move the tick. Left empty, the tick stays while the clicked signal still
  // goes out, so the form hears of it and can call setChecked.
  void nextCheckState() override {}
};

// The filter is the shared bridge, which qtFillWindowOps must have made before.
void watch(WinObject* window, QObject* part) {
  owners.insert(part, window);
  part->installEventFilter(bridge);
}

QWidget* parentWidget(WinObject* parent) { return parent ? parent->client : nullptr; }

WinObject* makeObject(Control control, const WindowDesc& desc) {
  // The braces zero the fields, which later code counts on: a null client marks a control, and a
  // null procedure one that Qt handles alone.
  auto* window = new WinObject{};
  window->control = control;
  window->style = desc.style;
  window->exStyle = desc.exStyle;
  window->id = desc.controlId;
  // A stale owner handle is dropped here, so a top-level window is then made without an owner.
  window->parent = isLive(desc.parent) ? desc.parent : nullptr;
  return window;
}

QWidget* makeTopLevel(WinObject* window, const WindowDesc& desc, const WindowClass* windowClass) {
  QWidget* owner = window->parent ? window->parent->widget.data() : nullptr;
  bool isStatic = desc.className.view() == "STATIC";
  QWidget* frame = isStatic ? new QFrame(owner) : new QWidget(owner);
  Qt::WindowFlags flags = Qt::Window;
  // The whole mask is compared, so a style with just some of the caption's bits does not get a
  // title bar.
  if ((desc.style & ws::Caption) == ws::Caption) {
    flags |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (desc.style & ws::SysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (desc.style & ws::MinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    // The maximize button needs a sizing border too, as a window without one is given a fixed size
    // below.
    if ((desc.style & ws::MaximizeBox) && (desc.style & ws::SizeBorder))
      flags |= Qt::WindowMaximizeButtonHint;
  } else if (desc.style & ws::Popup) {
    flags |= Qt::FramelessWindowHint;
  }
  if (desc.exStyle & ws::ExTopmost) flags |= Qt::WindowStaysOnTopHint;
  frame->setWindowFlags(flags);
  if (isStatic) static_cast<QFrame*>(frame)->setFrameShape(QFrame::Box);
  frame->setWindowTitle(latin1(desc.title));
  // Closing must not free the widget; destroyWindow schedules the deletion itself.
  frame->setAttribute(Qt::WA_DeleteOnClose, false);
  // Clicks and Tab do not move the focus to the frame, but an explicit setFocus still can.
  frame->setFocusPolicy(Qt::NoFocus);
  if (windowClass && windowClass->hasBackground) {
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, windowClass->background);
    frame->setPalette(palette);
    frame->setAutoFillBackground(true);
  }
  window->client = new QWidget(frame);
  window->client->setFocusPolicy(Qt::NoFocus);
  // Both bars are made even when the style asks for neither, so showScrollBar can reveal them
  // later.
  for (int bar : {sb::Horz, sb::Vert}) {
    auto* scroll = new QScrollBar(bar == sb::Horz ? Qt::Horizontal : Qt::Vertical, frame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setVisible((desc.style & (bar == sb::Horz ? ws::HScroll : ws::VScroll)) != 0);
    window->bars[bar] = scroll;
    QObject::connect(scroll, &QAbstractSlider::actionTriggered, scroll, [window, bar, scroll](int action) {
      int request;
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub: request = sb::LineUp; break;
        case QAbstractSlider::SliderSingleStepAdd: request = sb::LineDown; break;
        case QAbstractSlider::SliderPageStepSub: request = sb::PageUp; break;
        case QAbstractSlider::SliderPageStepAdd: request = sb::PageDown; break;
        case QAbstractSlider::SliderMove: request = sb::ThumbTrack; break;
        case QAbstractSlider::SliderToMinimum: request = sb::Top; break;
        case QAbstractSlider::SliderToMaximum: request = sb::Bottom; break;
        default: return;
      }
      // The procedure decides where the view goes; the bar follows it.
      window->scrollTrack[bar] = scroll->sliderPosition();
      scroll->setSliderPosition(window->scrollPos[bar]);
      // Just the low 16 bits of the wanted position fit in the message; the full value can be read
      // through scrollInfo.
      uintptr_t wParam =
          static_cast<uintptr_t>(window->scrollTrack[bar] & 0xFFFF) << 16 | static_cast<uint32_t>(request);
      sendMessage(window, bar == sb::Vert ? wm::VScroll : wm::HScroll, wParam,
                  reinterpret_cast<intptr_t>(nullptr));
    });
  }
  // A negative size means no preference and becomes 640 by 480.
  int width = desc.width < 0 ? 640 : desc.width;
  int height = desc.height < 0 ? 480 : desc.height;
  frame->setGeometry(desc.x, desc.y, width, height);
  // Without a sizing border the minimum and maximum are made equal; moveWindow recognises a fixed
  // window by that.
  if (!(desc.style & ws::SizeBorder) && !isStatic) frame->setFixedSize(width, height);
  if (desc.style & ws::Disabled) frame->setEnabled(false);
  return frame;
}

QWidget* makeControl(WinObject* window, const WindowDesc& desc, Control control) {
  QWidget* parent = parentWidget(window->parent);
  QString text = latin1(desc.title);
  QWidget* widget = nullptr;
  switch (control) {
    case Control::Edit: {
      auto* edit = new QLineEdit(text, parent);
      if (desc.style & ws::EditPassword) edit->setEchoMode(QLineEdit::Password);
      if (desc.style & ws::EditRight) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (desc.style & ws::EditReadOnly) edit->setReadOnly(true);
      edit->setFrame((desc.exStyle & ws::ExClientEdge) != 0);
      widget = edit;
      break;
    }
    case Control::RichEdit: {
      auto* edit = new QTextEdit(parent);
      // QTextEdit::setText detects HTML by itself, so markup in the text is shown formatted and
      // can hold the anchors that the link notification looks for.
      edit->setText(text);
      edit->setReadOnly((desc.style & ws::EditReadOnly) != 0);
      if (!(desc.exStyle & ws::ExClientEdge)) edit->setFrameShape(QFrame::NoFrame);
      widget = edit;
      break;
    }
    case Control::CheckBox: {
      // This one button type gets the box whose tick the program moves; the other check box type
      // toggles itself on a click.
      QCheckBox* box = (desc.style & ws::ButtonTypeMask) == ws::ButtonCheckBox
                           ? new PlainCheckBox(text, parent)
                           : new QCheckBox(text, parent);
      // The clicked signal is used because setChecked does not emit it; a tick set by the program
      // sends the form no command.
      QObject::connect(box, &QAbstractButton::clicked, box,
                       [window] { sendCommand(window, notify::Clicked); });
      widget = box;
      break;
    }
    case Control::Button: {
      auto* button = new QPushButton(text, parent);
      button->setAutoDefault(false);
      // The button is the connection's context and is deleted together with the window's object,
      // so the captured pointer is not used after that.
      QObject::connect(button, &QAbstractButton::clicked, button,
                       [window] { sendCommand(window, notify::Clicked); });
      widget = button;
      break;
    }
    case Control::Combo: {
      auto* combo = new QComboBox(parent);
      combo->setEditable((desc.style & 0x3) == ws::ComboDropDown);
      combo->setMaxVisibleItems(5);
      // This signal also comes when the program changes the selection, as setText does on a list
      // that cannot be edited.
      QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [window](int) {
        if (!isLive(window)) return;
        uintptr_t wParam =
            static_cast<uintptr_t>(notify::SelChange) << 16 | (static_cast<uint32_t>(window->id) & 0xFFFF);
        // The combo's own procedure hears of the change before the form. It may destroy the combo,
        // which sendCommand checks for.
        if (window->proc) sendMessage(window, wm::Command, wParam, reinterpret_cast<intptr_t>(window));
        sendCommand(window, notify::SelChange);
      });
      // Comes from a choice by the user, even when the same entry was picked again and the index
      // did not change.
      QObject::connect(combo, &QComboBox::activated, combo,
                       [window](int) { sendCommand(window, notify::SelEndOk); });
      widget = combo;
      break;
    }
    case Control::Static:
    default: {
      auto* label = new QLabel(text, parent);
      Qt::Alignment alignment = Qt::AlignVCenter;
      if (desc.style & ws::StaticRight)
        alignment |= Qt::AlignRight;
      else if (desc.style & ws::StaticCentre)
        alignment |= Qt::AlignHCenter;
      label->setAlignment(alignment);
      // Keeps Qt from reading markup into a label, so its text appears as given.
      label->setTextFormat(Qt::PlainText);
      widget = label;
      break;
    }
  }
  int height = desc.height < 0 ? widget->sizeHint().height() : desc.height;
  // A combo asked to be 120 high whose closed box needs 25 becomes 25 high, as the requested
  // height may not stretch the box itself.
  if (control == Control::Combo && height > widget->sizeHint().height()) height = widget->sizeHint().height();
  widget->setGeometry(desc.x, desc.y, desc.width < 0 ? widget->sizeHint().width() : desc.width, height);
  if (desc.style & ws::Disabled) widget->setEnabled(false);
  // A control without the tab stop style is skipped by Tab but still takes the focus on a click.
  // Labels take none.
  if (!(desc.style & ws::TabStop) && control != Control::Static) widget->setFocusPolicy(Qt::ClickFocus);
  if (control == Control::Static) widget->setFocusPolicy(Qt::NoFocus);
  return widget;
}

// The names must match exactly, case included. TopLevel doubles as the answer for a name that is
// not built in, which createWindow uses to detect an unknown class.
Control controlOf(StrRef name, uint32_t style) {
  std::string_view view = name.view();
  if (view == "EDIT") return Control::Edit;
  if (view == "RICHEDIT50W") return Control::RichEdit;
  if (view == "COMBOBOX") return Control::Combo;
  if (view == "STATIC") return Control::Static;
  if (view == "BUTTON") {
    uint32_t type = style & ws::ButtonTypeMask;
    return type == 2 || type == 3 ? Control::CheckBox : Control::Button;
  }
  return Control::TopLevel;
}

bool registerClass(StrRef name, WinProc proc, bool hasBackground, uint32_t background) {
  if (strValid(name) || name.len == 0) return false;
  // A second registration of the same name replaces the first.
  classes.insert(className(name), WindowClass{proc, hasBackground, toQt(background)});
  return true;
}

bool classRegistered(StrRef name) { return !strValid(name) && classes.contains(className(name)); }

WinHandle createWindow(const WindowDesc& desc) {
  if (strValid(desc.className) || strValid(desc.title)) return nullptr;
  bool child = (desc.style & ws::Child) != 0;
  Control control = child ? controlOf(desc.className, desc.style) : Control::TopLevel;
  const WindowClass* windowClass = nullptr;
  // The entry is used just within this call; `classes` may move its entries when another class is
  // added.
  auto found = classes.constFind(className(desc.className));
  if (found != classes.constEnd()) windowClass = &found.value();
  bool builtIn = controlOf(desc.className, desc.style) != Control::TopLevel;
  if (windowClass == nullptr && !builtIn) return nullptr;  // no such class
  // Tested before anything is allocated, so a refused window leaves nothing behind.
  if (child && !isLive(desc.parent)) return nullptr;
  WinObject* window = makeObject(control, desc);
  QWidget* widget = control == Control::TopLevel ? makeTopLevel(window, desc, windowClass)
                                                 : makeControl(window, desc, control);
  window->widget = widget;
  if (window->client == nullptr) window->client = widget;
  // A class registered under a built-in name, such as "EDIT", thus gives the real control a
  // procedure.
  if (windowClass) window->proc = windowClass->proc;
  live.push_back(window);
  // The filters go on after the widget, client and procedure are set, so no message reaches a
  // half-built window.
  watch(window, widget);
  if (window->client != widget) watch(window, window->client);
  // The text part of an editable combo is a widget of its own and receives the keys and focus;
  // without this entry they would bypass the window.
  if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
    watch(window, combo->lineEdit());
  // Mouse events of a text edit arrive at its viewport, not at the edit itself.
  if (auto* edit = qobject_cast<QTextEdit*>(widget)) watch(window, edit->viewport());
  // Frees the object whichever way the widget dies, including along with its parent widget. The
  // tables are cleared first, so no lookup finds the freed object.
  QObject::connect(widget, &QObject::destroyed, [window] {
    forget(window);
    delete window;
  });
  if (control == Control::TopLevel) {
    // The frame got its size before the filter was installed, so that resize did not reach
    // layoutFrame.
    layoutFrame(window);
    // The window itself holds the focus when it first becomes active, as a
    // new window does on the desktop this system was made for; a form then
    // moves it to its first field.
    widget->setFocus(Qt::OtherFocusReason);
  } else if (desc.style & ws::Visible) {
    // Controls appear at once when their style says so; a top-level window waits for showWindow,
    // even with the visible style.
    widget->show();
  }
  return window;
}

// The window hears of its end before its controls do. The list of controls is copied because a
// procedure may change `live`, and each one is checked again when its turn comes.
void sendDestroy(WinObject* window) {
  if (!isLive(window)) return;
  if (window->proc) window->proc(window, wm::Destroy, 0, 0);
  std::vector<WinObject*> children;
  for (WinObject* other : live)
    if (other->parent == window && other->control != Control::TopLevel) children.push_back(other);
  for (WinObject* child : children) sendDestroy(child);
}

void destroyWindow(WinHandle window) {
  if (!isLive(window)) return;
  // Owned windows go first, then the window and its controls hear of it.
  std::vector<WinObject*> owned;
  // Gathered first and destroyed afterwards, as destroying removes entries from the vector being
  // walked.
  for (WinObject* other : live)
    if (other->parent == window && other->control == Control::TopLevel) owned.push_back(other);
  for (WinObject* other : owned) destroyWindow(other);
  // Procedures of the owned windows may already have destroyed this one; the same holds after
  // sendDestroy.
  if (!isLive(window)) return;
  sendDestroy(window);
  if (!isLive(window)) return;
  QWidget* widget = window->widget;
  // The controls leave the list together with the window, so their handles are refused from now on
  // although the widgets still exist for a while.
  std::vector<WinObject*> gone;
  for (WinObject* other : live)
    if (other == window || other->parent == window) gone.push_back(other);
  for (WinObject* other : gone) {
    for (auto it = live.begin(); it != live.end(); ++it) {
      if (*it == other) {
        live.erase(it);
        break;
      }
    }
  }
  widget->hide();
  // Qt may still be delivering an event or a signal to it: the platform
  // pump deletes it once that is over. For the system it is gone now.
  widget->deleteLater();
}

bool isWindow(WinHandle window) { return isLive(window); }

void raiseWindow(WinHandle window) {
  if (isLive(window)) window->widget->raise();
}

void showWindow(WinHandle window, int mode) {
  if (!isLive(window)) return;
  QWidget* widget = window->widget;
  switch (mode) {
    case sw::Hide: widget->hide(); break;
    case sw::Maximized:
      // A window with a fixed size could not grow to fill the screen, so its limits are lifted
      // first; they are not put back on restore.
      widget->setMinimumSize(0, 0);
      widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      widget->showMaximized();
      break;
    case sw::Restore: widget->showNormal(); break;
    default:
      widget->show();
      if (window->control == Control::TopLevel) {
        widget->raise();
        widget->activateWindow();
      }
      break;
  }
}

// Paints before returning, whereas invalidate just schedules a paint.
void updateWindow(WinHandle window) {
  if (isLive(window)) window->widget->repaint();
}

void invalidate(WinHandle window) {
  if (!isLive(window)) return;
  // Colours are part of the palette and not asked for during painting, so a changed wish of the
  // form would not show without this.
  if (window->control != Control::TopLevel) requestColours(window);
  // The form's procedure ran inside requestColours and may have destroyed the control.
  if (isLive(window)) window->widget->update();
}

void enableWindow(WinHandle window, bool enable) {
  if (isLive(window)) window->widget->setEnabled(enable);
}

bool isWindowEnabled(WinHandle window) {
  // Tests the window's own setting and not the state inherited from a parent: a button in a
  // disabled form still counts as enabled.
  return isLive(window) && !window->widget->testAttribute(Qt::WA_ForceDisabled);
}

void setFocus(WinHandle window) {
  if (!isLive(window)) return;
  QWidget* widget = window->widget;
  // A widget receives keys only in the active window, so the enclosing window is activated before
  // the focus is moved.
  if (window->control == Control::TopLevel) {
    widget->activateWindow();
  } else if (QWidget* top = widget->window(); top && !top->isActiveWindow()) {
    top->activateWindow();
  }
  widget->setFocus(Qt::OtherFocusReason);
}

WinHandle getFocus() {
  // Climbs from the focused widget to the first one that belongs to a window; the focus may sit in
  // an inner part that was not registered.
  for (QObject* at = QApplication::focusWidget(); at != nullptr; at = at->parent()) {
    // A window that is destroyed but not yet deleted still has its entry in `owners`, so it is
    // checked again here.
    if (WinObject* window = ownerOf(at)) return isLive(window) ? window : nullptr;
    if (static_cast<QWidget*>(at)->isWindow()) break;  // a dialog of the platform, not ours
  }
  return nullptr;
}

WinHandle getParent(WinHandle window) {
  // A top-level window reports no parent, although its owner is stored in that same field.
  if (!isLive(window) || window->control == Control::TopLevel) return nullptr;
  return window->parent;
}

// Finds direct controls only. When several share an id, the one created first wins, as `live` is
// in creation order.
WinHandle getDlgItem(WinHandle parent, int id) {
  if (!isLive(parent)) return nullptr;
  for (WinObject* other : live)
    if (other->parent == parent && other->control != Control::TopLevel && other->id == id) return other;
  return nullptr;
}

int getDlgCtrlId(WinHandle window) { return isLive(window) ? window->id : 0; }

// Takes effect from the next message and gives back the former procedure so that the new one can
// call it. For a plain built-in control that is null.
WinProc setWindowProc(WinHandle window, WinProc proc) {
  if (!isLive(window)) return nullptr;
  WinProc previous = window->proc;
  window->proc = proc;
  return previous;
}

void processEvents(bool wait) {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Calling processEvents outside a running event loop leaves deferred deletions waiting, so the
  // widgets that destroyWindow gave up are freed by this step.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (wait) {
    // A short timer bounds the wait, so that the loop looks at its own
    // posted messages again soon.
    QTimer::singleShot(20, [] {});
    // Returns after the first batch of events, or after about 20 milliseconds when only the timer
    // fires.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

WinRect rectOf(const QRect& r) { return WinRect{r.x(), r.y(), r.width(), r.height()}; }

// Both results are in screen coordinates: a top-level window is measured with its border and title
// bar, a control by its own area.
WinRect windowRect(WinHandle window) {
  if (!isLive(window)) return WinRect{0, 0, 0, 0};
  QWidget* widget = window->widget;
  if (window->control == Control::TopLevel) return rectOf(widget->frameGeometry());
  QPoint at = widget->mapToGlobal(QPoint(0, 0));
  return WinRect{at.x(), at.y(), widget->width(), widget->height()};
}

// The origin is 0, 0; for a top-level window the size leaves out visible scroll bars.
WinRect clientRect(WinHandle window) {
  if (!isLive(window)) return WinRect{0, 0, 0, 0};
  return WinRect{0, 0, window->client->width(), window->client->height()};
}

WinRect workArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? rectOf(screen->availableGeometry()) : WinRect{0, 0, 0, 0};
}

// Converts the point in place, and leaves it unchanged for a dead window.
void screenToClient(WinHandle window, int32_t& x, int32_t& y) {
  if (!isLive(window)) return;
  QPoint at = window->client->mapFromGlobal(QPoint(x, y));
  x = at.x();
  y = at.y();
}

void cursorPos(int32_t& x, int32_t& y) {
  QPoint at = QCursor::pos();
  x = at.x();
  y = at.y();
}

// Qt places and sizes windows by their client area.
void frameExtent(uint32_t, uint32_t, bool, int32_t& width, int32_t& height) { width = height = 0; }

void moveWindow(WinHandle window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!isLive(window)) return;
  QWidget* widget = window->widget;
  // A fixed window would hold setGeometry to its old size, so its limits are moved to the new size
  // first.
  if (window->control == Control::TopLevel && widget->minimumSize() == widget->maximumSize())
    widget->setFixedSize(width, height);
  widget->setGeometry(x, y, width, height);
}

// Also the range check for the per-bar arrays: the scroll functions index them only after this
// gave a bar.
QScrollBar* barOf(WinHandle window, int bar) {
  if (!isLive(window) || window->control != Control::TopLevel || (bar != sb::Horz && bar != sb::Vert))
    return nullptr;
  return window->bars[bar];
}

void showScrollBar(WinHandle window, int bar, bool show) {
  if (QScrollBar* scroll = barOf(window, bar)) {
    scroll->setVisible(show);
    // A changed visibility changes the room left for the client, which Qt does not work out here
    // by itself.
    layoutFrame(window);
  }
}

void setScrollRange(WinHandle window, int bar, int32_t minimum, int32_t maximum, int32_t page) {
  QScrollBar* scroll = barOf(window, bar);
  if (scroll == nullptr) return;
  window->scrollMin[bar] = minimum;
  // A maximum below the minimum collapses the range to the minimum. A stored position is then
  // pulled inside: 50 becomes 30 when the range shrinks to 0 to 30.
  window->scrollMax[bar] = maximum < minimum ? minimum : maximum;
  if (window->scrollPos[bar] < minimum) window->scrollPos[bar] = minimum;
  if (window->scrollPos[bar] > window->scrollMax[bar]) window->scrollPos[bar] = window->scrollMax[bar];
  QSignalBlocker block(scroll);
  scroll->setRange(minimum, window->scrollMax[bar]);
  // A page of 0 or less keeps the former page step.
  if (page > 0) scroll->setPageStep(page);
  scroll->setValue(window->scrollPos[bar]);
}

bool scrollInfo(WinHandle window, int bar, int32_t& minimum, int32_t& maximum, int32_t& position,
                int32_t& track) {
  // For a window without that bar the outputs are left untouched.
  if (barOf(window, bar) == nullptr) return false;
  minimum = window->scrollMin[bar];
  maximum = window->scrollMax[bar];
  position = window->scrollPos[bar];
  track = window->scrollTrack[bar];
  return true;
}

void setScrollPos(WinHandle window, int bar, int32_t position) {
  QScrollBar* scroll = barOf(window, bar);
  if (scroll == nullptr) return;
  // The slider returns to this position after each user action, so a scroll handler has to call
  // this for the bar to move.
  window->scrollPos[bar] = position;
  QSignalBlocker block(scroll);
  scroll->setValue(position);
}

// Moves every control of the client area; the uncovered part is painted
// anew with the rest.
void scrollContent(WinHandle window, int32_t dx, int32_t dy) {
  if (!isLive(window)) return;
  // Direct children are enough, since deeper widgets move with their parents.
  for (QWidget* child : window->client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    child->move(child->pos() + QPoint(dx, dy));
  window->client->update();
}

// Expects a live window, because it reads the widget without a check. A rich edit gives its text
// without formatting, a combo its shown text.
QString textOf(WinObject* window) {
  QWidget* widget = window->widget;
  switch (window->control) {
    case Control::TopLevel: return widget->windowTitle();
    case Control::Edit: return static_cast<QLineEdit*>(widget)->text();
    case Control::RichEdit: return static_cast<QTextEdit*>(widget)->toPlainText();
    case Control::Button:
    case Control::CheckBox: return static_cast<QAbstractButton*>(widget)->text();
    case Control::Combo: return static_cast<QComboBox*>(widget)->currentText();
    case Control::Static: return static_cast<QLabel*>(widget)->text();
  }
  return QString();
}

// Shortens text that does not fit and reports what was stored: "hello" into 4 bytes gives "hel"
// and 3. An unusable buffer gives -1.
int32_t copyOut(const QString& text, char* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 0) return -1;
  QByteArray bytes = text.toLatin1();
  int32_t length = bytes.size() < capacity - 1 ? static_cast<int32_t>(bytes.size()) : capacity - 1;
  std::memcpy(buffer, bytes.constData(), static_cast<size_t>(length));
  buffer[length] = 0;
  return length;
}

int32_t getText(WinHandle window, char* buffer, int32_t capacity) {
  if (!isLive(window)) return -1;
  return copyOut(textOf(window), buffer, capacity);
}

// The closing zero is not counted, so a buffer for getText needs one more.
int32_t textLength(WinHandle window) {
  return isLive(window) ? static_cast<int32_t>(textOf(window).size()) : -1;
}

bool setText(WinHandle window, StrRef text) {
  if (!isLive(window) || strValid(text)) return false;
  QWidget* widget = window->widget;
  QString value = latin1(text);
  switch (window->control) {
    case Control::TopLevel: widget->setWindowTitle(value); break;
    case Control::Edit: {
      // The same text again keeps the selection and the cursor, so a value
      // shown again unchanged does not disturb typing over it.
      auto* edit = static_cast<QLineEdit*>(widget);
      if (edit->text() != value) edit->setText(value);
      break;
    }
    case Control::RichEdit: static_cast<QTextEdit*>(widget)->setText(value); break;
    case Control::Button:
    case Control::CheckBox: static_cast<QAbstractButton*>(widget)->setText(value); break;
    case Control::Combo: {
      auto* combo = static_cast<QComboBox*>(widget);
      // A combo that cannot be edited can show just its own entries; text that is not among them
      // gives index -1 and clears the selection.
      if (combo->isEditable())
        combo->setEditText(value);
      else
        combo->setCurrentIndex(combo->findText(value));
      break;
    }
    case Control::Static: static_cast<QLabel*>(widget)->setText(value); break;
  }
  // A window with a procedure may draw the text itself, so it is repainted even where Qt sees no
  // change.
  if (window->proc != nullptr) widget->update();
  return true;
}

void setChecked(WinHandle button, bool checked) {
  if (isLive(button) && button->control == Control::CheckBox)
    static_cast<QCheckBox*>(button->widget.data())->setChecked(checked);
}

bool isChecked(WinHandle button) {
  return isLive(button) && button->control == Control::CheckBox &&
         static_cast<QCheckBox*>(button->widget.data())->isChecked();
}

void setFont(WinHandle window, GdiHandle font) {
  if (isLive(window)) qtApplyFont(font, window->widget.data());
}

// Null for a combo that cannot be edited, so limitText and selectText do nothing there.
QLineEdit* lineEditOf(WinHandle window) {
  if (!isLive(window)) return nullptr;
  if (window->control == Control::Edit) return static_cast<QLineEdit*>(window->widget.data());
  if (window->control == Control::Combo) return static_cast<QComboBox*>(window->widget.data())->lineEdit();
  return nullptr;
}

void limitText(WinHandle edit, int32_t characters) {
  // Zero or less restores QLineEdit's usual limit of 32767.
  if (QLineEdit* line = lineEditOf(edit)) line->setMaxLength(characters > 0 ? characters : 32767);
}

void selectText(WinHandle edit, int32_t from, int32_t to) {
  QLineEdit* line = lineEditOf(edit);
  if (line == nullptr) return;
  int32_t length = static_cast<int32_t>(line->text().size());
  // A negative start clears the selection. A negative or too large end means the end of the text:
  // in "hello", 1 to -1 selects the 4 characters from index 1.
  if (from < 0) {
    line->deselect();
    return;
  }
  if (to < 0 || to > length) to = length;
  // Reversed bounds collapse to an empty range at the end position: 4 to 2 becomes start 2, length
  // 0.
  if (from > to) from = to;
  line->setSelection(from, to - from);
}

uint32_t eventMask(WinHandle richEdit) { return isLive(richEdit) ? richEdit->eventMask : 0; }

void setEventMask(WinHandle richEdit, uint32_t mask) {
  if (isLive(richEdit)) richEdit->eventMask = mask;
}

QComboBox* comboOf(WinHandle combo) {
  return isLive(combo) && combo->control == Control::Combo ? static_cast<QComboBox*>(combo->widget.data())
                                                           : nullptr;
}

int32_t comboAdd(WinHandle combo, StrRef text) {
  QComboBox* box = comboOf(combo);
  if (box == nullptr || strValid(text)) return -1;
  // Adding the first entry can make Qt select it; blocked signals keep that from reaching the form
  // as a change of selection.
  QSignalBlocker block(box);
  box->addItem(latin1(text));
  return box->count() - 1;
}

int32_t comboCount(WinHandle combo) {
  QComboBox* box = comboOf(combo);
  return box ? box->count() : -1;
}

// Gives -1 both when nothing is selected and when the handle is not a live combo.
int32_t comboSelected(WinHandle combo) {
  QComboBox* box = comboOf(combo);
  return box ? box->currentIndex() : -1;
}

// An index out of range gives -1, and the buffer is then left as it was; longer entries are
// shortened by copyOut.
int32_t comboItemText(WinHandle combo, int32_t index, char* buffer, int32_t capacity) {
  QComboBox* box = comboOf(combo);
  if (box == nullptr || index < 0 || index >= box->count()) return -1;
  return copyOut(box->itemText(index), buffer, capacity);
}

int32_t comboItemLength(WinHandle combo, int32_t index) {
  QComboBox* box = comboOf(combo);
  if (box == nullptr || index < 0 || index >= box->count()) return -1;
  return static_cast<int32_t>(box->itemText(index).size());
}

}  // namespace

// Other files get widgets through this check, so they see null for a window already destroyed even
// while its widget awaits deletion.
void* qtWidgetOf(WinHandle window) { return isLive(window) ? window->widget.data() : nullptr; }

void qtWindowsShutdown() {
  while (!live.empty()) {
    // Works from the newest window up to its outermost live owner, so that a whole family is
    // destroyed in one call.
    WinObject* last = live.back();
    WinObject* top = last;
    while (top->parent != nullptr && isLive(top->parent)) top = top->parent;
    destroyWindow(top);
    if (!live.empty() && live.back() == last) forget(last);  // nothing else can take it
  }
  // Must run before the tables and the bridge go: deleting the widgets fires the destroyed
  // handlers, which still use `live` and `owners` to free their objects.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  classes.clear();
  owners.clear();
  delete bridge;
  bridge = nullptr;
}

void qtFillWindowOps(PlatformOps& ops) {
  // The bridge is made here, before createWindow can be called through the table. After a shutdown
  // the next call makes a new one.
  if (bridge == nullptr) bridge = new EventBridge;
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
