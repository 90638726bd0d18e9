// Qt backend: fonts, brushes, system colours and the drawing surface handed to procedures.
#include <qdrawutil.h>

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QSet>
#include <QWidget>
#include <cstring>

#include "ui/platform/qt/qtshared.h"

// Keeps fonts and brushes as heap objects behind handles, and draws fills, edges and text on a
// surface that wraps a QPainter. A surface is opened for one message with qtPaintOpen, collects
// colours and a font from the procedure, and is then read back or dropped with qtPaintClose.
// Created objects are recorded in one set, which lets the lookup and deletion functions recognise
// a handle by its address before touching it. The two stock objects are static and stay outside
// that set.
struct GdiObject {
  enum Type { Font, Brush } type;
  // Meaningful for a Font; a Brush leaves it default, just as a Font leaves `colour` invalid.
  QFont font;
  QColor colour;
  bool shared;  // stock objects are never deleted
};

// The drawing state of one surface. It is kept apart from the painter because a surface opened for
// a colour request has no painter, yet must still remember what was set.
struct PaintObject {
  QPainter* painter;
  QWidget* widget;
  QColor text;
  // Tells a colour that was set from one that was not, so black can be an explicit choice.
  bool hasText;
  QColor back;
  bool hasBack;
  bool transparent;
  QFont font;
};

namespace {

QSet<GdiObject*> objects;  // every non-shared object still alive

QColor toQt(uint32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }
uint32_t fromQt(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
         static_cast<uint32_t>(c.blue()) << 16;
}

QString latin1(StrRef text) { return text.ptr ? QString::fromLatin1(text.ptr, text.len) : QString(); }

// Takes the application font anew on each call but keeps one address, so qtApplyFont can recognise
// the handle by comparing pointers. A surface that already selected it keeps its own copy.
GdiObject* stockSystemFont() {
  static GdiObject font{GdiObject::Font, QFont(), QColor(), true};
  font.font = QApplication::font();
  return &font;
}

GdiObject* stockGray() {
  static GdiObject brush{GdiObject::Brush, QFont(), QColor(128, 128, 128), true};
  return &brush;
}

QRect rectOf(WinRect area) { return QRect(area.x, area.y, area.width, area.height); }

void fillRect(PaintDc dc, WinRect area, GdiHandle brush) {
  if (dc == nullptr || dc->painter == nullptr || brush == nullptr || brush->type != GdiObject::Brush) return;
  dc->painter->fillRect(rectOf(area), brush->colour);
}

void drawEdge(PaintDc dc, WinRect area, bool sunken) {
  if (dc == nullptr || dc->painter == nullptr) return;
  QPalette palette = dc->widget ? dc->widget->palette() : QApplication::palette();
  qDrawShadePanel(dc->painter, rectOf(area), palette, sunken, 2);
}

// `y` is the top of the line, while Qt draws from the baseline: with y 10 and an ascent of 12 the
// baseline is at 22. Text with a nonzero strValid result is refused.
bool textOut(PaintDc dc, int32_t x, int32_t y, StrRef text) {
  if (dc == nullptr || dc->painter == nullptr || strValid(text)) return false;
  QPainter& painter = *dc->painter;
  painter.setFont(dc->font);
  QFontMetrics metrics(dc->font);
  QString line = latin1(text);
  // The background is painted just when a colour was set and the mode is opaque; a fresh surface
  // has none and leaves what is beneath the text.
  if (!dc->transparent && dc->hasBack)
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(line), metrics.height()), dc->back);
  painter.setPen(dc->hasText ? dc->text : QApplication::palette().color(QPalette::WindowText));
  painter.drawText(x, y + metrics.ascent(), line);
  return true;
}

// Without a surface the application font is measured. Refused text has width 0 but still reports
// the line height.
uint32_t textExtent(PaintDc dc, StrRef text) {
  QFontMetrics metrics(dc ? dc->font : QApplication::font());
  int width = strValid(text) ? 0 : metrics.horizontalAdvance(latin1(text));
  return packSize(static_cast<uint32_t>(width), static_cast<uint32_t>(metrics.height()));
}

void setTextColour(PaintDc dc, uint32_t colour) {
  if (dc == nullptr) return;
  dc->text = toQt(colour);
  dc->hasText = true;
}

void setBackColour(PaintDc dc, uint32_t colour) {
  if (dc == nullptr) return;
  dc->back = toQt(colour);
  dc->hasBack = true;
}

void setTransparent(PaintDc dc, bool transparent) {
  if (dc) dc->transparent = transparent;
}

void selectFont(PaintDc dc, GdiHandle font) {
  if (dc && font && font->type == GdiObject::Font) dc->font = font->font;
}

bool oemFixedFont(FontDesc& desc) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  QFontMetrics metrics(font);
  desc = FontDesc{};
  desc.height = metrics.height();
  desc.width = metrics.horizontalAdvance(QLatin1Char('X'));
  desc.weight = font.weight();
  desc.italic = font.italic();
  desc.underline = font.underline();
  QByteArray face = font.family().toLatin1();
  // The descriptor was zeroed above and one byte is held back, so a long family name is cut and
  // still ends in zero.
  std::strncpy(desc.face, face.constData(), sizeof desc.face - 1);
  return desc.height > 0 && desc.width > 0;
}

