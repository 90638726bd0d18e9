// Control colours and painting: colour requests, owner-drawn buttons, painted text, frames and popups.
#include "core/strconvert.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "ui/controls.h"
#include "ui/geometry.h"

namespace {

constexpr RunCode kTextOutFailed = 172;
constexpr uint16_t kLightSeaGreen = 12, kRed = 3;

// The low byte picks one of the form's three colour pairs, so 257 becomes 1; a low byte above 2
// also counts as 1, which keeps the index into the form's colours within 0 to 2.
uint16_t baseKind(uint16_t kind) {
  uint16_t base = kind & 0xFF;
  return base > 2 ? 1 : base;
}

// The button background: part 2 of the system list's pair 3, else the
// platform's button face.
Colour buttonFace() {
  ColourPair pair = ColorSystemPair(2);
  if (pair.background != kNoColour) return ColorOf(pair.background, 2, 1, ColorSystem);
  const PlatformOps* ops = platform();
  return ops ? ops->sysColour(syscolour::ButtonFace) : colourRgb(240, 240, 240);
}

// Places the text inside the area whose corner is x, y: AlignOffset compares the packed area with
// the text's extent, and its packed answer is added to the corner. An undefined text is reported
// as bad input, other text errors keep their code.
RunCode textAt(PaintDc dc, int32_t x, int32_t y, uint32_t areaSize, StrRef text, int64_t colour,
               uint16_t alignment) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return platformRequire();
  if (RunCode code = strValid(text)) return code == rc::Undefined ? rc::BadInputData : code;
  ops->setTransparent(dc, true);
  // The colour is 64 bits wide so that -1 stays apart from each 32-bit colour value; with -1 the
  // text colour already set in the dc is used.
  if (colour != -1) ops->setTextColour(dc, static_cast<uint32_t>(colour));
  uint32_t offset = AlignOffset(areaSize, ops->textExtent(dc, text), alignment);
  return ops->textOut(dc, x + posX(offset), y + posY(offset), text) ? 0 : kTextOutFailed;
}

}  // namespace

ColourPair ControlPair(WinHandle control, uint16_t kind) {
  const PlatformOps* ops = platform();
  uint16_t base = baseKind(kind);
  WinHandle parent = ops ? ops->getParent(control) : nullptr;
  ScreenWin* win = ScreenWinAt(ScreenWinOfWindow(parent));
  ScreenDef* def = win ? ScreenDefAt(win->def) : nullptr;
  if (def == nullptr) return ColorSystemPair(base);
  int id = ops->getDlgCtrlId(control);
  ColourPair pair{kNoColour, kNoColour};
  // Control number FirstField is field 1, so FirstField + 4 gives 5; 0 marks a control that is no
  // field.
  uint16_t field =
      id >= ctl::FirstField && id < ctl::ReadOnlyEnd ? static_cast<uint16_t>(id - (ctl::FirstField - 1)) : 0;
  if (field && field <= def->fieldCount && def->fields[field - 1].type == 'O') {
    uint16_t mark = tempMark();
    bool set = strToInt(strTrim(FieldValue(*win, field), kEmpty, trimSide::Both)) != 0;
    tempRelease(mark);
    pair.foreground = set ? kLightSeaGreen : kRed;
  } else {
    for (uint16_t a = 0; a < def->attrCount; ++a) {
      if (def->attrControls[a] == id) {
        pair = def->attrColours[a];
        break;
      }
    }
  }
  // Each part falls back separately, so a table entry may give just one of them. The contrast
  // comes last because it needs the final background and must not displace a foreground the form
  // supplies.
  if (pair.foreground == kNoColour) pair.foreground = def->colours[base].foreground;
  if (pair.background == kNoColour) pair.background = def->colours[base].background;
  if (pair.foreground == kNoColour && pair.background != kNoColour)
    pair.foreground = ColorContrast(pair.background);
  return pair;
}

GdiHandle ControlColours(PaintDc dc, WinHandle control, uint16_t kind) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return nullptr;
  ColourPair pair = ControlPair(control, kind);
  // The low byte leaves out kWashed, so the text of a read-only field takes the same colour as in
  // an edit box.
  if (pair.foreground != kNoColour)
    ops->setTextColour(dc, ColorOf(pair.foreground, kind & 0xFF, 0, ColorSystem));
  if (pair.background != kNoColour) ops->setBackColour(dc, ColorOf(pair.background, kind, 1, ColorSystem));
  if (pair.foreground == kNoColour && pair.background == kNoColour) return nullptr;
  return BrushOf(pair.background != kNoColour ? ColorOf(pair.background, kind & 0xFF, 1, ColorSystem)
                                              : buttonFace());
}

void ButtonDraw(const DrawItemInfo& item) {
  const PlatformOps* ops = platform();
  if (ops == nullptr || item.dc == nullptr) return;
  ColourPair pair = ControlPair(item.control, 2);
  Colour back = pair.background != kNoColour ? ColorOf(pair.background, 2, 1, ColorSystem) : buttonFace();
  Colour text = pair.foreground != kNoColour ? ColorOf(pair.foreground, 2, 0, ColorSystem)
                                             : ops->sysColour(syscolour::ButtonText);
  if (item.disabled) text = ColorWash(text);
  // The background goes down first, since the caption is drawn transparent and would otherwise
  // stand on whatever was there before.
  if (GdiHandle brush = BrushOf(back)) ops->fillRect(item.dc, item.area, brush);
  uint16_t mark = tempMark();
  StrRef caption = ControlText(item.control);
  // The flags are 0x2200, or 0x2201 while pressed: PaintFrame reads bit 0 as the sunken edge and
  // shifts the rest down to alignment 0x22. The caption lies on the temporary stack, so the
  // release must wait until it is drawn.
  PaintFrame(item.dc, item.area.x, item.area.y, packSize(item.area.width, item.area.height),
             strValid(caption) ? kEmpty : caption, text,
             static_cast<uint16_t>((item.pressed ? 1 : 0) | 0x22 << 8));
  tempRelease(mark);
}

RunCode PaintText(PaintDc dc, uint32_t areaSize, StrRef text, int64_t colour, uint16_t alignment) {
  return textAt(dc, 0, 0, areaSize, text, colour, alignment);
}

RunCode PaintFrame(PaintDc dc, int32_t x, int32_t y, uint32_t size, StrRef text, int64_t colour,
                   uint16_t flags) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return platformRequire();
  // The edge comes before the text, and it is there even when the text is then refused.
  ops->drawEdge(dc, WinRect{x, y, sizeWidth(size), sizeHeight(size)}, (flags & 1) != 0);
  return textAt(dc, x, y, size, text, colour, static_cast<uint16_t>(flags >> 8));
}

RunCode PaintPopup(WinHandle window, PaintDc dc, StrRef text) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return platformRequire();
  WinRect area = ops->clientRect(window);
  ops->fillRect(dc, area, ops->stockGrayBrush());
  return textAt(dc, 0, 0, packSize(area.width, area.height), text, colourRgb(255, 255, 255),
                align::Centre | align::Middle);
}
