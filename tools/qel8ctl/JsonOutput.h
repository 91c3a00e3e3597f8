// How qel8ctl writes JSON for scripts: one document on stdout, built with nlohmann::json. Field order is kept
// as built (ordered_json), so the output reads in the order the README documents it.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>

namespace qel::ctl {

// doc on out, indented by two blanks, with a line end. Bytes that are not UTF-8 (a cell of a foreign file, a
// node name in a legacy code page) become U+FFFD instead of an exception.
void PrintJson(const nlohmann::ordered_json& doc, std::ostream& out);

}  // namespace qel::ctl
