#pragma once

#include <nlohmann/json.hpp>

namespace qb {
// Maps (discovery file, command-line output) keep keys sorted; records keep declaration order.
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
} // namespace qb
