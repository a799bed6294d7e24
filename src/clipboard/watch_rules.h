#pragma once

#include "clipboard/capture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::clipboard {

/// Substrings of a source's process name and title that mark an AI application.
inline constexpr std::string_view AI_SOURCE_MARKERS[] = {
    "opencode", "trae",   "cursor", "claude",   "chatgpt",    "openai",     "gemini",    "deepseek",
    "kimi",     "moonshot", "doubao", "tongyi", "qwen",       "wenxin",     "ernie",     "windsurf",
    "codex",    "pi desktop", "pi-desktop", "workbuddy", "zcode", "hermes", "minimax",
};

inline constexpr std::string_view SHELL_VERBS[] = {"Get",   "Set",   "New",   "Add",    "Stop",   "Read",   "Test",
                                                   "Copy",  "Move",  "Start", "Write",  "Clear",  "Where",  "Remove",
                                                   "Invoke", "Import", "Export", "Select", "ForEach"};

/// One Markdown signal of the watcher and its weight.
struct MarkdownSignal {
    std::string_view name;
    int weight;
};
inline constexpr MarkdownSignal MARKDOWN_SIGNALS[] = {
    {"heading", 2}, {"fence", 3}, {"table", 3}, {"front matter", 2}, {"list", 1},
    {"task", 1},    {"quote", 1}, {"horizontal rule", 1}, {"link", 1}, {"bold", 1},
};

/// How many lines the score looks at.
inline constexpr std::size_t kSignalLines = 400;

bool is_shell_command_line(std::string_view line);
/// For a trimmed, non-empty line.
bool is_code_line(std::string_view line);
/// The names of the signals found, in the order of `MARKDOWN_SIGNALS`.
std::vector<std::string_view> markdown_signals(std::string_view text);
int markdown_score(std::string_view text);
bool looks_like_code(std::string_view text);
bool is_ai_source(const ClipboardCapture &capture);

/// What the watcher does with one capture.
enum class WatchDecision {
    Drop,            ///< nothing at all
    Event,           ///< "clipboard-watch" only
    PromptThenEvent, ///< the prompt window, then "clipboard-watch"
};

struct WatchRules {
    std::string ownAppId;
    std::uint64_t minChars = 20;
    /// Asked only once the capture has passed the first filters.
    std::function<bool()> mainActive;
};

WatchDecision evaluate_watched_capture(const ClipboardCapture &capture, const WatchRules &rules);

} // namespace qb::clipboard
