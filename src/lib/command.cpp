/*
 * Holds both ends of a command call: ArgReader checks and converts the JSON arguments, and Reply
 * sends back one answer. Each typed read goes through find, which refuses a missing key, and then
 * checks the JSON type itself. The first refusal is kept and makes later reads come back empty, so
 * a handler can read several arguments in a row and check for an error once. Reply passes its sink
 * either success with JSON text or failure with a plain message.
 */
#include "lib/command.h"

#include <limits>

namespace qb {

// Copies of a reply share this state, so an answer given through one copy silences the others.
Reply::Reply(Sink sink) : m_shared(std::make_shared<Shared>(Shared{std::move(sink)})) {}

void Reply::ok(const json &value) const
{
    if (m_shared->answered)
        return;
    // Marked before the sink runs, so that a second answer made from inside the sink is already
    // ignored.
    m_shared->answered = true;
    // Compact output. Invalid UTF-8 is replaced, because the default handler would throw and the
    // call would be left marked as answered with nothing sent.
    m_shared->sink(true, value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Same as ok, but ordered_json keeps the fields in the order they were inserted, where json sorts
// them by key.
void Reply::okRecord(const ordered_json &value) const
{
    if (m_shared->answered)
        return;
    m_shared->answered = true;
    m_shared->sink(true, value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

void Reply::okJson(const std::string &jsonText) const
{
    if (m_shared->answered)
        return;
    m_shared->answered = true;
    // Passed on unparsed, so the caller must supply valid JSON.
    m_shared->sink(true, jsonText);
}

void Reply::fail(const std::string &text) const
{
    if (m_shared->answered)
        return;
    m_shared->answered = true;
    m_shared->sink(false, text);
}

void Reply::operator()(const Result<json> &result) const
{
    if (result)
        ok(result.value());
    else
        fail(result.error());
}

bool Reply::answered() const { return m_shared->answered; }

// Words a value for use after "invalid type: " or "invalid value: ". The number 7 becomes "integer
// `7`"; arrays and maps are named without their contents.
std::string describeJsonValue(const json &value)
{
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::string:
        return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case json::value_t::array:
        return "a sequence";
    case json::value_t::object:
        return "a map";
    case json::value_t::binary:
        return "bytes";
    default:
        return "a value";
    }
}

ArgReader::ArgReader(std::string command, const json &args) : m_command(std::move(command)), m_args(args) {}

// Returns a pointer into the arguments, or null once anything has been refused. A key that is
// present with the value null counts as found, so the callers decide whether null is acceptable.
const json *ArgReader::find(const char *key)
{
    if (!ok())
        return nullptr;
    if (!m_args.is_object()) {
        refuse(key, "the arguments are " + describeJsonValue(m_args) + ", expected a map");
        return nullptr;
    }
    auto it = m_args.find(key);
    if (it == m_args.end()) {
        refuse(key, "command " + m_command + " missing required key " + key);
        return nullptr;
    }
    return &*it;
}

void ArgReader::refuse(const char *key, const std::string &reason)
{
    // Keeps the first reason; later ones are dropped.
    if (ok())
        m_error = "invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + reason;
}

void ArgReader::refuseType(const char *key, const json &value, const char *expected)
{
    refuse(key, "invalid type: " + describeJsonValue(value) + ", expected " + expected);
}

std::optional<std::string> ArgReader::text(const char *key)
{
    const json *v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_string()) {
        refuseType(key, *v, "a string");
        return std::nullopt;
    }
    return v->get<std::string>();
}

// The outer optional is empty when the argument was refused, the inner one when the page sent
// null. A missing key is refused, not treated as null.
std::optional<std::optional<std::string>> ArgReader::textOrNull(const char *key)
{
    const json *v = find(key);
    if (!v)
        return std::nullopt;
    if (v->is_null())
        return std::optional<std::string>{};
    if (!v->is_string()) {
        refuseType(key, *v, "a string or null");
        return std::nullopt;
    }
    return std::optional<std::string>{v->get<std::string>()};
}

std::optional<TextOrBytes> ArgReader::textOrBytes(const char *key)
{
    const json *v = find(key);
    if (!v)
        return std::nullopt;
    if (v->is_binary()) {
        const auto &bytes = v->get_binary();
        // The view points into the arguments without copying the bytes, so it must not outlive
        // them. Text, by contrast, is copied.
        return TextOrBytes{{}, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size())};
    }
    if (!v->is_string()) {
        refuseType(key, *v, "a string or bytes");
        return std::nullopt;
    }
    return TextOrBytes{v->get<std::string>(), std::nullopt};
}

std::optional<bool> ArgReader::boolean(const char *key)
{
    const json *v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean()) {
        refuseType(key, *v, "a boolean");
        return std::nullopt;
    }
    return v->get<bool>();
}

// Shared by u16, u32 and u64; `max` must fit T, since the final cast does not check again. For
// u16, 65535 passes, while 70000 and -1 are refused as invalid values.
template <class T>
std::optional<T> ArgReader::unsignedValue(const char *key, std::uint64_t max, const char *expected)
{
    const json *v = find(key);
    if (!v)
        return std::nullopt;
    // The library's parser stores non-negative integers as unsigned, but a value built in C++ from
    // a signed int stays signed, so both kinds are accepted.
    if (v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0)) {
        const auto n = v->get<std::uint64_t>();
        if (n > max) {
            refuse(key, "invalid value: " + describeJsonValue(*v) + ", expected " + expected);
            return std::nullopt;
        }
        return static_cast<T>(n);
    }
    if (v->is_number_integer()) { // negative
        refuse(key, "invalid value: " + describeJsonValue(*v) + ", expected " + expected);
        return std::nullopt;
    }
    if (v->is_number_float()) {
        // The round trip through an integer detects fractions: 3.0 stays 3 and passes, 2.5 is cut
        // to 2, no longer equals itself and is refused.
        const double d = v->get<double>();
        // JavaScript sends 3 and 3.0 alike; a whole number is an integer, a fraction is not.
        if (d >= 0 && d <= static_cast<double>(max) && d == static_cast<double>(static_cast<std::uint64_t>(d)))
            return static_cast<T>(d);
        refuse(key, "invalid type: " + describeJsonValue(*v) + ", expected " + expected);
        return std::nullopt;
    }
    refuseType(key, *v, expected);
    return std::nullopt;
}

