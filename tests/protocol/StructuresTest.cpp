/*
 * Checks the lookups of the structure enumeration: ordinal to name for 0 to 17, with an empty
 * string outside that range, table names from QEL_STRUTURES_FIRST_TABLE to QEL_STRUTURES_LAST, an
 * empty name for a structure without a table, and the reverse lookup from table name to structure.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/Structures.h"

namespace qel {
namespace {

TEST(TStructureNames, OrdinalsNamesAndTables) {
  EXPECT_EQ(StructureNameOf(0), "sQEL_START");
  EXPECT_EQ(StructureNameOf(3), "sQEL_INFO");
  EXPECT_EQ(StructureNameOf(13), "sQEL_SRV_EXCHANGE2");
  EXPECT_EQ(StructureNameOf(17), "sQEL_MASTER_CONNECTIONS");
  EXPECT_EQ(StructureNameOf(-1), "");
  EXPECT_EQ(StructureNameOf(18), "");

  // A full load: fifteen tables in enumeration order, each named after its structure without "sQEL_".
  std::string tables;
  for (int i = QEL_STRUTURES_FIRST_TABLE; i <= QEL_STRUTURES_LAST; ++i)
    tables += std::string(TableNameOf(i)) + " ";
  EXPECT_EQ(tables,
            "INFO GROUPS LIST_GROUPS LIST_MAPPING MAPPING REQUEST_HISTORY REQUEST_STATE QEL_TYPES SLAVES "
            "SRV_EXCHANGE SRV_EXCHANGE2 CACHE_PACKET VERSIONS DB_CONNECTIONS MASTER_CONNECTIONS ");
  EXPECT_EQ(TableNameOf(sQEL_STATE), "");

  EXPECT_EQ(StructureOfTable("CACHE_PACKET"), sQEL_CACHE_PACKET);
  // The reverse lookup is case-sensitive, and "STATE" has no table, so both give nullopt.
  EXPECT_EQ(StructureOfTable("info"), std::nullopt);
  EXPECT_EQ(StructureOfTable("STATE"), std::nullopt);
}

}  // namespace
}  // namespace qel
