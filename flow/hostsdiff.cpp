// The dry run's report: a unified diff of the hosts file's text and the text a run would write.
#include "flow/hostsdiff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kContext = 3;
// Beyond this many cells of search state the changed middle is shown as
// removed and added whole: still a correct diff, only not the shortest.
constexpr size_t kSearchCells = size_t{1} << 22;

struct Line {
  std::string_view text;
  bool ended;  // followed by a line end
};

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(Line{text.substr(start), false});
      break;
    }
    lines.push_back(Line{text.substr(start, end - start), true});
    start = end + 1;
  }
  return lines;
}

bool same(const Line& a, const Line& b) { return a.text == b.text && a.ended == b.ended; }

enum class Op : uint8_t { Keep, Remove, Add };

// The shortest edit script of a[0..n) into b[0..m) (Myers), or removal and
// addition of everything when the search would grow too large.
void middleScript(const Line* a, int n, const Line* b, int m, std::vector<Op>& out) {
  int most = n + m;
  std::vector<std::vector<int>> trace;
  std::vector<int> v(static_cast<size_t>(2 * most + 3), 0);
  auto at = [&](int k) -> int& { return v[static_cast<size_t>(k + most + 1)]; };
  int found = -1;
  for (int d = 0; d <= most && found < 0; ++d) {
    if (static_cast<size_t>(d + 1) * v.size() > kSearchCells) break;
    trace.push_back(v);
    for (int k = -d; k <= d; k += 2) {
      int x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      int y = x - k;
      while (x < n && y < m && same(a[x], b[y])) ++x, ++y;
      at(k) = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) {
    out.insert(out.end(), static_cast<size_t>(n), Op::Remove);
    out.insert(out.end(), static_cast<size_t>(m), Op::Add);
    return;
  }
  std::vector<Op> reversed;
  int x = n, y = m;
  for (int d = found; d > 0; --d) {
    const std::vector<int>& before = trace[static_cast<size_t>(d)];
    auto was = [&](int k) { return before[static_cast<size_t>(k + most + 1)]; };
    int k = x - y;
    bool down = k == -d || (k != d && was(k - 1) < was(k + 1));
    int previousK = down ? k + 1 : k - 1;
    int previousX = was(previousK);
    int previousY = previousX - previousK;
    while (x > previousX + (down ? 0 : 1) && y > previousY + (down ? 1 : 0)) {
      reversed.push_back(Op::Keep);
      --x, --y;
    }
    reversed.push_back(down ? Op::Add : Op::Remove);
    x = previousX;
    y = previousY;
  }
  while (x > 0 && y > 0) {
    reversed.push_back(Op::Keep);
    --x, --y;
  }
  out.insert(out.end(), reversed.rbegin(), reversed.rend());
}

void addLine(std::string& out, char sign, const Line& line) {
  out += sign;
  out += line.text;
  out += '\n';
  if (!line.ended) out += "\\ No newline at end of file\n";
}

std::string range(size_t start, size_t count) {
  // A hunk that holds no line of a side names the line before it.
  size_t first = count == 0 ? start : start + 1;
  return std::to_string(first) + (count == 1 ? "" : "," + std::to_string(count));
}

}  // namespace

std::string hostsDiff(std::string_view path, std::string_view before, std::string_view after) {
  if (before == after) return std::string();
  std::vector<Line> a = splitLines(before), b = splitLines(after);
  size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && same(a[prefix], b[prefix])) ++prefix;
  size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         same(a[a.size() - 1 - suffix], b[b.size() - 1 - suffix]))
    ++suffix;
  std::vector<Op> script(prefix, Op::Keep);
  middleScript(a.data() + prefix, static_cast<int>(a.size() - prefix - suffix), b.data() + prefix,
               static_cast<int>(b.size() - prefix - suffix), script);
  script.insert(script.end(), suffix, Op::Keep);

  std::string out = "--- " + std::string(path) + "\n+++ " + std::string(path) + "\n";
  // Positions in the script, in a and in b of each entry.
  std::vector<size_t> inA(script.size() + 1), inB(script.size() + 1);
  for (size_t i = 0; i < script.size(); ++i) {
    inA[i + 1] = inA[i] + (script[i] != Op::Add);
    inB[i + 1] = inB[i] + (script[i] != Op::Remove);
  }
  size_t i = 0;
  while (i < script.size()) {
    while (i < script.size() && script[i] == Op::Keep) ++i;
    if (i == script.size()) break;
    size_t start = i >= kContext ? i - kContext : 0;
    // The hunk goes on while the next change is within twice the context.
    size_t end = i;
    for (;;) {
      while (end < script.size() && script[end] != Op::Keep) ++end;
      size_t next = end;
      while (next < script.size() && script[next] == Op::Keep) ++next;
      if (next == script.size() || next - end > 2 * kContext) break;
      end = next;
    }
    size_t stop = std::min(script.size(), end + kContext);
    out += "@@ -" + range(inA[start], inA[stop] - inA[start]) + " +" + range(inB[start], inB[stop] - inB[start]) +
           " @@\n";
    for (size_t j = start; j < stop; ++j) {
      if (script[j] == Op::Keep) addLine(out, ' ', a[inA[j]]);
      if (script[j] == Op::Remove) addLine(out, '-', a[inA[j]]);
      if (script[j] == Op::Add) addLine(out, '+', b[inB[j]]);
    }
    i = stop;
  }
  return out;
}
