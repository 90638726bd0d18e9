// Form runs: RunForm, the build of a form window from a title and a form text, and its release.
#include "ui/formrun.h"

#include "core/errors.h"
#include "core/tempstack.h"
#include "core/vararrays.h"
#include "lang/variables.h"
#include "ui/controls.h"
#include "ui/fieldcollect.h"
#include "ui/formbuild.h"
#include "ui/formparse.h"
#include "ui/geometry.h"
#include "ui/wincreate.h"
#include "ui/winkinds.h"
#include "ui/winloop.h"
#include "ui/winstack.h"

namespace {

constexpr uint16_t kLayoutStandard = 2, kLayoutVariant = 34;
constexpr int16_t kNoKey = 4;

// Both texts of a result pushed above `mark` (empty ones when nothing is
// given), so that every result leaves the stack the same way.
FormResult result(uint16_t mark, uint16_t lastKey, StrRef values, RunCode code) {
  // Everything pushed since the mark goes first, so the values and then the condition lie directly
  // above the caller's mark. A push that fails leaves the empty text already set in the result.
  tempRelease(mark);
  FormResult r{lastKey, kEmpty, kEmpty, code};
  if (tempPush(strValid(values) ? kEmpty : values) == 0) r.values = tempTop();
  if (tempPush(kEmpty) == 0) r.condition = tempTop();
  return r;
}

// Clamps to 1..32767, so that a small screen still gives a usable size: 6 columns less 10 is -4
// and becomes 1.
int16_t small(int32_t v) { return static_cast<int16_t>(v < 1 ? 1 : v > 0x7FFF ? 0x7FFF : v); }

// Searches from the highest number down, skipping empty entries, so the open form with the highest
// number is found. n stays one above the index, which lets the unsigned loop stop at 0 without
// wrapping.
uint16_t lastScreenWin() {
  for (uint16_t n = arrayInfo(formtable::ScreenWins, kArrayCount); n > 0; --n)
    if (ScreenWinAt(n - 1)) return n - 1;
  return kNoForm;
}

}  // namespace

RunCode FormBuild(StrRef title, StrRef form, uint16_t flags, FormActionFn action, FormFinalFn final,
                  WinHandle* window) {
  if (window) *window = nullptr;
  if (RunCode code = platformRequire()) return code;
  const PlatformOps* ops = platform();
  // Noted before any step changes the current form; a failed build returns to these numbers.
  uint16_t outerWin = ScreenWinCurrentNumber(), outerDef = ScreenDefCurrentNumber();
  uint16_t builtDef = kNoForm, builtWin = kNoForm;
  WinHandle made = nullptr;
  // Undoes just what has been made so far: builtDef and builtWin stay kNoForm until their step has
  // succeeded. Each failing step after this point must leave through here, or its window and
  // records would remain.
  auto fail = [&](RunCode code) {
    if (made && ops->isWindow(made)) ops->destroyWindow(made);
    if (builtWin != kNoForm) {
      // FormRelease works on the current form alone, so the failed one is made current first. It
      // frees the ScreenDef too, which is why ScreenDefFree is called only when no ScreenWin was
      // made.
      formCurrentSet(builtWin, builtDef);
      FormRelease();
    } else if (builtDef != kNoForm) {
      ScreenDefFree(builtDef);
    }
    // FormRelease selects the highest-numbered form left, which need not be the one current before
    // the build, so that one is selected again explicitly.
    if (outerWin != kNoForm) {
      ScreenWinMakeCurrent(outerWin);
    } else {
      formCurrentSet(kNoForm, outerDef);
    }
    return code;
  };

  // The screen in cells sizes a form while no one has fixed ScreenCells.
  int16_t screenCols = GeomValue(geom::ScreenCells, geom::Cols);
  int16_t screenRows = GeomValue(geom::ScreenCells, geom::Rows);
  if (!(flags & formflag::KeepSize)) {
    uint32_t screen = ScreenSizePx(nullptr), cell = ScreenCellSize(0);
    // A cell size of 0 would divide by zero; the form size is then left as it is. With a 1920 x
    // 1080 screen and 8 x 16 cells, cols is 240 and rows is 67 (108000 / 1600), which gives a form
    // of 230 by 62 cells.
    if (sizeWidth(cell) && sizeHeight(cell)) {
      int32_t cols = sizeWidth(screen) / sizeWidth(cell);
      int32_t rows = int32_t{sizeHeight(screen)} * 100 / (int32_t{sizeHeight(cell)} * 100);
      if (ScreenCellsUnset(geom::Cols)) FormGeometrySet(geom::Cols, small(cols - 10));
      if (ScreenCellsUnset(geom::Rows)) FormGeometrySet(geom::Rows, small(rows - 5));
    }
  }
  if (!(flags & formflag::KeepMargins)) {
    FormGeometrySet(geom::Left, 2);
    FormGeometrySet(geom::Top, 1);
    FormGeometrySet(geom::Right, 2);
    FormGeometrySet(geom::Bottom, 2);
  }

  if (RunCode code = AcceptWinSelect(form, flags)) return fail(code);
  builtDef = ScreenDefCurrentNumber();
  ScreenDef* def = ScreenDefCurrent();
  // Unlike the step before, a non-zero code stops the build here only when isError counts it as an
  // error.
  if (RunCode code = FormColoursRead(*def); isError(code)) return fail(code);

  FormWindowSpec spec{};
  spec.kind = flags & formflag::MantKind ? winkind::Mant : winkind::Dialogx;
  spec.placeFlags = flags & formflag::PlaceRight;
  spec.title = kEmpty;
  spec.cols = spec.rows = 0xFFFF;
  spec.background = def->colours[0].background;
  spec.proc = FormWindowProc;
  RunCode failure = formcode::NoWindow;
  made = ScreenCreateWin(spec, &failure);
  // The creation may fail without leaving a code; NoWindow then stands in, so a missing window
  // can't be reported as success.
  if (made == nullptr) return fail(errorRecord(failure ? failure : formcode::NoWindow, area::Screens));
  if (window) *window = made;
  uint16_t mark = tempMark();
  StrRef caption = FormTitleItem(title, 1);
  if (strValid(caption) == 0) ControlSetText(made, caption);
  tempRelease(mark);

  if (RunCode code = ScreenWinCreate(made)) return fail(code);
  // From here on a failure is undone through FormRelease instead of freeing the ScreenDef alone.
  builtWin = ScreenWinCurrentNumber();
  if (RunCode code = FormLabelsCreate(title, flags)) return fail(code);
  if (RunCode code = ScreenSetWin(flags & formflag::Variant34 ? kLayoutVariant : kLayoutStandard);
      isError(code))
    return fail(code);
  if (RunCode code = FormInitialValues(form); isError(code)) return fail(code);
  ScreenActionSet(action ? action : ScreenActionDefault, nullptr, final);
  if (RunCode code = FormOkButton()) return fail(code);
  // A non-zero starting value: if nothing sets _LASTKEY to 0 during the modal loop, RunForm
  // collects the form.
  sysIntSet(sysvar::LastKey, kNoKey);
  if (!(flags & formflag::KeepSize)) {
    // FormGeometry gets the ScreenCells numbers read at the start; one that was unset or 0 leaves
    // the number used for the build.
    if (screenCols != geom::Unset && screenCols != 0) FormGeometrySet(geom::Cols, screenCols);
    if (screenRows != geom::Unset && screenRows != 0) FormGeometrySet(geom::Rows, screenRows);
  }
  return 0;
}