std::optional<std::uint16_t> ArgReader::u16(const char *key)
{
    return unsignedValue<std::uint16_t>(key, std::numeric_limits<std::uint16_t>::max(), "u16");
}

std::optional<std::uint32_t> ArgReader::u32(const char *key)
{
    return unsignedValue<std::uint32_t>(key, std::numeric_limits<std::uint32_t>::max(), "u32");
}

std::optional<std::uint64_t> ArgReader::u64(const char *key)
{
    return unsignedValue<std::uint64_t>(key, std::numeric_limits<std::uint64_t>::max(), "u64");
}

// Null gives an empty inner optional, while [] gives an empty list. One bad element refuses the
// whole argument: [1, -2] returns nothing, not a list holding 1.
std::optional<std::optional<std::vector<std::uint32_t>>> ArgReader::u32ListOrNull(const char *key)
{
    const json *v = find(key);
    if (!v)
        return std::nullopt;
    if (v->is_null())
        return std::optional<std::vector<std::uint32_t>>{};
    if (!v->is_array()) {
        refuseType(key, *v, "a sequence or null");
        return std::nullopt;
    }
    std::vector<std::uint32_t> out;
    for (const auto &item : *v) {
        if (!item.is_number_unsigned() || item.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
            refuse(key, "invalid value: " + describeJsonValue(item) + ", expected u32");
            return std::nullopt;
        }
        out.push_back(item.get<std::uint32_t>());
    }
    return std::optional<std::vector<std::uint32_t>>{std::move(out)};
}

// Hands out a copy of whatever is there, without a type check; JSON null is a value here, and an
// empty result means refusal.
std::optional<json> ArgReader::value(const char *key)
{
    const json *v = find(key);
    if (!v)
        return std::nullopt;
    return *v;
}

} // namespace qb
