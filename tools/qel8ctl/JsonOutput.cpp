#include "JsonOutput.h"

namespace qel::ctl {

void PrintJson(const nlohmann::ordered_json& doc, std::ostream& out) {
  out << doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

}  // namespace qel::ctl
