// Fuzz table: the numbered file that the data-layer targets work on, declared without a connection.
#pragma once

#include "data/numfiles.h"

// File 1, the table "t": CODE N 6, NAME A 20, FECHA D 8, PRICE (two
// decimals) 10, QTY N 4; key 1 is CODE, key 2 NAME and FECHA. False when the
// dictionary refuses it.
inline bool fuzzDeclareTable() {
  if (declareFile(0, "t"_sr, kEmpty) != 0) return false;
  if (addField("CODE"_sr, 6, 'N') || addField("NAME"_sr, 20, 'A') || addField("FECHA"_sr, 8, 'D') ||
      addField("PRICE"_sr, 10, '2') || addField("QTY"_sr, 4, 'N'))
    return false;
  KeySegment code{0, 6};
  KeySegment nameDate[] = {{6, 20}, {26, 8}};
  return registerKey(1, 1, &code) == 0 && registerKey(1, 2, nameDate) == 0;
}

// The number of fields of the table.
constexpr int kFuzzTableFields = 5;
