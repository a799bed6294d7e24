#pragma once

#include "lib/json.h"
#include "lib/result.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QWebEnginePage;

namespace qb {

class Bridge;

/// The one answer a command call owes the page. Copies share the call; only the first answer
/// counts, later ones are dropped (a deferred body may race a closing window).
class Reply {
public:
    using Sink = std::function<void(bool ok, const std::string &jsonOrText)>;

    explicit Reply(Sink sink);

    void ok(const json &value = nullptr) const;
    /// For records whose keys keep their declaration order.
    void okRecord(const ordered_json &value) const;
    /// For an answer already written as JSON text (by a writer that knows it is well-formed).
    void okJson(const std::string &jsonText) const;
    void fail(const std::string &text) const;
    void operator()(const Result<json> &result) const;
    bool answered() const;

private:
    struct Shared {
        Sink sink;
        bool answered = false;
    };
    std::shared_ptr<Shared> m_shared;
};

/// What a command body gets besides its arguments: who called, never taken from the page's JSON.
struct CallContext {
    QString windowLabel;
    QString origin; ///< scheme://host of the calling page
    QPointer<QWebEnginePage> page;
    QPointer<Bridge> bridge;
};

/// One call as the dispatcher hands it to a body.
struct CommandCall {
    std::string name;
    json args;
    CallContext context;
    Reply reply;
};

/// An argument that is either text or the bytes the page handed over as bytes.
struct TextOrBytes {
    std::string text;                      ///< the text, when text was sent
    std::optional<std::string_view> bytes; ///< the bytes, when bytes were sent; points into the arguments
};

/// Reads a command's arguments by key and type. The first refusal is kept; its text names the key,
/// the command and the reason, and the body must not run once it is set.
class ArgReader {
public:
    ArgReader(std::string command, const json &args);

    std::optional<std::string> text(const char *key);
    /// A text, or null (answered as an empty optional inside a present optional).
    std::optional<std::optional<std::string>> textOrNull(const char *key);
    std::optional<bool> boolean(const char *key);
    /// A text or bytes (JSON has no bytes; they come only from the bridge's attachments).
    std::optional<TextOrBytes> textOrBytes(const char *key);
    std::optional<std::uint16_t> u16(const char *key);
    std::optional<std::uint32_t> u32(const char *key);
    std::optional<std::uint64_t> u64(const char *key);
    /// A list of unsigned page numbers, or null.
    std::optional<std::optional<std::vector<std::uint32_t>>> u32ListOrNull(const char *key);
    /// Any JSON value; missing keys are refused.
    std::optional<json> value(const char *key);

    bool ok() const { return m_error.empty(); }
    const std::string &error() const { return m_error; }

private:
    const json *find(const char *key);
    void refuse(const char *key, const std::string &reason);
    void refuseType(const char *key, const json &value, const char *expected);
    template <class T>
    std::optional<T> unsignedValue(const char *key, std::uint64_t max, const char *expected);

    std::string m_command;
    const json &m_args;
    std::string m_error;
};

/// Describes a JSON value the way the refusal texts do: `string "true"`, `integer 70000`, `null`.
std::string describeJsonValue(const json &value);

} // namespace qb
