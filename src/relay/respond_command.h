#pragma once

#include "lib/result.h"
#include "relay/pending_replies.h"

#include <functional>
#include <string>

namespace qb {
class CommandTable;
} // namespace qb

namespace qb::relay {

/// Adds `name`, the page's answer to a request a relay handed it: {"id": text, "payload": text
/// or null}, passed to `respond`; its failure (an unknown or answered id) is the command's.
void addRespondCommand(CommandTable &table, std::string name,
                       std::function<Result<>(const std::string &id, PageAnswer payload)> respond);

} // namespace qb::relay
