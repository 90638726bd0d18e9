// Windowing platform: the table of window, control, painting and dialog operations a backend provides.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Handles are opaque: only the backend knows what stands behind them. A null
// handle is "none" everywhere.
using WinHandle = struct WinObject*;
using GdiHandle = struct GdiObject*;  // fonts and brushes
using PaintDc = struct PaintObject*;  // a drawing surface handed to a procedure

// A window procedure. It returns kPassOn to let the platform do its default
// handling of the message (for a platform event: the event goes on to the
// control); any other value means the message was consumed, with that result.
using WinProc = intptr_t (*)(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
constexpr intptr_t kPassOn = INTPTR_MIN;

// Message numbers (the platform's own values, as the form logic names them).
namespace wm {
constexpr uint32_t Destroy = 0x0002;
constexpr uint32_t Size = 0x0005;  // lParam: client width low, height high
constexpr uint32_t SetFocus = 0x0007;
constexpr uint32_t KillFocus = 0x0008;
constexpr uint32_t Paint = 0x000F;  // wParam: PaintDc
constexpr uint32_t Close = 0x0010;
constexpr uint32_t Quit = 0x0012;
constexpr uint32_t DrawItem = 0x002B;  // lParam: DrawItemInfo*
constexpr uint32_t Notify = 0x004E;    // lParam: NotifyInfo*
constexpr uint32_t KeyDown = 0x0100;   // wParam: virtual key
constexpr uint32_t KeyUp = 0x0101;
constexpr uint32_t Char = 0x0102;     // wParam: the character's byte
constexpr uint32_t Command = 0x0111;  // wParam: notification << 16 | control number; lParam: WinHandle
constexpr uint32_t HScroll = 0x0114;  // wParam: position << 16 | request
constexpr uint32_t VScroll = 0x0115;
constexpr uint32_t CtlColorEdit = 0x0133;  // wParam: PaintDc, lParam: WinHandle; result: GdiHandle or 0
constexpr uint32_t CtlColorBtn = 0x0135;
constexpr uint32_t CtlColorStatic = 0x0138;
constexpr uint32_t LButtonDown = 0x0201;  // lParam: y << 16 | x in client pixels
constexpr uint32_t LButtonUp = 0x0202;
constexpr uint32_t RButtonDown = 0x0204;
constexpr uint32_t User = 0x0400;
}  // namespace wm

// Notifications carried by wm::Command.
namespace notify {
constexpr uint16_t Clicked = 0;    // buttons
constexpr uint16_t SelChange = 1;  // drop-down lists
constexpr uint16_t DblClick = 2;
constexpr uint16_t SelEndOk = 9;
constexpr uint16_t Link = 0x070B;  // rich-text link (NotifyInfo::code)
}  // namespace notify

// Scroll bars and scroll requests.
namespace sb {
constexpr int Horz = 0, Vert = 1;
constexpr int LineUp = 0, LineDown = 1, PageUp = 2, PageDown = 3, ThumbPosition = 4, ThumbTrack = 5;
constexpr int Top = 6, Bottom = 7, EndScroll = 8;
}  // namespace sb

// Window styles (the platform's values; backends read what they can show).
namespace ws {
constexpr uint32_t Popup = 0x80000000u, Child = 0x40000000u, Visible = 0x10000000u, Disabled = 0x08000000u;
constexpr uint32_t Caption = 0x00C00000u, Border = 0x00800000u, VScroll = 0x00200000u, HScroll = 0x00100000u;
constexpr uint32_t SysMenu = 0x00080000u, SizeBorder = 0x00040000u, MinimizeBox = 0x00020000u;
constexpr uint32_t MaximizeBox = 0x00010000u, TabStop = 0x00010000u;
constexpr uint32_t Modal = 0x80;  // the system's own bit: disable the window below
// Control styles.
constexpr uint32_t EditRight = 0x2, EditPassword = 0x20, EditAutoHScroll = 0x80, EditReadOnly = 0x800;
constexpr uint32_t ButtonCheckBox = 0x2, ButtonOwnerDraw = 0xB, ButtonTypeMask = 0xF;
constexpr uint32_t StaticCentre = 0x1, StaticRight = 0x2;
constexpr uint32_t ComboDropDown = 0x2, ComboDropDownList = 0x3;
// Extended styles.
constexpr uint32_t ExDialogFrame = 0x1, ExTopmost = 0x8, ExClientEdge = 0x200;
}  // namespace ws

// Show modes.
namespace sw {
constexpr int Hide = 0, Normal = 1, Maximized = 3, Show = 5, Restore = 9;
}  // namespace sw

// Virtual key numbers delivered with wm::KeyDown and wm::KeyUp.
namespace vk {
constexpr uint16_t Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27;
constexpr uint16_t Space = 32, Prior = 33, Next = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39;
constexpr uint16_t Down = 40, Insert = 45, Delete = 46, F1 = 112, F12 = 123, Oem239 = 239;
}  // namespace vk

// Platform colour numbers for sysColour.
namespace syscolour {
constexpr int Window = 5, WindowText = 8, ButtonFace = 15, ButtonText = 18;
}  // namespace syscolour

// Kinds of deleteObject.
namespace objkind {
constexpr int Gdi = 0, Cursor = 1, Icon = 2, Dc = 3;
}  // namespace objkind

// Message box answers.
namespace answer {
constexpr int Failed = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7;
}  // namespace answer

struct WinRect {
  int32_t x, y, width, height;
};

struct DrawItemInfo {
  int controlId;
  WinHandle control;
  PaintDc dc;
  WinRect area;  // in the control's own coordinates
  bool pressed, disabled, focused;
};

struct NotifyInfo {
  WinHandle control;
  int controlId;
  uint32_t code;
  uint32_t mouseMessage;  // for link notifications: the mouse message that caused it
};

// A platform font as a description (what the cell geometry is computed from).
struct FontDesc {
  int32_t height, width, weight;
  bool italic, underline;
  char face[64];  // zero-terminated Latin-1
};

struct WindowDesc {
  StrRef className;  // a registered class, or "BUTTON", "EDIT", "RICHEDIT50W", "COMBOBOX", "STATIC"
  StrRef title;
  uint32_t style, exStyle;
  int32_t x, y, width, height;  // outer size; relative to the parent's client area for children
  WinHandle parent;
  int controlId;  // child windows: the control number; top-level windows: the menu (0 for none)
};

struct FileDialogDesc {
  bool save;
  bool multiple;  // several files may be chosen
  bool mustExist;
  StrRef defaultExt;  // without the dot; may be empty
  StrRef filter;      // description, pattern, description, pattern... separated by zero bytes
  StrRef title;
};

// The operations. Every text handed in is a counted Latin-1 text; texts
// handed back are copied into the caller's buffer, which receives at most
// `capacity` bytes (the length is returned; -1 on failure).
struct PlatformOps {
  // Window classes: the procedure and background (colour, or none: the
  // platform's button face) of every window of the class.
  bool (*registerClass)(StrRef name, WinProc proc, bool hasBackground, uint32_t background);
  bool (*classRegistered)(StrRef name);

  // Windows and controls.
  WinHandle (*createWindow)(const WindowDesc& desc);
  void (*destroyWindow)(WinHandle window);  // sends wm::Destroy to it and its children first
  bool (*isWindow)(WinHandle window);
  void (*raiseWindow)(WinHandle window);
  void (*showWindow)(WinHandle window, int mode);
  void (*updateWindow)(WinHandle window);  // paints now
  void (*invalidate)(WinHandle window);    // asks for colours and paint again
  void (*enableWindow)(WinHandle window, bool enable);
  bool (*isWindowEnabled)(WinHandle window);
  void (*setFocus)(WinHandle window);
  WinHandle (*getFocus)();
  WinHandle (*getParent)(WinHandle window);
  WinHandle (*getDlgItem)(WinHandle parent, int controlId);
  int (*getDlgCtrlId)(WinHandle window);
  // Replaces the window's procedure; gives the previous one (none for a plain control).
  WinProc (*setWindowProc)(WinHandle window, WinProc proc);

  // Messages. processEvents dispatches every pending platform event without
  // waiting (or, with `wait`, after waiting a short while for one).
  void (*processEvents)(bool wait);
  // Calls the window's procedure (then the default handling when it passes).
  intptr_t (*sendMessage)(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // The default handling of a message (what passing it on does), for
  // procedures that act after it.
  intptr_t (*callDefault)(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Geometry, in pixels; positions of top-level windows are screen positions.
  WinRect (*windowRect)(WinHandle window);  // children: relative to the screen as well
  WinRect (*clientRect)(WinHandle window);  // x, y 0
  WinRect (*workArea)();
  void (*screenToClient)(WinHandle window, int32_t& x, int32_t& y);
  void (*cursorPos)(int32_t& x, int32_t& y);
  // Outer minus client size of a top-level window with that style.
  void (*frameExtent)(uint32_t style, uint32_t exStyle, bool hasMenu, int32_t& width, int32_t& height);
  void (*moveWindow)(WinHandle window, int32_t x, int32_t y, int32_t width, int32_t height);

  // Scroll bars of a top-level window.
  void (*showScrollBar)(WinHandle window, int bar, bool show);
  void (*setScrollRange)(WinHandle window, int bar, int32_t minimum, int32_t maximum, int32_t page);
  bool (*scrollInfo)(WinHandle window, int bar, int32_t& minimum, int32_t& maximum, int32_t& position,
                     int32_t& track);
  void (*setScrollPos)(WinHandle window, int bar, int32_t position);
  // Moves the client content (child controls included) and repaints what was uncovered.
  void (*scrollContent)(WinHandle window, int32_t dx, int32_t dy);

  // Control contents.
  int32_t (*getText)(WinHandle window, char* buffer, int32_t capacity);
  int32_t (*textLength)(WinHandle window);  // -1 on failure
  bool (*setText)(WinHandle window, StrRef text);
  void (*setChecked)(WinHandle button, bool checked);
  bool (*isChecked)(WinHandle button);
  void (*setFont)(WinHandle window, GdiHandle font);
  void (*limitText)(WinHandle edit, int32_t characters);
  void (*selectText)(WinHandle edit, int32_t from, int32_t to);  // -1 to: to the end
  uint32_t (*eventMask)(WinHandle richEdit);
  void (*setEventMask)(WinHandle richEdit, uint32_t mask);
  int32_t (*comboAdd)(WinHandle combo, StrRef text);  // index or -1
  int32_t (*comboCount)(WinHandle combo);
  int32_t (*comboSelected)(WinHandle combo);  // -1 for none
  int32_t (*comboItemText)(WinHandle combo, int32_t index, char* buffer, int32_t capacity);
  int32_t (*comboItemLength)(WinHandle combo, int32_t index);

  // Painting, on the surface handed to a procedure.
  void (*fillRect)(PaintDc dc, WinRect area, GdiHandle brush);
  void (*drawEdge)(PaintDc dc, WinRect area, bool sunken);
  bool (*textOut)(PaintDc dc, int32_t x, int32_t y, StrRef text);
  uint32_t (*textExtent)(PaintDc dc, StrRef text);  // width low, height high
  void (*setTextColour)(PaintDc dc, uint32_t colour);
  void (*setBackColour)(PaintDc dc, uint32_t colour);
  void (*setTransparent)(PaintDc dc, bool transparent);
  void (*selectFont)(PaintDc dc, GdiHandle font);

  // Fonts, brushes and colours (colours are red low byte, green, blue).
  bool (*oemFixedFont)(FontDesc& font);
  GdiHandle (*systemFont)();  // shared; never deleted
  GdiHandle (*createFont)(const FontDesc& font);
  GdiHandle (*createBrush)(uint32_t colour);
  GdiHandle (*stockGrayBrush)();  // shared; never deleted
  uint32_t (*sysColour)(int which);
  void (*deleteObject)(int kind, void* object);

  // Dialogs. messageBox gives an answer of namespace answer. The choosers
  // give 1 for OK, 0 for cancel, -1 when the result does not fit the buffer.
  int (*messageBox)(WinHandle owner, StrRef text, StrRef caption, uint32_t flags);
  // `buffer` holds the initial name (zero-terminated) and receives the
  // path, or the folder and the names separated by zero bytes and ended by
  // two zero bytes.
  int (*fileDialog)(const FileDialogDesc& desc, char* buffer, uint32_t capacity);
  int (*folderDialog)(WinHandle owner, StrRef title, StrRef initial, char* buffer, int32_t capacity);
  int (*colourDialog)(uint32_t& colour, uint32_t customColours[16]);
  int (*fontDialog)(char* face, int32_t capacity);
};

// Installs a backend (nullptr removes it). The table must outlive its use.
void platformInstall(const PlatformOps* ops);
// The installed backend, or nullptr when none is installed (yet).
const PlatformOps* platform();

// The window system is started when the first window is needed: the opener
// installs a backend (or none) and runs once, at the first platformOpen.
using PlatformOpener = void (*)();
void platformSetOpener(PlatformOpener opener);  // nullptr: nothing is opened
// The installed backend after running the opener when none is installed;
// nullptr when no backend can be used.
const PlatformOps* platformOpen();

// 0 when a backend is installed or opened. Otherwise records 143 ("Screen
// Environ", area Screens), writes the error and what to give instead to
// standard error and the error to the log, and gives 143: the answer of
// every screen operation without a display and a terminal.
RunCode platformRequire();

// Packing of sizes (width low, height high) and positions (y low, x high).
constexpr uint32_t packSize(uint32_t width, uint32_t height) { return (width & 0xFFFF) | (height << 16); }
constexpr uint32_t packPos(uint32_t x, uint32_t y) { return (y & 0xFFFF) | (x << 16); }
constexpr uint16_t sizeWidth(uint32_t size) { return static_cast<uint16_t>(size & 0xFFFF); }
constexpr uint16_t sizeHeight(uint32_t size) { return static_cast<uint16_t>(size >> 16); }
constexpr uint16_t posX(uint32_t pos) { return static_cast<uint16_t>(pos >> 16); }
constexpr uint16_t posY(uint32_t pos) { return static_cast<uint16_t>(pos & 0xFFFF); }
