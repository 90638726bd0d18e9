// Expression cases shared by the library tests and the procrun tests.
#pragma once

// Each case is evaluated in a fresh run-time. `expected` is the result as
// EvalText gives it (numbers without trailing zeros, zero as the empty text)
// or "#" and the code, exactly as procrun prints it.
struct EvalCase {
  const char* expression;
  const char* expected;
};

inline constexpr EvalCase kEvalCases[] = {
    // Precedence and association.
    {"2+3*4", "14"},
    {"2*3+4", "10"},
    {"10-4-3", "3"},
    {"8/4/2", "1"},
    {"1|2*3", "9"},
    {"1+2>2", "1"},
    {"2>1&&3>2", "1"},
    {"1@2+1", ""},
    // Numeric operators.
    {"10/3", "3.33"},
    {"1/0", ""},
    {"1/(-3)", "-.33"},
    {"1234.56!1", "1234.6"},
    {"1234.56!(-2)", "1200"},
    {"200%15", "30"},
    {"200\xf7" "15", "170"},
    {"5&3", "1"},
    {"5@3", ""},
    {"4|3", "7"},
    {"4@@3", "1"},
    {"1@@1", ""},
    {"12D2", "1200"},
    {".5+.05", ".55"},
    {"_PRECIS=0;7/2", "4"},
    // Lists of expressions and variables.
    {"A=1;B=2;A+B", "3"},
    {"A=5,A+1", "6"},
    {"A=5:A+2", "7"},
    {"(1;2)", "2"},
    {"A=2;B=3;A + B * 2", "8"},
    {"X=2.5;X", "3"},
    {"A=40000;A", "-25536"},
    {"A#=1.5;A#*2", "3"},
    {"A=B=5", "5"},
    {"A=B=5;A*10+B", "55"},
    {"A=(-1);A", "-1"},
    {"a$='x';A$='y';a$+A$", "xy"},
    {"abc", ""},
    {"", ""},
    {"1;;", ""},
    // Strings.
    {"'X'+'Y'", "XY"},
    {"'AB CD'", "AB CD"},
    {"'a+b;c'", "a+b;c"},
    {"'('", "("},
    {"x'y'", "X'Y'"},
    {"\"it's\"", "it's"},
    {".tab$", "\t"},
    {"'A'<'B'", "1"},
    {"'AB'<'A'", ""},
    {"'A'=='a'", ""},
    {"'ABCDEF'=='ABC*'", "1"},
    {"'ABCDEF'=='abc*'", "1"},
    {"'AB'=='ABC*'", ""},
    {"'XABCX'=='*abc'", "1"},
    {"'XABCX'=='*abd'", ""},
    {"_AUXSTAT=128;'ABCDEF'=='ABC*'", ""},
    {"_AUXSTAT=128;'XABCX'=='*abc'", ""},
    // Numbers as text.
    {"1.50", "1.5"},
    {"0", ""},
    {"-3*2", "-6"},
    {"+5", "5"},
    {"3*(-2)", "-6"},
    {"((((1+1))))", "2"},
    // Dot constants.
    {".top", "36"},
    {".TOP", ""},
    {".envvar*100+.dialog", "907"},
    // Arrays.
    {"T(2)", ""},
    {"T(2);T(3)", "#168"},
    {"T(2,2);T(0,5)=7;T(1,2)", "7"},
    {"T(3);T(1)=2.75;T(1)", "2"},
    {"T#(3);T#(1)=2.75;T#(1)", "2.75"},
    {"A(1)=5", "#149"},
    {"_#(4)=7", "7"},
    // Errors.
    {"'A'+1", "#128"},
    {"'x'*'y'", "#147"},
    {"3+", "#147"},
    {"3*-2", "#147"},
    {"A=-1", "#147"},
    {"(1+2", "#129"},
    {"X$=5", "#128"},
    {"5=X", "#147"},
    {"'a'='b'", "#147"},
    {"{x}", "#148"},
};
