// Status window: a small topmost box that says what a long step is doing.
#include "ui/statuspopup.h"

#include "core/stritems.h"
#include "ui/controls.h"
#include "ui/geometry.h"

namespace {

// Shows one message box at a time, its handle held in `popup`. Showing checks the text, closes the
// previous box, sizes and creates a new one, and handles pending events before returning to the
// caller's long step. The text travels as the window title, which the paint handler reads back.
WinHandle popup = nullptr;

// Paints the window as a popup message (gray, the text centred in white).
intptr_t popupProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t) {
  const PlatformOps* ops = platform();
  if (message != wm::Paint || ops == nullptr) return kPassOn;
  char text[1024];
  int32_t length = ops->getText(window, text, sizeof text);
  // A negative length would wrap in the 16-bit cast (-1 to 65535), so it becomes an empty text.
  if (length < 0) length = 0;
  PaintPopup(window, reinterpret_cast<PaintDc>(wParam), strMake(text, static_cast<uint16_t>(length)));
  return 0;
}

}  // namespace

RunCode statusPopupShow(StrRef text) {
  if (RunCode code = strValid(text)) return code == rc::Undefined ? rc::BadInputData : code;
  // Only after the check: an invalid text leaves the old box standing.
  statusPopupClose();
  const PlatformOps* ops = platformOpen();
  if (ops == nullptr) return 0;
  uint32_t screen = ScreenSizePx(nullptr);
  int32_t screenWidth = sizeWidth(screen), screenHeight = sizeHeight(screen);
  uint32_t cell = ScreenCellSize(0);
  int32_t width = sizeWidth(cell) * (strItemLength(text, '\r', false) + 4);
  if (width > screenWidth - 20) width = screenWidth - 20;
  // On a screen 1920 pixels wide the width ends between 480 and 1900.
  if (width < screenWidth / 4) width = screenWidth / 4;
  int32_t height = sizeHeight(cell) * (strItemCount(text, '\r') + 3);
  if (height > screenHeight - 10) height = screenHeight - 10;
  WindowDesc desc{};
  desc.className = "STATIC"_sr;
  desc.title = text;
  desc.style = ws::Popup | ws::Border | ws::StaticCentre;
  desc.exStyle = ws::ExTopmost;
  WinRect area = ops->workArea();
  desc.x = area.x + (screenWidth - width) / 2;
  desc.y = area.y + (screenHeight - height) / 2;
  desc.width = width;
  desc.height = height;
  popup = ops->createWindow(desc);
  if (popup == nullptr) return 0;
  ops->setWindowProc(popup, popupProc);
  ops->showWindow(popup, sw::Show);
  ops->updateWindow(popup);
  ops->processEvents(false);
  return 0;
}

void statusPopupClose() {
  const PlatformOps* ops = platform();
  if (popup != nullptr && ops != nullptr && ops->isWindow(popup)) {
    ops->destroyWindow(popup);
    // A window that survives destruction is hidden, since its handle is dropped next.
    if (ops->isWindow(popup)) ops->showWindow(popup, sw::Hide);
  }
  popup = nullptr;
}

WinHandle statusPopupWindow() { return popup; }
