// The rows of the table "hosts" as read: name and address of each, in key order, held in one buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct HostsRow {
  std::string_view name;
  std::string_view address;
  bool tooLong;  // a value passed what a cell may hold and could not be read
};

struct HostsRowEntry {
  size_t at, nameLen, addressLen;
  bool tooLong;
};

// The values lie side by side in `bytes`, one entry per row.
struct HostsRows {
  std::string bytes;
  std::vector<HostsRowEntry> entries;
};

inline void hostsRowsAdd(HostsRows& rows, std::string_view name, std::string_view address, bool tooLong) {
  rows.entries.push_back(HostsRowEntry{rows.bytes.size(), name.size(), address.size(), tooLong});
  rows.bytes.append(name);
  rows.bytes.append(address);
}

// Row `i`: views into the buffer, valid until the next hostsRowsAdd.
inline HostsRow hostsRowAt(const HostsRows& rows, size_t i) {
  const HostsRowEntry& e = rows.entries[i];
  std::string_view all(rows.bytes);
  return HostsRow{all.substr(e.at, e.nameLen), all.substr(e.at + e.nameLen, e.addressLen), e.tooLong};
}
