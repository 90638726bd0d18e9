// Forms in a terminal: procrun's forms run in a real pseudo-terminal, keys typed, the screen read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/pty_run.h"

namespace {

// The login form as the data layer writes it (Latin-1 labels and values).
const std::string kLoginForm =
    "'Servidor:':'A30'::'localhost','Base:':'A30'::'empresa','Usuario:':'A30'::'ana',"
    "'Contrase\xf1" "a:':'P30'::'secreto','Recordar (S/N):':'L1'";

class TermFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("HOSTSYNC_BIN");
    ASSERT_NE(bin, nullptr) << "HOSTSYNC_BIN must name the folder of the executables";
    procrun = std::string(bin) + "/procrun";
  }
  // procrun --form in a terminal without a display: what it printed
  // (last key, values, condition, code) comes after the dialogue.
  PtyOutcome form(const std::string& formText, const std::vector<PtyStep>& steps) {
    return ptyRun({procrun, "--form", "Acceso", formText}, environmentWithoutDisplay({"HOSTSYNC_LANG=es"}), ".",
                  steps);
  }
  std::string procrun;
};

TEST_F(TermFormsTest, TheLoginFormIsFilledFieldByFieldAndConfirmed) {
  PtyOutcome out = form(kLoginForm, {
                                        {"Acceso\r\n", ""},
                                        {"Servidor: [localhost] ", "db9\x7f" "1\r"},  // Backspace mends a typo
                                        {"Base: [empresa] ", "\t"},                    // Tab keeps the value
                                        {"Usuario: [ana] ", "\x1b[Z"},                 // Shift+Tab goes back
                                        {"Base: [empresa] ", "x\r"},
                                        {"Usuario: [ana] ", "pw\r"},
                                        {"Contrase\xc3\xb1" "a: [********] ", "hidden7\r"},
                                        // A logical yes; Enter on the last field confirms.
                                        {"Recordar (S/N): [] ", "Y\r"},
                                    });
  ASSERT_FALSE(out.timedOut) << out.screen;
  EXPECT_EQ(out.status, 0) << out.screen;
  EXPECT_NE(out.screen.find("db9\b \b1"), std::string::npos) << out.screen;  // the typo erased on screen
  EXPECT_NE(out.screen.find("\r\n0\r\n'db1','x','pw','hidden7','1'\r\n\r\n0\r\n"), std::string::npos) << out.screen;
  EXPECT_EQ(out.screen.find("hidden7"), out.screen.rfind("hidden7")) << "the password was echoed: " << out.screen;
}

TEST_F(TermFormsTest, EscapeCancelsTheForm) {
  for (const char* escape : {"\x1b", "\x03"}) {  // Escape, and Ctrl+C as Escape
    PtyOutcome out = form(kLoginForm, {{"Servidor: [localhost] ", "abc"}, {"abc", escape}});
    ASSERT_FALSE(out.timedOut) << out.screen;
    EXPECT_EQ(out.status, 0);
    // Last key 3 (Escape), no values, code 122.
    EXPECT_NE(out.screen.find("\r\n3\r\n\r\n\r\n122\r\n"), std::string::npos) << out.screen;
  }
}

// A platform that cannot start leaves the terminal, never an abort.
TEST_F(TermFormsTest, AnUnusablePlatformFallsBackToTheTerminal) {
  for (const char* platform : {"QT_QPA_PLATFORM=nosuchplatform", "QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:97"}) {
    PtyOutcome out = ptyRun({procrun, "--form", "T", "'Nick:':'A20'"}, environmentWithoutDisplay({platform}), ".",
                            {{"Nick: [] ", "ana\r"}});
    ASSERT_FALSE(out.timedOut) << platform << ": " << out.screen;
    EXPECT_EQ(out.status, 0) << platform;
    EXPECT_NE(out.screen.find("\r\n'ana'\r\n"), std::string::npos) << platform << ": " << out.screen;
  }
}

TEST_F(TermFormsTest, TheEndOfInputCancelsInsteadOfWaiting) {
  PtyOutcome out = form("'Nick:':'A20'", {{"Nick: [] ", "\x04"}});
  ASSERT_FALSE(out.timedOut) << out.screen;
  EXPECT_NE(out.screen.find("\r\n122\r\n"), std::string::npos) << out.screen;
}

}  // namespace
