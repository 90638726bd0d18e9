// Fixed-point numbers: operators, conversions, rounding and odd precisions.
#include "lang/numbers.h"

#include <cstdint>
#include <limits>
#include <string>

#include "core/tempstack.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Precision lives in the system variable sysvar::Precis, so sysVarsCreate must have run before a
// number is converted. It sets the precision to 2, which the tests that never call precision()
// rely on.
class NumbersTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_CODE(sysVarsCreate(), 0);
  }
  // Changes the scale for every later conversion in the test. NumValues made before the call are
  // not converted, so operands must be built after it.
  static void precision(int16_t p) { ASSERT_CODE(sysIntSet(sysvar::Precis, p), 0); }
};

// The text NumToText gives, with the stack left as it was.
std::string shown(NumValue v) {
  // NumToText leaves its text on the temporary stack. The copy into a std::string has to come
  // before tempRelease gives that entry up.
  uint16_t mark = tempMark();
  std::string s = text(NumToText(v));
  tempRelease(mark);
  return s;
}

// Scales by the precision in force at the call: "1.5" is 150 at precision 2 and 15000 at precision
// 4.
NumValue num(const std::string& s) { return TextToNum(sref(s)); }

// 1-based position of an operator in the evaluator's list.
int opIndex(const std::string& op) {
  // The order carries the meaning: the position is the operator number numApply takes, from 1 for
  // "*" to 20 for "@@". The closing comma is needed because an entry only counts once the comma
  // behind it is found; without it "@@" would not be matched.
  const std::string list = "*,/,!,%,\xf7,+,-,=,>,<,==,>=,<=,<>,&,|,@,&&,||,@@,";
  int index = 1;
  for (size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos;
       start = comma + 1, ++index)
    if (list.substr(start, comma - start) == op) return index;
  // 0 is the number of no operator, and OperatorTable stops on it instead of passing it to
  // numApply.
  return 0;
}

// One row of the operator table. Operands are texts, because the same text gives a different
// NumValue at each precision.
struct OpCase {
  int16_t precision;
  const char* op;
  const char* a;
  const char* v;
  const char* expected;  // as NumToText shows it (zero and false are empty)
};

