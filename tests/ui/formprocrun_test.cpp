// procrun's form words end to end: four lines, the picture of the first paint, the code without a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string procrun() {
  const char* folder = std::getenv("HOSTSYNC_BIN");
  return std::string(folder ? folder : ".") + "/procrun";
}

// Runs procrun with `arguments` (already quoted for the shell) and gives
// its standard output.
std::string run(const std::string& environment, const std::string& arguments, int* status) {
  std::string command = environment + " " + procrun() + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  int code = pclose(pipe);
  if (status) *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  return out;
}

TEST(FormProcrun, ShotPicturesTheFormAndClosesItUnconfirmed) {
  std::string picture = testing::TempDir() + "formprocrun_shot.png";
  std::remove(picture.c_str());
  int status = -1;
  std::string out = run("QT_QPA_PLATFORM=offscreen timeout 60",
                        "--form 'Apodo' \"'Nick:':'A20'::'ana'\" --shot " + picture, &status);
  EXPECT_EQ(out, "3\n\n\n122\n");
  EXPECT_EQ(status, 0);
  FILE* file = std::fopen(picture.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  unsigned char head[8] = {};
  EXPECT_EQ(std::fread(head, 1, 8, file), 8u);
  std::fclose(file);
  EXPECT_EQ(head[1], 'P');
  EXPECT_EQ(head[2], 'N');
  EXPECT_EQ(head[3], 'G');
  std::remove(picture.c_str());
}

TEST(FormProcrun, BadFormsAndNoDisplayGiveTheirCodes) {
  int status = -1;
  std::string out = run("QT_QPA_PLATFORM=offscreen timeout 60", "--form '' \"'a':'A1':b:c:d:e\"", &status);
  EXPECT_EQ(out, "0\n\n\n163\n");
  EXPECT_EQ(status, 163);
  out = run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60", "--form '' \"'Nick:':'A20'\"",
            &status);
  EXPECT_EQ(out, "0\n\n\n143\n");
  EXPECT_EQ(status, 143);
  // Whatever the platform variable names, the form ends with a code: 143
  // when no entry can start, the form itself when one can.
  for (const char* platforms : {"bogus", "xcb", "wayland;eglfs", ";"}) {
    out = run("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM='" + std::string(platforms) + "' timeout 60",
              "--form '' \"'Nick:':'A20'\"", &status);
    EXPECT_EQ(out, "0\n\n\n143\n") << platforms;
    EXPECT_EQ(status, 143) << platforms;
  }
  std::string picture = testing::TempDir() + "formprocrun_list.png";
  out = run("env -u DISPLAY QT_QPA_PLATFORM='bogus;wayland;offscreen' timeout 60",
            "--form '' \"'Nick:':'A20'\" --shot " + picture, &status);
  EXPECT_EQ(out, "3\n\n\n122\n");
  EXPECT_EQ(status, 0);
  std::remove(picture.c_str());
}

}  // namespace