FormResult RunForm(StrRef title, StrRef form, uint16_t flags, FormActionFn action, FormFinalFn final) {
  uint16_t mark = tempMark();
  int16_t edited = sysInt(sysvar::CurEdFld);
  // Taken before the build, because afterwards the new window could be the top one.
  WinHandle previous = WinTop();

  // Batch input: a line waiting on the input stream answers the form.
  FormResult batch;
  if (FormBatchInput(batch)) return batch;

  WinHandle window = nullptr;
  // FormBuild has already removed its window and records when it gives a code, so only _CUREDFLD
  // and the stack need restoring here.
  if (RunCode code = FormBuild(title, form, flags, action, final, &window)) {
    sysIntSet(sysvar::CurEdFld, edited);
    return result(mark, 0, kEmpty, code);
  }
  WinRunModalAndRestore(previous, window);

  uint16_t key = static_cast<uint16_t>(sysInt(sysvar::LastKey));
  FormResult r;
  // FormCollect releases the form itself; calling FormRelease after it would release the form
  // below.
  if (key != 0 || (flags & formflag::CollectAlways)) {
    r = FormCollect(key, form, flags);
  } else {
    FormRelease();
    r = result(mark, 0, kEmpty, 0);
  }
  // A loop ended by someone else's quit leaves the window: it shows no form now.
  if (const PlatformOps* ops = platform(); ops && ops->isWindow(window)) ops->destroyWindow(window);
  sysIntSet(sysvar::CurEdFld, edited);
  return r;
}

void FormRelease() {
  ScreenWin* win = ScreenWinCurrent();
  // Read before the ScreenWin is freed, since its def number is gone afterwards. Without a
  // ScreenWin the form parsed last is the one released.
  uint16_t defNumber = win ? win->def : ScreenDefCurrentNumber();
  ScreenDef* def = ScreenDefAt(defNumber);
  if (win) {
    // The lists are found through the ScreenWin's own table, so they must be destroyed before
    // ScreenWinFree.
    for (uint16_t f = 0; def && f < def->fieldCount; ++f)
      if (win->listOf[f] != kNoList) ListDestroy(win->listOf[f]);
    FormGeometryClear();
    ScreenWinFree(ScreenWinCurrentNumber());
  }
  // A ScreenDef shared by several windows outlives all but the last: an open count of 2 drops to
  // 1, a count of 1 frees it. Without a ScreenWin it is freed whatever the count.
  if (def && (win == nullptr || def->openCount <= 1)) {
    ScreenDefFree(defNumber);
  } else if (def) {
    --def->openCount;
  }
  // Searched after the free, so the form just released can't be found again.
  uint16_t outer = lastScreenWin();
  if (outer != kNoForm) {
    ScreenWinMakeCurrent(outer);
  } else {
    formCurrentSet(kNoForm, kNoForm);
  }
}