// Rounding shows in the products: .1 x .05 is 10 x 5 = 50, and 50 / 100 rounds up to 1, shown as
// .01, while .05 x .05 is 25 / 100 and rounds to zero, shown as empty. "!" rounds to the number of
// decimals on its right, whose own fraction is dropped (1.9 acts as 1). "&" takes whole parts, so
// 5.9 & 3.2 is 5 & 3 = 1. "\xf7" takes a percentage off: 200 less 15 % is 170. "=" yields its
// right operand.
TEST_F(NumbersTest, OperatorTable) {
  // clang-format off
  const OpCase cases[] = {
      {2, "*", "2", "3", "6"},             {2, "*", "1.5", "1.5", "2.25"},      {2, "*", ".1", ".05", ".01"},
      {2, "*", "-.1", ".05", "-.01"},      {2, "*", ".05", ".05", ""},          {2, "/", "2", "3", ".67"},
      {2, "/", "1", "0", ""},              {2, "/", "-1", "-1", "1"},           {2, "/", "1", "-1", "-1"},
      {2, "/", "1", "-3", "-.33"},         {2, "/", "8", "4", "2"},
      {2, "!", "1234.56", "1", "1234.6"},  {2, "!", "1234.56", "0", "1235"},
      {2, "!", "1234.56", "-2", "1200"},   {2, "!", "1234.56", "3", "1234.56"},
      {2, "!", "1234.56", "1.9", "1234.6"}, {2, "!", "-1234.56", "1", "-1234.6"}, {2, "%", "200", "15", "30"},
      {2, "\xf7", "200", "15", "170"},     {2, "+", "1.5", "2.25", "3.75"},     {2, "-", "1", "1.5", "-.5"},
      {2, ">", "2", "1", "1"},             {2, ">", "1", "2", ""},              {2, "<", "1", "2", "1"},
      {2, "==", "1.5", "1.5", "1"},        {2, "==", "1.5", "1.51", ""},        {2, ">=", "2", "2", "1"},
      {2, "<=", "3", "2", ""},             {2, "<>", "1", "2", "1"},            {2, "<>", "1", "1", ""},
      {2, "&", "5", "3", "1"},             {2, "&", "5.9", "3.2", "1"},         {2, "|", "4", "3", "7"},
      {2, "|", "5", "3", ""},              {2, "@", "4", "3", "7"},             {2, "@", "5", "3", ""},
      {2, "&&", "2", "3", "1"},            {2, "&&", "1", "0", ""},             {2, "||", "0", ".01", "1"},
      {2, "||", "0", "0", ""},             {2, "@@", "4", "3", "1"},            {2, "@@", "1", "1", ""},
      {2, "@@", "0", "0", ""},             {2, "=", "1", "2", "2"},
      {0, "*", "7", "3", "21"},            {0, "/", "7", "2", "4"},             {0, "/", "-7", "2", "-4"},
      {0, "!", "15", "-1", "20"},          {0, "|", "4", "3", "7"},             {0, "%", "200", "15", "30"},
      {4, "*", "1.0001", "2", "2.0002"},   {4, "/", "1", "3", ".3333"},         {4, "/", "2", "3", ".6667"},
      {4, "&", "7", "3", "3"},             {4, "%", "200", "15", "30"},         {4, "==", "1", "1", "1"},
  };
  // clang-format on
  for (const OpCase& c : cases) {
    // Has to come before num() converts the operands, since both they and the result are scaled by
    // it.
    precision(c.precision);
    int op = opIndex(c.op);
    ASSERT_NE(op, 0) << c.op;
    EXPECT_EQ(shown(numApply(op, num(c.a), num(c.v))), c.expected)
        << c.a << " " << c.op << " " << c.v << " at P=" << c.precision;
  }
}

TEST_F(NumbersTest, ArithmeticWrapsModulo64Bits) {
  EXPECT_EQ(numApply(numop::Add, kMax, 1), kMin);
  EXPECT_EQ(numApply(numop::Sub, kMin, 1), kMax);
  EXPECT_EQ(numApply(numop::Mul, kMin, -100), 0);  // 100 x 2^63 is 0 modulo 2^64
  EXPECT_EQ(numApply(numop::Div, kMax, 1), -100);  // 100 x (2^63 - 1) wraps to -100
  // The true quotient 2^63 does not fit in int64_t, and a plain C++ division of this pair is
  // undefined, so RoundDiv has to give the wrapped value without dividing that way.
  EXPECT_EQ(RoundDiv(kMin, -1), kMin);
  // The expected value is multiplied as uint64_t because unsigned arithmetic wraps by definition
  // while signed overflow is undefined. It comes to -100.
  EXPECT_EQ(IntToNum(kMax), static_cast<int64_t>(static_cast<uint64_t>(kMax) * 100));
  // Results are not compared. The loop drives all twenty operators with operands whose sums,
  // products and quotients leave the 64-bit range.
  for (int op = 1; op <= 20; ++op) {
    numApply(op, kMin, kMin);
    numApply(op, kMax, -1);
  }
}

// The value counts hundredths here. Trailing zeros, a bare decimal point and the zero before the
// point are dropped, so 1250 is "12.5", 100 is "1" and 5 is ".05"; zero itself gives an empty
// text.
TEST_F(NumbersTest, NumToTextAtPrecisionTwo) {
  const struct {
    NumValue value;
    const char* expected;
  } cases[] = {{1250, "12.5"},
               {100, "1"},
               {1000, "10"},
               {5, ".05"},
               {-5, "-.05"},
               {-150, "-1.5"},
               {0, ""},
               {150, "1.5"},
               {1, ".01"},
               {kMin, "-92233720368547758.08"},
               {kMax, "92233720368547758.07"}};
  for (const auto& c : cases) EXPECT_EQ(shown(c.value), c.expected) << c.value;
  // tempMark counts entries, not bytes: one conversion raises it by exactly one, whatever the
  // length of the text.
  uint16_t mark = tempMark();
  NumToText(1250);
  EXPECT_EQ(tempMark(), mark + 1);
  tempRelease(mark);
}

