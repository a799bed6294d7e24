#pragma once

#include "relay/request_head.h"

#include <string_view>

namespace qb::mcp {

using relay::HeadOutcome;
using relay::Limits;
using relay::parseRequestHead;
using relay::RequestHead;
using relay::RequestHeadParser;
namespace parse = relay::parse;

/// The checks that follow the head, in their order: path (404), method (405), Host and Origin
/// (403), a missing or zero Content-Length (400). Answers 0 when the request may proceed.
int checkRequestHead(const RequestHead &head, std::string_view token);

/// Host header names that reach this machine only: localhost, 127.0.0.1, [::1] and ::1, any port.
bool is_loopback_host(std::string_view value);

/// Origin header values of pages served from this machine over plain http, any port.
bool is_loopback_origin(std::string_view value);

} // namespace qb::mcp
