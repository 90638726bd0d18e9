// Window kinds: the names, window classes and styles of form windows.
#include "ui/winkinds.h"

#include "core/lists.h"
#include "core/stritems.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "ui/platform/platform.h"

namespace {

// Translates a kind number into a name, a style and a window class name. The low five bits index
// both this list and kKindStyles, so the two must keep the same order. The list opens with an
// empty item for kind 0. WinKindClass builds on WinKindName and falls back to the title.
constexpr StrRef kKindNames =
    ",LnMant,Mant,MantDlg,Grid,Dialogx,MnuSel,DevSel,Progress,UserWin,UserMWin,UserDlg,FullScr,Resizeable"_sr;

constexpr uint32_t kBase = ws::Caption | ws::SysMenu | ws::MinimizeBox;
constexpr uint32_t kPopup = ws::Popup | ws::Caption | ws::SysMenu | ws::Modal;
constexpr uint32_t kSizing = ws::SizeBorder | ws::MaximizeBox;

// The own style of kinds 0 to 13.
constexpr uint32_t kKindStyles[14] = {kBase,  kBase,  kBase, kPopup, kPopup, kPopup, kPopup,
                                      kPopup, kPopup, kBase, kPopup, kPopup, 0,      kBase | kSizing};

}  // namespace

StrRef WinKindName(uint16_t kind) {
  uint16_t number = kind & winkind::Mask;
  // Kind 16 becomes 2 and takes item 3, "Mant".
  if (number >= 14) number -= 14;
  return strItemSpan(kKindNames, ',', static_cast<uint16_t>(number + 1));
}

RunCode WinKindStyle(uint16_t kind, uint32_t& style) {
  uint16_t number = kind & winkind::Mask;
  bool resizable = kind & winkind::Resizable;
  // Kinds from 14 up have no style entry; only the resizable bit makes them acceptable, with base
  // and sizing bits.
  if (number >= 14 && !resizable) return rc::BadInputData;
  style = (number < 14 ? kKindStyles[number] : 0) | kBase;
  if (resizable) style |= kSizing;
  return 0;
}

StrRef WinKindClass(uint16_t kind, StrRef title) {
  TempScope scope;
  StrRef app = listGet(list::Environment, env::AppName);
  uint16_t colon = strFindChar(app, 0, ':', true);
  // With an application name of "Shop:2", kind 2 gives "MantShop".
  if (colon != kNotFound) app = strMake(app.ptr, colon);
  StrRef name = strConcat(WinKindName(kind), app);
  if (strValid(name)) return scope.result(name);
  if (name.len == 0) name = title;
  if (strValid(name) || name.len == 0) return strError(rc::BadInputData);
  return scope.result(name);
}
