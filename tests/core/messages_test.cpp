// Messages and error texts: the message table, error names and areas, and the error display.
#include "core/messages.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "core/lists.h"
#include "core/stritems.h"
#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

// A text of bytes from a literal that may hold zero bytes.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  // N counts the closing zero of the literal, so N - 1 keeps the zero bytes inside. Building from
  // the bare pointer would stop at the first one and give nothing for a text that begins with \0.
  return std::string(literal, N - 1);
}

// Gives each test a fresh log file, a way to read it back and a way to load a language text in
// place of the built-in messages.
class MessagesTest : public RuntimeTest {
 protected:
  // Errors shown go to a log of the test's own.
  void SetUp() override {
    // Comes first because listSet needs the lists of a prepared context.
    RuntimeTest::SetUp();
    // mkstemp creates the file and writes its final name over the X's; only the name is needed, so
    // the descriptor is closed again.
    int fd = mkstemp(logName_);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(listSet(list::Language, lang9::LogPath, strFromText(logName_)), 0);
  }
  void TearDown() override {
    setMessageBoxHandler(nullptr);
    std::remove(logName_);
    RuntimeTest::TearDown();
  }
  std::string logged() {
    std::stringstream content;
    content << std::ifstream(logName_).rdbuf();
    return content.str();
  }
  void setLanguage(const std::string& languageText) {
    ASSERT_EQ(listSet(list::Language, lang9::LanguageText, sref(languageText)), 0);
  }

 private:
  // Must be a writable array for mkstemp; the name takes 24 bytes and a closing zero. GoogleTest
  // makes a new object for each test, so the pattern starts fresh each time.
  char logName_[32] = "/tmp/messages_log_XXXXXX";
};

struct MessageCase {
  uint16_t number;
  std::string expected;
};

TEST_F(MessagesTest, BuiltInMessagesAreStoredAsLatin1) {
  // The bytes are Latin-1. Some literals are split after an escape, since in "\xbfC" the C would
  // be read as another hex digit.
  const MessageCase cases[] = {
      {2, "Pulse Enter para continuar"},
      {5, "Proceso Completado Satisfactoriamente"},
      {8, "Precauci\xf3n "},
      {9, "Error "},
      {25, "\xbf" "Confirma la eliminaci\xf3n?"},
      // An unquoted TAB ends the message.
      {33, "Recuerde sus Copias de Seguridad"},
      {56, "'Nombre del Archivo:':'A40'"},
      // TABs inside quotes stay.
      {110, "'Informes','\tCrear Nuevo,[$]','\tInformes,[$]%APNAME%report.ppn'"},
      {137, "Personalizaci\xf3n de Color,           Color de Texto         Color de Fondo"},
      {141, "Reinicio de contrase\xf1" "as,Servidor desconocido"},
      // Numbers missing from the table.
      {76, "Lang code 0076 not found."},
      {106, "Lang code 0106 not found."},
      {142, "Lang code 0142 not found."},
      {10000, "Lang code 10000 not found."},
  };
  for (const MessageCase& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(msgText(c.number)), c.expected) << "message " << c.number;
    // A number missing from the table leaves one entry too, the text that names it.
    EXPECT_EQ(tempMark(), mark + 1) << "message " << c.number;
    tempRelease(mark);
  }
  EXPECT_EQ(text(msgText(17)), "Parametros incorrectos para campo de pantalla%s\r\n (%s)");
  EXPECT_TRUE(text(msgText(138)).ends_with(" /MENU$=\"'[$]','[$]','[$]','[$]','[$]','[$]','[$]','[$]'\""));
}

TEST_F(MessagesTest, CodesAndItems) {
  // Codes are padded to at least four digits, the form in which the records of a language text are
  // numbered: 5 is found as 0005.
  EXPECT_EQ(text(msgCode(0)), "0000");
  EXPECT_EQ(text(msgCode(91)), "0091");
  EXPECT_EQ(text(msgCode(65535)), "65535");
  EXPECT_EQ(text(msgItem(23, 2)), "Fin de fichero");
  EXPECT_EQ(text(msgItem(23, 3)), "");
  EXPECT_EQ(text(msgItem(0, 0)), "Cancelado por el usuario");  // item 0 counts as 1
  // Field lists split only outside quotes.
  EXPECT_EQ(text(msgItem(91, 4)), "'Contrase\xf1" "a:':'P30'::%s");
  EXPECT_EQ(text(msgItem(90, 2)), "Acceso a [$]");
}

