// A generated fleet for cs-sim: any number of masters and slaves whose settings are consistent and pass the
// mapping check, with faults planted on chosen nodes for the fleet check to find. Tables are generated when
// a node is asked for them (shared tables built once), so a large fleet costs little memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CsSim.h"

namespace qel::sim {

// The faults a fleet can carry.
enum class TFleetPlantKind {
  StaleMVersion,  // INFO MVERSION is FleetStaleMVersion instead of FleetMVersion
  MissingMaster,  // MASTER_CONNECTIONS GUID and SLAVES MASTER_GUID name FleetMissingMasterGUID
  MappingRow,     // one MAPPING row has another SOURCE_SIZE
  Unreachable,    // every request about the node gets a SOAP fault
  DuplicateGUID,  // the node list gives the node the GUID of another node, whose tables its reads then get
};

// "stale-mversion", "missing-master", "mapping-row", "unreachable", "duplicate-guid".
const char* FleetPlantKindName(TFleetPlantKind kind);
// The kind of one of those names; nullopt for any other text.
std::optional<TFleetPlantKind> FleetPlantKindFromName(const std::string& name);
// Every kind, in declaration order.
const std::vector<TFleetPlantKind>& FleetPlantKinds();
// The node a plant goes to when none is named: a slave, a different one for each kind (SLAVE_0002 ..
// SLAVE_0006 in declaration order), so the default plants of one fleet never meet on one node.
std::string DefaultPlantNode(TFleetPlantKind kind);

// One planted fault. Node empty: DefaultPlantNode(Kind).
struct TFleetPlant {
  TFleetPlantKind Kind = TFleetPlantKind::StaleMVersion;
  std::string Node;
};

struct TFleetSpec {
  int Nodes = 3;    // at least 1
  int Masters = 0;  // 0: one per 50 nodes, at least 1; never more than Nodes
  std::vector<TFleetPlant> Plants;
};

// Values every clean node has, and what the plants put instead.
inline constexpr const char* FleetMVersion = "8.2.14";
inline constexpr const char* FleetStaleMVersion = "8.2.13";
inline constexpr int FleetTransactCount = 2048;
// No fleet node has this GUID (node GUIDs end in decimal digits only).
inline constexpr const char* FleetMissingMasterGUID = "{F1EE7000-0000-4000-8000-00000000DEAD}";
// MAPPING row changed by a mapping-row plant, and its SOURCE_SIZE there (20 elsewhere).
inline constexpr const char* FleetPlantedMappingGUID = "{C1000000-0000-4000-8000-000000000003}";
inline constexpr int FleetPlantedMappingSize = 40;

// Masters of a fleet of spec: spec.Masters, or one per 50 nodes (at least 1) when it is 0.
int FleetMasterCount(const TFleetSpec& spec);
// "MASTER_0001" / "SLAVE_0001": number counts from 1 within the role, zero-padded to 4 digits.
std::string FleetNodeName(bool master, int number);
// The GUID of the node at position (from 1) of the node list, masters first:
// "{F1EE7000-0000-4000-8000-000000000001}", the position in decimal.
std::string FleetNodeGUID(int position);
// The master (a number from 1) of slave number (from 1): slave i (from 0) belongs to master i % masters.
int FleetMasterOfSlave(int slaveNumber, int masters);

// A plant with its node resolved; for duplicate-guid, GUIDOf is the node whose GUID it is given: the first
// other node of the same role, else the first other node.
struct TResolvedPlant {
  TFleetPlantKind Kind = TFleetPlantKind::StaleMVersion;
  std::string Node;
  std::string GUIDOf;  // duplicate-guid only
  // "planted stale-mversion on SLAVE_0002"; duplicate-guid adds " (GUID of SLAVE_0001)".
  std::string Text() const;
};

// The plants of spec with their nodes resolved, in spec order. Throws std::invalid_argument for a spec
// that makes no fleet (Nodes < 1, Masters < 0 or > Nodes), a plant naming a node the fleet does not have,
// or a duplicate-guid plant in a fleet of one node.
std::vector<TResolvedPlant> ResolveFleetPlants(const TFleetSpec& spec);

// The configuration of the fleet: masters then slaves in Nodes (no stored tables, no settings files), an
// unreachable plant as a node behaviour with a SOAP fault, and a TableSource that generates each node's
// fifteen tables on request (SRV_EXCHANGE2 and CACHE_PACKET: none, answered as unknown structures). A
// read is answered for the node whose own GUID the request names.
// Answers use c_Base64_ZLib. Throws what ResolveFleetPlants throws.
//   INFO: SELF, TRANSACT_COUNT FleetTransactCount, MVERSION FleetMVersion.
//   MASTER_CONNECTIONS: one active TCP\IP row naming the node's master (a master: itself).
//   SLAVES: a slave's own row; a master's row for each of its slaves. MASTER_GUID: the master.
//   GROUPS, LIST_GROUPS, LIST_MAPPING, MAPPING, QEL_TYPES, REQUEST_HISTORY, REQUEST_STATE: the same on
//   every node. VERSIONS, DB_CONNECTIONS, SRV_EXCHANGE: per node, references valid.
TSimConfig FleetConfig(const TFleetSpec& spec);

}  // namespace qel::sim