// Zero is where these conversions differ: WholeToText gives an empty text unless its second
// argument is true, ShortToText gives "0". The width of ShortToPaddedText is a minimum that
// includes the sign, so -42 in 5 gets two blanks and 12345 in 3 is not cut.
TEST_F(NumbersTest, WholeTexts) {
  uint16_t mark = tempMark();
  EXPECT_EQ(text(WholeToText(0)), "");
  EXPECT_EQ(text(WholeToText(0, true)), "0");
  EXPECT_EQ(text(WholeToText(-42)), "-42");
  EXPECT_EQ(text(WholeToText(kMin)), "-9223372036854775808");
  EXPECT_EQ(text(ShortToText(0)), "0");
  EXPECT_EQ(text(ShortToText(-32768)), "-32768");
  EXPECT_EQ(text(ShortToPaddedText(42, 5, '0')), "00042");
  EXPECT_EQ(text(ShortToPaddedText(-42, 5, ' ')), "  -42");
  EXPECT_EQ(text(ShortToPaddedText(12345, 3, '0')), "12345");
  // The expected literal is split because "\xff7" would be read as one hexadecimal escape that
  // swallows the 7.
  EXPECT_EQ(text(ShortToPaddedText(7, 3, '\xff')),
            "\xff\xff"
            "7");
  tempRelease(mark);
}

// Halves round away from zero: "1.005" is 100.5 hundredths and gives 101, "-0.005" gives -1. After
// a character that does not belong, the digits read so far are taken unscaled, so "12.5x" gives
// 125 and "12d2" gives 12, as only a capital D starts an exponent. Values too large stop at kMax.
// In the long negative text the sign uses one of the 20 characters, which leaves 19 digits.
TEST_F(NumbersTest, TextToNumAtPrecisionTwo) {
  const struct {
    const char* text;
    NumValue expected;
  } cases[] = {
      {"12.5", 1250},
      {"1.005", 101},
      {"1.004", 100},
      {"-0.005", -1},
      {"-.5", -50},
      {"7", 700},
      {"", 0},
      {"12.345", 1235},
      {"12.344", 1234},
      {"12.5x", 125},
      {"1,234.56", 1},
      {"12D2", 120000},
      {"D3", 0},
      {"1.5D2", 150},
      {"12D3", 1200000},
      {" \t3.25\t ", 325},
      {"abc", 0},
      {"+4", 400},
      {"5.", 500},
      {".", 0},
      {"12d2", 12},
      {"1D-3", 100},
      {"1D99999", kMax},
      // 25 digits: only the first 20 characters reach the work area.
      {"1234567890123456789012345", kMax},
      {"-1234567890123456789012345", -1234567890123456789},
      {"0.1234567890123456789012345", 12},
      // Extra decimals that would overflow the digits only decide the rounding.
      {"0.9999999999999999999999999", 100},
      {"-9.99999999999999999999", -1000},
      {"92233720368547758.0749", kMax},
      {"92233720368547758.075", kMax},
  };
  for (const auto& c : cases) EXPECT_EQ(num(c.text), c.expected) << '"' << c.text << '"';
  // An error reference converts to zero, so a caller that needs the code must look at the text
  // before converting it.
  EXPECT_EQ(TextToNum(strError(rc::OutOfMemory)), 0);
}