TEST_F(MessagesTest, LanguageTextReplacesTheTableWhole) {
  // A record is a zero byte, four digits, one separator of any kind and the text up to the next
  // zero. The literals are split because "\0000" would take three digits into a single octal
  // escape.
  setLanguage(bytes("\0" "0005 Hecho\0" "0009 Fallo \0" "0023|Sin clave,Fin"));
  EXPECT_EQ(text(msgText(5)), "Hecho");
  EXPECT_EQ(text(msgText(9)), "Fallo ");
  EXPECT_EQ(text(msgItem(23, 2)), "Fin");
  // No fall-back to the built-in table.
  EXPECT_EQ(text(msgText(8)), "Lang code 0008 not found.");
  EXPECT_EQ(text(msgText(2)), "Lang code 0002 not found.");

  setLanguage(bytes("\0" "0007"));  // a record cut after its number
  EXPECT_EQ(text(msgText(7)), "Lang code 0007 not found.");

  setLanguage("x");  // one byte: no language loaded
  EXPECT_EQ(text(msgText(2)), "Pulse Enter para continuar");
}

TEST_F(MessagesTest, SpanishAndEnglishNamesStandAtTheSamePositions) {
  StrRef spanish = msgText(0);
  for (RunCode code = 122; code <= 188; ++code) {
    // Message 0 holds the Spanish names as a comma list, with code 122 as item 1, so the item is
    // the code less 121. One comma too many would shift every later name.
    bool hasSpanish = strItemSpan(spanish, ',', static_cast<uint16_t>(code - 121)).len != 0;
    bool hasEnglish = text(errorNameEnglish(code)) != "Undefined";
    EXPECT_EQ(hasSpanish, hasEnglish) << "code " << code;
  }
  // Codes 122 to 188 make 67 items.
  EXPECT_EQ(strItemCount(spanish, ','), 188 - 121);
}

struct NameCase {
  RunCode code;
  std::string name;
  std::string english;
};

