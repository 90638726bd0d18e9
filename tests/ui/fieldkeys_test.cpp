// Field keys: key codes, the two key maps, key classes and commit keys as tables.
#include "ui/fieldkeys.h"

#include "lang/variables.h"
#include "support/test_support.h"
#include "ui/platform/platform.h"

namespace {

// The key state lies outside the test object and would outlast a test, so the fixture clears it
// after each one.
class FieldKeysTest : public RuntimeTest {
 protected:
  void TearDown() override {
    // Drops all three flags at once, whichever of them the test set. A Shift left on would make
    // Tab give 8 instead of 9 in the next test that asks for the current state.
    KeyStateSet(keystate::Shift | keystate::Ctrl | keystate::Collecting, false);
    RuntimeTest::TearDown();
  }
};

// Packs an action as the tables hold it: the parameter in the high byte, the number in the low
// byte. act(25, 13) is 13 * 256 + 25 = 3353; without a parameter the value is the number itself.
constexpr uint16_t act(uint16_t number, uint16_t parameter = 0) {
  return static_cast<uint16_t>(parameter << 8 | number);
}

TEST_F(FieldKeysTest, VirtualKeysBecomeKeyCodes) {
  struct Case {
    uint16_t key;
    uint16_t state;
    uint16_t code;
  } cases[] = {
      {vk::Return, 0, 0},
      {vk::Tab, 0, 9},
      {vk::Tab, keystate::Shift, 8},
      {vk::Tab, keystate::Shift | keystate::Ctrl, 9},  // Shift alone only
      {vk::Escape, 0, 3},
      {vk::F1, 0, 11},
      {vk::F1 + 10, 0, 21},  // F11
      {vk::F12, 0, 4},       // F12 has its own handler
      {vk::Up, 0, 22},
      {vk::Prior, 0, 23},
      {vk::Left, 0, 4},
      {vk::Right, 0, 4},
      {vk::Down, 0, 28},
      {vk::Next, 0, 29},
      {vk::Oem239, 0, 6},
      {vk::End, keystate::Ctrl, 32},
      {vk::End, 0, 4},
      {vk::End, keystate::Ctrl | keystate::Shift, 4},  // Ctrl alone only
      {'A', 0, 4},
      {vk::Home, 0, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyCodeFor(c.key, c.state), c.code) << c.key << " state " << c.state;

  // KeyCodeOf takes no state argument, so its answer has to follow KeyStateSet; the table above
  // passes the state to KeyCodeFor directly.
  KeyStateSet(keystate::Shift, true);
  EXPECT_EQ(KeyCodeOf(vk::Tab), 8);
  KeyStateSet(keystate::Shift, false);
  EXPECT_EQ(KeyCodeOf(vk::Tab), 9);
}

// The two maps differ for codes 13, 14 and 21 only; the other rows expect the same action from
// both.
TEST_F(FieldKeysTest, KeyMapsZeroAndOne) {
  struct Case {
    uint16_t code;
    uint16_t map0;
    uint16_t map1;
  } cases[] = {
      {0, act(1), act(1)},           {3, act(21), act(21)},         {8, act(2), act(2)},
      {9, act(1), act(1)},           {11, act(19), act(19)},        {12, act(20), act(20)},
      {13, act(25, 13), act(25, 15)}, {14, act(25, 12), 0},          {15, act(25, 17), act(25, 17)},
      {16, act(25, 7), act(25, 7)},   {17, act(25, 14), act(25, 14)}, {18, act(25, 10), act(25, 10)},
      {19, act(25, 9), act(25, 9)},   {20, act(25, 16), act(25, 16)}, {21, act(25, 16), act(25, 15)},
      {22, act(32), act(32)},         {23, act(25, 3), act(25, 3)},   {28, act(31), act(31)},
      {29, act(25, 5), act(25, 5)},   {32, act(22), act(22)},         {4, 0, 0},
      {6, 0, 0},                      {30, 0, 0},                     {31, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyMapActionIn(0, c.code), c.map0) << "map 0, key code " << c.code;
    EXPECT_EQ(KeyMapActionIn(1, c.code), c.map1) << "map 1, key code " << c.code;
  }
  // Room for four maps, two defined; beyond the table nothing.
  EXPECT_EQ(KeyMapActionIn(2, 0), 0);
  // With 33 codes to a map, map 3 and code 32 give index 3 * 33 + 32 = 131, the last of 132
  // entries. Map 4 and code 0 give 132, the first index past the end.
  EXPECT_EQ(KeyMapActionIn(3, 32), 0);
  EXPECT_EQ(KeyMapActionIn(0, 36), act(21));  // 36 = map 1's Escape: one table indexed by code + 33 x map
  EXPECT_EQ(KeyMapActionIn(0, 46), act(25, 15));  // map 1's F3
  EXPECT_EQ(KeyMapActionIn(4, 0), 0);
  EXPECT_EQ(KeyMapActionIn(0xFFFF, 0), 0);
  EXPECT_EQ(KeyMapActionIn(0, 0xFFFF), 0);

  // KeyMapAction reads the map number from the system variable, so a failed set would make the
  // next checks meaningless; hence ASSERT.
  ASSERT_EQ(sysIntSet(sysvar::KeyMap, 1), 0);
  EXPECT_EQ(KeyMapAction(keycode::F4), 0);  // with _KEYMAP 1, F4 does nothing
  EXPECT_EQ(KeyMapAction(keycode::F3), act(25, 15));
  // The variable accepts -1, but no map answers to it. A fallback to map 0 or 1 would show up here
  // as Enter's action.
  ASSERT_EQ(sysIntSet(sysvar::KeyMap, -1), 0);
  EXPECT_EQ(KeyMapAction(keycode::Enter), 0);
}

// Classes are bit sets: 0x0A is 0x02 with 0x08, 0x14 is 0x04 with 0x10. Rows with 0x02 confirm,
// rows with 0x04 commit without confirming. The class alone does not settle a commit: 11 and 19
// both have 0x01, yet only 19 commits.
TEST_F(FieldKeysTest, ClassesAndCommitKeys) {
  struct Case {
    uint16_t code;
    uint16_t keyClass;
    bool confirms;
    bool commit;
  } cases[] = {
      {0, 0x02, true, true},   {9, 0x02, true, true},   {8, 0x04, false, true},   {22, 0x0C, false, true},
      {28, 0x0A, true, true},  {29, 0x12, true, true},  {23, 0x14, false, true},  {32, 0x40, true, true},
      {3, 0x20, false, false}, {11, 0x01, false, false}, {19, 0x01, false, true}, {21, 0x01, false, false},
      {4, 0, false, false},    {6, 0, false, false},    {12, 0x01, false, false}, {33, 0, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyClass(c.code), c.keyClass) << c.code;
    EXPECT_EQ(KeyConfirms(c.code), c.confirms) << c.code;
    EXPECT_EQ(KeyIsCommit(c.code), c.commit) << c.code;
  }
}

}  // namespace