// A NumValue does not carry its scale. The same 150 reads as 1.5, .15 and 150 at precisions 2, 3
// and 0, so changing the precision reinterprets every number already stored.
TEST_F(NumbersTest, PrecisionIsReadAtEveryOperation) {
  NumValue v = num("1.50");
  EXPECT_EQ(shown(v), "1.5");
  precision(3);
  EXPECT_EQ(shown(v), ".15");
  EXPECT_EQ(num("1.2345"), 1235);
  // At precision 3 the value 1500 stands for 1.5, which rounds to 2.
  EXPECT_EQ(NumToInt(1500), 2);
  precision(0);
  EXPECT_EQ(shown(v), "150");
  EXPECT_EQ(num("2.5"), 3);
}

// The factor is a power of ten kept in 16 bits. 10^5 is 100000, and 100000 - 65536 = 34464; 10^16
// is a multiple of 65536 and leaves 0. Negative precisions give 1.
TEST_F(NumbersTest, ScaleFactorWrapsOutsideTheSupportedRange) {
  const struct {
    int16_t p;
    uint16_t factor;
  } cases[] = {{0, 1}, {2, 100}, {4, 10000}, {5, 34464}, {16, 0}, {-1, 1}, {32767, 0}};
  for (const auto& c : cases) {
    precision(c.p);
    EXPECT_EQ(ScaleFactor(), c.factor) << c.p;
  }
}

// Precisions the operators do not support still give some value, never a
// fault (the sanitizers watch this test).
TEST_F(NumbersTest, OddPrecisionsNeverCrash) {
  for (int16_t p : {int16_t{-32768}, int16_t{-1}, int16_t{5}, int16_t{16}, int16_t{19}, int16_t{20},
                    int16_t{64}, int16_t{32767}}) {
    precision(p);
    uint16_t mark = tempMark();
    // Runs from 0 to 21, one number beyond each end of the operator list, so unknown operators are
    // covered too.
    for (int op = 0; op <= 21; ++op) {
      numApply(op, 123456789, 3);
      numApply(op, kMin, -1);
      // A zero right operand, which for the division means dividing by zero.
      numApply(op, kMax, 0);
    }
    EXPECT_EQ(strValid(NumToText(kMin)), 0) << p;
    EXPECT_EQ(strValid(NumToText(5)), 0) << p;
    TextToNum("1234567890123456789012345.6789"_sr);
    TextToNum("-.000000000000000000000000001"_sr);
    NumToInt(kMin);
    IntToNum(kMin);
    tempRelease(mark);
  }
  // The scale factor is 0 at this precision, and both operators are expected to give 0 instead of
  // faulting on it.
  precision(16);
  EXPECT_EQ(numApply(numop::Mul, 5, 5), 0);
  EXPECT_EQ(numApply(numop::Div, 5, 5), 0);
  precision(-1);
  // The factor is 1 here, so the digits are shown without a decimal point.
  EXPECT_EQ(shown(1250), "1250");
}

