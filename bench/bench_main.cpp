// Benchmarks of the run-time: operations per second and heap allocations
// made inside each measured loop (which must be 0).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/alloc_counter.h"
#include "core/context.h"
#include "core/lists.h"
#include "flow/runtime.h"
#include "core/stritems.h"
#include "core/tempstack.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"

namespace {

// Times small run-time operations in tight loops and prints the rate and the heap allocations of
// each. The bench functions prepare their data first and then pass a loop body to measure, so
// setup is not counted. Bodies that make temporaries release them on each pass, which keeps the
// temporary stack from growing with the count. main starts the runtime before the first benchmark.
volatile uint64_t sink = 0;

// Keeps a result alive so the measured work is not optimised away.
void consume(uint64_t v) { sink = sink + v; }

// Runs `body` `count` times and prints the rate and the allocations made.
// Gives the rate.
template <typename Body>
double measure(const char* name, uint64_t count, Body body) {
  // The counter is read before the clock starts and again before the printf, so allocations made
  // by the printing stay out of the figure.
  uint64_t before = allocationCount();
  auto start = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < count; ++i) body(i);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  uint64_t allocations = allocationCount() - before;
  std::printf("%-34s %14.0f ops/s   allocations: %llu\n", name, count / seconds,
              static_cast<unsigned long long>(allocations));
  return count / seconds;
}

void benchTempStack() {
  measure("tempPush x8 + tempRelease", 2000000, [](uint64_t) {
    uint16_t mark = tempMark();
    for (int k = 0; k < 8; ++k) tempPush("some temporary text"_sr);
    consume(tempTop().len);
    tempRelease(mark);
  });
}

void benchLists() {
  char word[8];
  for (uint16_t i = 0; i < 2000; ++i) {
    int n = std::snprintf(word, sizeof word, "s%u", i);
    listSet(30, i, StrRef{word, static_cast<uint16_t>(n)});
  }
  measure("listGet on 2000 strings", 2000000, [](uint64_t i) { consume(listGet(30, i % 2000).len); });
  // The list has an even 2000 entries, so i and its index share parity: odd entries get "odd" on
  // every pass and even ones "even!". Only the first of the 500 passes changes the text set up
  // above.
  measure("listSet on 2000 strings", 1000000, [](uint64_t i) {
    listSet(30, static_cast<uint16_t>(i % 2000), (i & 1) ? "odd"_sr : "even!"_sr);
  });
}

void benchItems() {
  // The text takes 3 + 9*4 + 90*5 + 900*6 = 5889 bytes, which fits both the buffer and the 16-bit
  // length.
  static char items[8000];
  uint16_t len = 0;
  for (int i = 0; i < 1000; ++i) len += std::snprintf(items + len, sizeof items - len, "%sit%d", i ? "," : "", i);
  StrRef list{items, len};
  measure("strItem on 1000 items", 200000, [list](uint64_t i) {
    uint16_t mark = tempMark();
    consume(strItem(list, ',', static_cast<uint16_t>(1 + i % 1000)).len);
    tempRelease(mark);
  });
}

void benchNumbers() {
  static const StrRef texts[] = {"12.5"_sr, "-0.05"_sr, "1234567.89"_sr, "12D3"_sr, "1.005"_sr, ""_sr};
  measure("TextToNum", 5000000, [](uint64_t i) { consume(static_cast<uint64_t>(TextToNum(texts[i % 6]))); });
  measure("NumToText", 5000000, [](uint64_t i) {
    uint16_t mark = tempMark();
    // The first 13 values are negative (12 * 7919 - 100000 = -4972) and the rest positive, so both
    // signs are formatted.
    consume(NumToText(static_cast<NumValue>(i * 7919) - 100000).len);
    tempRelease(mark);
  });
  measure("numeric operators (all 20)", 1000000, [](uint64_t i) {
    // v runs from 1250 to 1256, so no operator is given a zero there. Each result is folded into
    // a, which makes the next operator depend on it.
    NumValue a = static_cast<NumValue>(i % 100000) * 37, v = 1250 + static_cast<NumValue>(i % 7);
    for (int op = 1; op <= 20; ++op) a ^= numApply(op, a, v);
    consume(static_cast<uint64_t>(a));
  });
}

// Evaluations per second of Python's eval() of the same text, compiled from
// its text every time as ours is; 0 when python3 cannot be run.
double pythonRate(const char* expression, uint64_t count) {
  char command[512];
  // The program sits inside the shell's double quotes, with real newlines between its statements.
  // The clock starts within Python, so neither process start nor import is timed.
  std::snprintf(command, sizeof command,
                "python3 -c \"import time\nA=7\nt=time.perf_counter()\nfor i in range(%llu): eval(%s)\n"
                "print(%llu/(time.perf_counter()-t))\"",
                static_cast<unsigned long long>(count), expression, static_cast<unsigned long long>(count));
  FILE* out = popen(command, "r");
  if (out == nullptr) return 0;
  double rate = 0;
  if (std::fscanf(out, "%lf", &rate) != 1) rate = 0;
  pclose(out);
  return rate;
}

void benchEvaluate() {
  struct Case {
    StrRef ours;
    const char* python;  // the same computation as a Python expression literal
  };
  // The quotes are part of each Python text, because it is pasted straight into eval(...). The
  // third contains single quotes itself and so is wrapped in double ones, escaped for the shell.
  static const Case cases[] = {
      {"2+3*4"_sr, "'2+3*4'"},
      {"A=A+1"_sr, "'(A:=A+1)'"},
      {"FN$MIDS('ABCDEFGH';3;2)+'X'"_sr, "\\\"'ABCDEFGH'[2:4]+'X'\\\""},
      {"CHK#(A>5;A*2;A/2)"_sr, "'(A*2 if A>5 else A/2)'"},
  };
  constexpr uint64_t kCount = 200000;
  for (const Case& c : cases) {
    char name[64];
    std::snprintf(name, sizeof name, "Evaluate %.*s", c.ours.len, c.ours.ptr);
    uint16_t warm = tempMark();
    Evaluate(c.ours);  // the first run creates the variable, once
    tempRelease(warm);
    double ours = measure(name, kCount, [&c](uint64_t) {
      uint16_t mark = tempMark();
      Evaluate(c.ours);
      tempRelease(mark);
    });
    double python = pythonRate(c.python, kCount);
    if (python > 0)
      std::printf("%-34s %14.0f ops/s   ratio ours/python: %.2f\n", "  python3 eval()", python, ours / python);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (RunCode code = runtimeInit(static_cast<uint16_t>(argc), argv, systemInit, nullptr)) {
    std::fprintf(stderr, "runtime start-up failed: %u\n", code);
    return 1;
  }
  benchTempStack();
  benchLists();
  benchItems();
  benchNumbers();
  benchEvaluate();
  runtimeShutdown();
  return 0;
}
