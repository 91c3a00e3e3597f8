// What the editor benchmarks share: the generated MAPPING table they measure on, and the median of a run's
// figures. Header only; each benchmark program includes it once.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "packets/MemDataWithXML.h"

namespace qel::bench {

inline const int kMappingRows = Sized(100000, 500);

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A MAPPING page of kMappingRows rows with distinct GUIDs and a realistic spread of texts, its change log
// merged, as a load leaves it.
inline std::unique_ptr<TMemDataWithXML> MappingTable() {
  auto table = std::make_unique<TMemDataWithXML>();
  table->AddField({"GUID", TFieldType::ftString, 40});
  table->AddField({"SOURCE_TABLE", TFieldType::ftString, 100});
  table->AddField({"SOURCE_FIELD", TFieldType::ftString, 100});
  table->AddField({"SOURCE_TYPE_FIELD", TFieldType::ftString, 20});
  table->AddField({"TARGET_TYPE_FIELD", TFieldType::ftString, 20});
  table->AddField({"SOURCE_SIZE", TFieldType::ftInteger, 0});
  table->AddField({"D_FIELD_TYPE", TFieldType::ftString, 20});
  table->Open();
  char guid[40];
  for (int i = 0; i < kMappingRows; ++i) {
    std::snprintf(guid, sizeof guid, "{C1000000-0000-4000-8000-%012d}", i);
    table->Append();
    table->SetAsString(1, guid);
    table->SetAsString(2, "TABLE_" + std::to_string(i / 20));
    table->SetAsString(3, "FIELD_" + std::to_string(i % 20));
    table->SetAsString(4, "VARCHAR");
    table->SetAsString(5, "VARCHAR");
    table->SetAsString(6, std::to_string(i % 200 + 1));
    table->SetAsString(7, "ftString");
    table->Post();
  }
  table->MergeChangeLog();
  return table;
}

}  // namespace qel::bench