// The Spanish name is tried first and the English one stands in: 189 lies past the last Spanish
// item. Code 183 has neither, so both calls give "Undefined".
TEST_F(MessagesTest, ErrorNames) {
  const NameCase cases[] = {
      {122, "Cancelado por el usuario", "User Canceled"},
      {132, "Ejecuci\xf3n de Procedimiento", "Procedure Execution"},
      {136, "de Lectura", "DISKREADERROR"},
      {145, "OUTOFMEMORY", "OUTOFMEMORY"},
      {163, "Datos Incorrectos", "Bad input data"},
      {182, "Flujo de programa incorrecto", "Script Flow Failure"},
      {183, "Undefined", "Undefined"},
      {188, "Dispositivo no encontrado", "Device not found"},
      {189, "Lang Files Missing", "Lang Files Missing"},  // no Spanish name
      {190, "Undefined", "Undefined"},
      {65535, "Undefined", "Undefined"},
      // Codes below 122 have no name (121 is not "user cancelled").
      {121, "Undefined", "Undefined"},
      {0, "Undefined", "Undefined"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(text(errorName(c.code)), c.name) << "code " << c.code;
    EXPECT_EQ(text(errorNameEnglish(c.code)), c.english) << "code " << c.code;
  }
  EXPECT_EQ(text(errorAreaName(1)), "STRINGINIT");
  EXPECT_EQ(text(errorAreaName(10)), "Malloc-MemAcums");
  EXPECT_EQ(text(errorAreaName(31)), "NetSocketStreamRead");
  // 0 and 32 lie just outside the named areas 1 to 31 and give an empty text.
  EXPECT_EQ(text(errorAreaName(0)), "");
  EXPECT_EQ(text(errorAreaName(32)), "");
}

TEST_F(MessagesTest, ErrorTexts) {
  EXPECT_EQ(text(errorText(0)), "Proceso Completado Satisfactoriamente");
  EXPECT_EQ(text(errorText(120)), "Proceso Completado Satisfactoriamente");
  EXPECT_EQ(text(errorText(2)), "Precauci\xf3n :Fin de fichero");
  EXPECT_EQ(text(errorText(9)), "Precauci\xf3n :Contrase\xf1" "as no coinciden");
  EXPECT_EQ(text(errorText(3)), "Precauci\xf3n ");   // no text for status 3
  EXPECT_EQ(text(errorText(50)), "Precauci\xf3n ");
  EXPECT_EQ(text(errorText(122)), "Cancelado por el usuario");
  EXPECT_EQ(text(errorText(126)), "Datos incorrectos");
  EXPECT_EQ(text(errorText(65535)), "Undefined");  // nothing recorded

  // A detail takes the place of the general text for 126 and 121, while 164 keeps its own name.
  errorDetail(0, "campo vac\xedo"_sr, false);
  EXPECT_EQ(text(errorText(126)), "campo vac\xedo");
  EXPECT_EQ(text(errorText(121)), "campo vac\xedo");
  EXPECT_EQ(text(errorText(164)), "Fichero no encontrado");

  // 65535 asks for the code in the record, so the answer changes once 164 is recorded.
  errorRecord(164, area::Streams);
  EXPECT_EQ(text(errorText(65535)), "Fichero no encontrado");
}

// The full form is the prefix, the name, the area in brackets and the detail after a colon. The
// area comes from the record and not from the code asked for, so 123 also shows the area recorded
// with 145.
TEST_F(MessagesTest, ErrorMessageParts) {
  errorRecord(145, area::MallocMemAcums);
  errorDetail(0, "x"_sr, false);
  EXPECT_EQ(text(errorMessage(145)), "Error OUTOFMEMORY(Malloc-MemAcums): x");
  EXPECT_EQ(text(errorMessage(65535)), "Error OUTOFMEMORY(Malloc-MemAcums): x");
  // Warnings up to 122, and 126, carry no prefix, area or detail.
  EXPECT_EQ(text(errorMessage(122)), "Cancelado por el usuario");
  EXPECT_EQ(text(errorMessage(126)), "x");
  EXPECT_EQ(text(errorMessage(2)), "Precauci\xf3n :Fin de fichero");
  EXPECT_EQ(text(errorMessage(123)), "Error Expresion Nula(Malloc-MemAcums): x");

  // With record and detail emptied, both the brackets and the colon part disappear.
  errorRecord(0, 0);
  errorDetail(0, ""_sr, false);
  EXPECT_EQ(text(errorMessage(163)), "Error Datos Incorrectos");
  errorRecord(163, 40);  // an area without a name shows its number
  EXPECT_EQ(text(errorMessage(163)), "Error Datos Incorrectos(40)");
}

TEST_F(MessagesTest, ErrorMessageWithoutPrefixMessageIsNumbered) {
  // Only message 5 is loaded, so message 9, the "Error " prefix, is missing and the numbered form
  // is used instead.
  setLanguage(bytes("\0" "0005 ok"));
  EXPECT_EQ(text(errorMessage(145)), "Error #145.OUTOFMEMORY");
}

TEST_F(MessagesTest, NumberedForm) {
  EXPECT_EQ(text(errorNumbered(145, "x"_sr)), "Error #145.x");
  EXPECT_EQ(text(errorNumbered(145, ""_sr)), "Error #145");
  EXPECT_EQ(text(errorNumbered(0, "x"_sr)), "x");
  errorDetail(0, "d"_sr, false);
  // With code 0 the number is taken from the error string, but a code given by the caller wins, as
  // 7 does below. An error string has no text of its own, so the detail is shown.
  EXPECT_EQ(text(errorNumbered(0, strError(163))), "Error #163.d");
  EXPECT_EQ(text(errorNumbered(7, strError(163))), "Error #7.d");
}

// Keeps what the last box was given. A style of -1 is the value before a box has been shown.
struct ShownBox {
  int calls = 0;
  std::string text;
  std::string caption;
  int style = -1;
};
// The handler is a plain function with no state of its own, so its results go to a global. A test
// that reads them sets it back first.
ShownBox gShown;

RunCode recordBox(StrRef text, StrRef caption, int style) {
  ++gShown.calls;
  // Copies the bytes, because the texts may lie on the temporary stack, which is back at its old
  // mark when showRunError returns.
  gShown.text = std::string(text.ptr, text.len);
  gShown.caption = std::string(caption.ptr, caption.len);
  gShown.style = style;
  return 0;
}

TEST_F(MessagesTest, ShowRunErrorUsesTheBoxAndEmptiesTheDetail) {
  gShown = ShownBox{};
  setMessageBoxHandler(recordBox);
  errorRecord(145, area::MallocMemAcums);
  errorDetail(0, "x"_sr, false);
  uint16_t mark = tempMark();
  EXPECT_EQ(showRunError(145), 0);
  EXPECT_EQ(tempMark(), mark);
  EXPECT_EQ(gShown.calls, 1);
  EXPECT_EQ(gShown.text, "Error OUTOFMEMORY(Malloc-MemAcums): x");
  EXPECT_EQ(gShown.caption, "Alerta de Mensaje Fatal");
  EXPECT_EQ(gShown.style, msgStyle::Stop);
  // Showing an error uses up its detail, so it cannot turn up in the next message.
  EXPECT_EQ(text(errorDetailText()), "");
  EXPECT_EQ(errorLast().code, 145);  // the record stays

  // Code 122 counts as a warning: the caption and the style change, and the recorded area is left
  // out.
  EXPECT_EQ(showRunError(122), 0);
  EXPECT_EQ(gShown.text, "Cancelado por el usuario");
  EXPECT_EQ(gShown.caption, "Mensaje Informativo");
  EXPECT_EQ(gShown.style, msgStyle::Warning);
}

TEST_F(MessagesTest, ShowRunErrorLogsErrorsOnly) {
  setMessageBoxHandler(recordBox);
  // A cancellation is shown but must not reach the log. The 131 that follows is logged with its
  // detail, and without an area because none is recorded.
  showRunError(122);
  errorDetail(0, "/etc/hosts"_sr, false);
  showRunError(131);
  std::string log = logged();
  EXPECT_EQ(log.find("Cancelado"), std::string::npos);
  EXPECT_NE(log.find(" Error Fichero I/O: /etc/hosts\r\n"), std::string::npos) << log;
}

TEST_F(MessagesTest, ShowRunErrorOnAFullStackShowsTheEnglishName) {
  gShown = ShownBox{};
  setMessageBoxHandler(recordBox);
  uint16_t mark = tempMark();
  // Pushes until the stack refuses. With no room to build the message, the box gets the fixed
  // English name and an empty caption.
  while (tempPush("filler"_sr) == 0) {
  }
  EXPECT_EQ(showRunError(145), 0);
  EXPECT_EQ(gShown.text, "OUTOFMEMORY");
  EXPECT_EQ(gShown.caption, "");
  tempRelease(mark);
}

TEST_F(MessagesTest, ShowRunErrorWithoutBoxWritesUtf8ToStandardError) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(showRunError(132), 0);
  std::string written = testing::internal::GetCapturedStderr();
  // Latin-1 text is converted on the way out: the byte f3 becomes the UTF-8 pair c3 b3.
  EXPECT_EQ(written, "Alerta de Mensaje Fatal: Error Ejecuci\xc3\xb3n de Procedimiento\n");

  // A box that cannot be shown falls back to standard error too.
  setMessageBoxHandler([](StrRef, StrRef, int) -> RunCode { return rc::ScreenEnviron; });
  testing::internal::CaptureStderr();
  showRunError(122);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Mensaje Informativo: Cancelado por el usuario\n");
  // This handler returns 0, so the box counts as shown and standard error must stay empty.
  setMessageBoxHandler(recordBox);
  testing::internal::CaptureStderr();
  showRunError(122);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
