// Demo installation for cs-sim: a master and two slaves, each backed by a settings file with realistic
// replication settings, created once in a folder and reused on later runs.
#pragma once

#include <string>

#include "CsSim.h"

namespace qel::sim {

// Creates the three settings files in folder when missing and returns a configuration whose nodes serve
// their tables from them. Throws std::runtime_error when the folder or a file cannot be written.
TSimConfig DemoConfig(const std::string& folder);

// Points every MASTER_CONNECTIONS row of the demo's settings files in folder (made by DemoConfig) at host
// and port, so the demo's master test reaches the stand-in's greeting port; called on every run, since the
// files of an earlier run are kept and its port was another. Throws std::runtime_error when a file cannot
// be written.
void PointDemoMasterConnections(const std::string& folder, const std::string& host, int port);

// The answer packet of a table read served from a settings file (PACKET/DATAOUT/DATASET with the table's
// data packet); nullopt when the file has no such table. Throws when the file cannot be read.
std::optional<std::string> TableAnswerFromSettingsFile(const std::string& path, const std::string& table);

}  // namespace qel::sim