GdiHandle systemFont() { return stockSystemFont(); }

GdiHandle createFont(const FontDesc& desc) {
  auto* object = new GdiObject{GdiObject::Font, QFont(), QColor(), false};
  QFont& font = object->font;
  // One byte larger than the source, so a name that fills the whole field still ends in zero.
  char face[sizeof desc.face + 1] = {};
  std::memcpy(face, desc.face, sizeof desc.face);
  if (face[0] != 0) font.setFamily(QString::fromLatin1(face));
  // Zero or negative heights and weights keep Qt's default. A weight of 700 is used as it is, and
  // 1000 or more becomes 900.
  if (desc.height > 0) font.setPixelSize(desc.height);
  if (desc.weight > 0) font.setWeight(static_cast<QFont::Weight>(desc.weight < 1000 ? desc.weight : 900));
  font.setItalic(desc.italic);
  font.setUnderline(desc.underline);
  font.setStrikeOut(false);
  objects.insert(object);
  return object;
}

GdiHandle createBrush(uint32_t colour) {
  auto* object = new GdiObject{GdiObject::Brush, QFont(), toQt(colour), false};
  objects.insert(object);
  return object;
}

GdiHandle stockGrayBrush() { return stockGray(); }

// The window colour comes from the palette's Base role, the one behind text entry; the Window role
// answers for unlisted numbers.
uint32_t sysColour(int which) {
  QPalette palette = QApplication::palette();
  switch (which) {
    case syscolour::Window: return fromQt(palette.color(QPalette::Base));
    case syscolour::WindowText: return fromQt(palette.color(QPalette::Text));
    case syscolour::ButtonFace: return fromQt(palette.color(QPalette::Button));
    case syscolour::ButtonText: return fromQt(palette.color(QPalette::ButtonText));
    default: return fromQt(palette.color(QPalette::Window));
  }
}

void deleteObject(int kind, void* object) {
  if (kind != objkind::Gdi || object == nullptr) return;  // cursors, icons and surfaces are not kept here
  auto* gdi = static_cast<GdiObject*>(object);
  // The pointer is looked up before it is dereferenced, so deleting the same handle again finds
  // nothing and returns.
  if (!objects.remove(gdi)) return;  // stock or unknown
  delete gdi;
}

}  // namespace

// The surface borrows the painter and widget; closing it frees neither. Text starts in the
// widget's font, or the application's when there is no widget.
PaintDc qtPaintOpen(void* painter, void* widget) {
  auto* dc = new PaintObject{static_cast<QPainter*>(painter),
                             static_cast<QWidget*>(widget),
                             QColor(),
                             false,
                             QColor(),
                             false,
                             false,
                             QFont()};
  dc->font = dc->widget ? dc->widget->font() : QApplication::font();
  return dc;
}

void qtPaintClose(PaintDc dc) { delete dc; }

bool qtPaintTextColour(PaintDc dc, uint32_t& colour) {
  if (dc == nullptr || !dc->hasText) return false;
  colour = fromQt(dc->text);
  return true;
}

bool qtPaintBackColour(PaintDc dc, uint32_t& colour) {
  if (dc == nullptr || !dc->hasBack) return false;
  colour = fromQt(dc->back);
  return true;
}

bool qtBrushColour(GdiHandle brush, uint32_t& colour) {
  // Membership is settled before the type is read, because the handle may be a window procedure's
  // raw result and not point to an object at all.
  if (brush == nullptr || (brush != stockGray() && !objects.contains(brush)) ||
      brush->type != GdiObject::Brush)
    return false;
  colour = fromQt(brush->colour);
  return true;
}

void qtApplyFont(GdiHandle font, void* widget) {
  if (widget == nullptr || font == nullptr) return;
  // The stock font is not in the set, so it needs its own comparison; other unknown handles leave
  // the widget's font alone.
  if (font != stockSystemFont() && !objects.contains(font)) return;
  if (font->type == GdiObject::Font) static_cast<QWidget*>(widget)->setFont(font->font);
}

// Frees what the program did not delete. Handles it still holds are dangling from here on.
void qtPaintShutdown() {
  for (GdiObject* object : objects) delete object;
  objects.clear();
}

void qtFillPaintOps(PlatformOps& ops) {
  ops.fillRect = fillRect;
  ops.drawEdge = drawEdge;
  ops.textOut = textOut;
  ops.textExtent = textExtent;
  ops.setTextColour = setTextColour;
  ops.setBackColour = setBackColour;
  ops.setTransparent = setTransparent;
  ops.selectFont = selectFont;
  ops.oemFixedFont = oemFixedFont;
  ops.systemFont = systemFont;
  ops.createFont = createFont;
  ops.createBrush = createBrush;
  ops.stockGrayBrush = stockGrayBrush;
  ops.sysColour = sysColour;
  ops.deleteObject = deleteObject;
}