TEST_F(NumbersTest, RoundDivAndRounding) {
  // A quotient moves away from zero once the remainder reaches half the divisor. For an odd
  // divisor that half is itself cut to a whole number: 7 / 3 leaves 1, which equals 3 / 2 = 1, and
  // gives 3; likewise 1 / 3 gives 1. A zero divisor gives 0.
  const struct {
    int64_t dividend, divisor, expected;
  } divisions[] = {{7, 3, 3},    {100, 3, 34},    {1, 3, 1},        {15, 10, 2},     {-15, 10, -2},
                   {-7, 10, -1}, {-3, 10, 0},     {20, -10, -2},    {5, 0, 0},       {0, -5, 0},
                   {1, 2, 1},    {kMin, 1, kMin}, {kMin, -1, kMin}, {kMax, kMin, -1}};
  for (const auto& d : divisions)
    EXPECT_EQ(RoundDiv(d.dividend, d.divisor), d.expected) << d.dividend << "/" << d.divisor;

  // The result keeps the scale it came with: 123456 with two decimals, rounded to one, is 123460
  // and not 12346. Asking for more decimals than the value has changes nothing, and rounding to
  // 10^30 leaves 0.
  const struct {
    int64_t value;
    int32_t from, to;
    int64_t expected;
  } roundings[] = {{123456, 2, 1, 123460}, {123456, 2, 0, 123500}, {123456, 2, -2, 120000},
                   {123456, 2, 3, 123456}, {-15, 1, 0, -20},       {-14, 1, 0, -10},
                   {5, 0, -1, 10},         {kMax, 0, -30, 0}};
  for (const auto& r : roundings)
    EXPECT_EQ(RoundToDecimals(r.value, r.from, r.to), r.expected) << r.value << " " << r.from << "->" << r.to;

  EXPECT_EQ(ShiftDecimals(125, 2, 3), 1250);
  // Dropping decimals cuts toward zero where RoundToDecimals would round: 125 becomes 12, and -125
  // becomes -12.
  EXPECT_EQ(ShiftDecimals(125, 3, 2), 12);
  EXPECT_EQ(ShiftDecimals(-125, 3, 2), -12);
  EXPECT_EQ(ShiftDecimals(7, 2, 2), 7);
  EXPECT_EQ(ShiftDecimals(kMin, 40, 0), 0);
  // The two scales lie 65535 apart, more than 16 signed bits hold. Only finishing the call matters
  // here.
  ShiftDecimals(kMax, -32768, 32767);

  EXPECT_EQ(NumToInt(250), 3);
  EXPECT_EQ(NumToInt(-250), -3);
  EXPECT_EQ(NumToInt(249), 2);
  EXPECT_EQ(IntToNum(int16_t{-3}), -300);
}

TEST_F(NumbersTest, RadixAndHexTexts) {
  // A character that is no digit of the radix sets the sum back to 0, so "1g" ends at 0 but "g1"
  // at 1, and a leading "#" does no harm. A minus sign also starts the number again: "12-34" is
  // -34. Radix 0 gives 0.
  const struct {
    const char* text;
    int radix;
    int64_t expected;
  } cases[] = {{"ff", 16, 255},  {"FF", 16, 255},           {"1a", 16, 26},   {"777", 8, 511},
               {"-10", 10, -10}, {"12-34", 10, -34},        {"1g", 16, 0},    {"g1", 16, 1},
               {"", 16, 0},      {"#ff0000", 16, 0xff0000}, {"zz", 36, 1295}, {"5", 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(RadixTextToInt(strFromText(c.text), c.radix), c.expected) << c.text;
  EXPECT_EQ(RadixTextToInt(strError(rc::OutOfMemory), 16), 0);

  // No padding is added, yet zeros inside the number must stay, as in 0x100000005. Negative values
  // show their 64-bit pattern.
  const struct {
    int64_t value;
    const char* expected;
  } hex[] = {{0, "0"},
             {255, "ff"},
             {0x10000, "10000"},
             {0x123456, "123456"},
             {0x100000005, "100000005"},
             {0xab00cd00ef, "ab00cd00ef"},
             {-1, "ffffffffffffffff"}};
  uint16_t mark = tempMark();
  for (const auto& h : hex) EXPECT_EQ(text(ValueToHexText(h.value)), h.expected);
  tempRelease(mark);
}

// A stored number is eight bytes, lowest first, in two's complement: -5 is fb followed by seven
// ff. TopNum reads an empty entry as 0 and the three-byte "abc" as -1, while an error reference
// counts as 0.
TEST_F(NumbersTest, StoredFormOnTheStack) {
  uint16_t mark = tempMark();
  ASSERT_CODE(PushNum(-5), 0);
  StrRef top = tempTop();
  ASSERT_EQ(top.len, 8);
  EXPECT_EQ(top.at(0), 0xfb);
  EXPECT_EQ(top.at(7), 0xff);
  EXPECT_EQ(TopNum(), -5);
  tempPush(kEmpty);
  EXPECT_EQ(TopNum(), 0);
  tempPush("abc"_sr);
  EXPECT_EQ(TopNum(), -1);
  EXPECT_EQ(numFromValue(strError(rc::OutOfMemory)), 0);
  tempRelease(mark);
}

}  // namespace
