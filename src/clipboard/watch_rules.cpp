/*
 * Decides whether a watched capture is dropped, reported as an event, or shown as a prompt and
 * then reported. evaluate_watched_capture runs the checks in order, and the first that applies
 * settles the result. The content checks are heuristics over single lines: code is ruled out
 * first, then Markdown signs are weighed, with a lower bar for sources that match the AI markers.
 * Nothing is kept between calls.
 */
#include "clipboard/watch_rules.h"

#include "clipboard/text_rules.h"
#include "lib/text.h"

#include <algorithm>
#include <array>

namespace qb::clipboard {

namespace {

// Compared with the start of a line, case included. The trailing space keeps "classic" from
// matching "class ".
constexpr std::array<std::string_view, 15> kCodeKeywords = {"def ",    "class ",  "function ", "const ",   "let ",
                                                            "var ",    "import ", "from ",     "public ",  "#include",
                                                            "private ", "SELECT ", "INSERT ",   "UPDATE ",  "DELETE "};
constexpr std::array<std::string_view, 5> kShellPrompts = {"PS ", "λ ", ">>> ", "$env:", "$PS"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWithCheckbox(std::string_view s) { return s.starts_with("[ ]") || s.starts_with("[x]") || s.starts_with("[X]"); }

/// After the digits of a numbered item: the rest past '.' or ')' when a space or tab follows.
std::optional<std::string_view> numberedRest(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    // For "12. x" the digits end at 2 and the result is " x", still with its space, which is why
    // markdown_signals trims it before looking for a checkbox. "1.5" is refused, and so is a bare
    // "1.".
    if (i == 0 || i + 1 >= s.size() || (s[i] != '.' && s[i] != ')') || (s[i + 1] != ' ' && s[i + 1] != '\t'))
        return std::nullopt;
    return s.substr(i + 1);
}

// The space after the sign keeps "**bold**" and "---" from passing as list items.
bool isBullet(std::string_view s) { return s.starts_with("- ") || s.starts_with("* ") || s.starts_with("+ "); }

bool isHeading(std::string_view s)
{
    std::size_t n = 0;
    while (n < s.size() && s[n] == '#')
        ++n;
    // "# Title" passes; "#tag", seven signs in a row and a lone "#" with nothing after it do not.
    return n >= 1 && n <= 6 && n < s.size() && (s[n] == ' ' || s[n] == '\t');
}

bool isRule(std::string_view line)
{
    // Whitespace is removed first so that "- - -" counts as well. The length check also guarantees
    // that bare[0] exists.
    const std::string bare = stripWhitespace(line);
    if (bare.size() < 3)
        return false;
    return std::all_of(bare.begin(), bare.end(), [&](char c) { return c == bare[0]; }) &&
           (bare[0] == '*' || bare[0] == '-' || bare[0] == '_');
}

// `chars` is a set of single characters. Once the first search succeeds, the second must find
// something too.
std::string_view trimAscii(std::string_view s, std::string_view chars)
{
    const auto b = s.find_first_not_of(chars);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(chars) - b + 1);
}

bool isSeparatorRow(std::string_view line)
{
    const std::string_view t = trimUnicode(line);
    if (t.find('-') == std::string_view::npos)
        return false;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t bar; (bar = t.find('|', start)) != std::string_view::npos; start = bar + 1)
        pieces.push_back(t.substr(start, bar - start));
    pieces.push_back(t.substr(start));
    // Three pieces mean at least two bars. "| --- | :---: |" splits into four, the outer two
    // empty.
    if (pieces.size() < 3)
        return false;
    // Empty pieces are accepted because of the outer bars. Other cells need three or more dashes
    // once the alignment colons are trimmed.
    return std::all_of(pieces.begin(), pieces.end(), [](std::string_view p) {
        const std::string_view cell = trimAscii(trimUnicode(p), ":");
        return cell.empty() || (cell.size() >= 3 && cell.find_first_not_of('-') == std::string_view::npos);
    });
}

} // namespace

bool is_shell_command_line(std::string_view line)
{
    const std::string_view s = trimUnicodeStart(line);
    for (std::string_view prompt : kShellPrompts)
        if (s.starts_with(prompt))
            return true;
    // Everything before the first dash must equal a listed verb exactly, and an upper-case ASCII
    // letter must follow. An option such as "ls -l" fails, since "ls " with its space is compared.
    const std::size_t dash = s.find('-');
    if (dash == std::string_view::npos || dash + 1 >= s.size())
        return false;
    const std::string_view verb = s.substr(0, dash);
    const char next = s[dash + 1];
    return std::find(std::begin(SHELL_VERBS), std::end(SHELL_VERBS), verb) != std::end(SHELL_VERBS) && next >= 'A' &&
           next <= 'Z';
}

bool is_code_line(std::string_view line)
{
    // One of these characters anywhere is enough, so "a = b" counts as code. The keywords are
    // tested at the very start, so callers pass a trimmed line, as looks_like_code does.
    if (line.find_first_of("{};=") != std::string_view::npos)
        return true;
    for (std::string_view keyword : kCodeKeywords)
        if (line.starts_with(keyword))
            return true;
    return is_shell_command_line(line);
}

std::vector<std::string_view> markdown_signals(std::string_view text)
{
    std::vector<std::string_view> lines = splitLines(text);
    // Signs beyond this many lines are not seen, including a table's separator row that falls just
    // after the cut.
    if (lines.size() > kSignalLines)
        lines.resize(kSignalLines);
    bool heading = false, fence = false, table = false, front = false, list = false, task = false, quote = false,
         rule = false, link = false, bold = false;
    // The flags only ever turn on, so a sign that occurs many times is still reported once.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view s = trimUnicodeStart(lines[i]);
        heading = heading || isHeading(s);
        fence = fence || s.starts_with("```") || s.starts_with("~~~");
        quote = quote || s.starts_with("> ");
        rule = rule || isRule(lines[i]);
        if (isBullet(s)) {
            list = true;
            // A bullet is always two bytes, so the checkbox is looked for from index 2.
            task = task || startsWithCheckbox(s.substr(2));
        } else if (auto rest = numberedRest(s)) {
            list = true;
            task = task || startsWithCheckbox(trimUnicodeStart(*rest));
        }
        // A table needs its header row and the separator row directly below. Testing `!table`
        // first keeps a later row from resetting a table already found.
        if (!table && s.starts_with('|') && std::count(s.begin(), s.end(), '|') >= 2 && i + 1 < lines.size())
            table = isSeparatorRow(lines[i + 1]);
        link = link || s.find("](") != std::string_view::npos;
        bold = bold || s.find("**") != std::string_view::npos || s.find("__") != std::string_view::npos;
    }
    // Front matter must open on the very first line and close on a later one. Its "---" lines also
    // count as a rule.
    if (lines.size() >= 3 && trimUnicode(lines[0]) == "---")
        front = std::any_of(lines.begin() + 1, lines.end(), [](std::string_view l) { return trimUnicode(l) == "---"; });

    // Paired with MARKDOWN_SIGNALS by index, so both must keep the same order and length.
    const bool found[] = {heading, fence, table, front, list, task, quote, rule, link, bold};
    std::vector<std::string_view> out;
    for (std::size_t k = 0; k < std::size(MARKDOWN_SIGNALS); ++k)
        if (found[k])
            out.push_back(MARKDOWN_SIGNALS[k].name);
    return out;
}

int markdown_score(std::string_view text)
{
    // Adds each found sign's weight once: ten bullets score the same as one.
    int score = 0;
    for (std::string_view name : markdown_signals(text))
        for (const MarkdownSignal &s : MARKDOWN_SIGNALS)
            if (s.name == name)
                score += s.weight;
    return score;
}

bool looks_like_code(std::string_view text)
{
    std::size_t kept = 0, code = 0;
    for (std::string_view line : splitLines(text)) {
        const std::string_view t = trimUnicode(line);
        if (t.empty())
            continue;
        ++kept;
        if (is_code_line(t))
            ++code;
    }
    // At least two code lines and at least half of the non-blank ones: 2 of 4 passes, 2 of 5 does
    // not (4 < 5), 3 of 5 does.
    return kept >= 2 && code >= 2 && 2 * code >= kept;
}

bool is_ai_source(const ClipboardCapture &capture)
{
    // The space keeps a marker from matching across the seam between process and title. Markers
    // are compared with lower-cased text, so they must be lower case.
    const std::string joined = text::asciiLower(capture.sourceProcess.value_or("") + " " + capture.sourceTitle.value_or(""));
    return std::any_of(std::begin(AI_SOURCE_MARKERS), std::end(AI_SOURCE_MARKERS),
                       [&](std::string_view m) { return joined.find(m) != std::string::npos; });
}

WatchDecision evaluate_watched_capture(const ClipboardCapture &capture, const WatchRules &rules)
{
    // Comes first because an excluded capture has no text to judge.
    if (capture.excluded)
        return WatchDecision::Drop;
    // Letter case is ignored on both sides. A capture with an unknown process goes on to the next
    // checks.
    if (capture.sourceProcess && text::asciiLower(*capture.sourceProcess) == text::asciiLower(rules.ownAppId))
        return WatchDecision::Drop;
    const std::string_view trimmed = trimUnicode(capture.text);
    if (trimmed.empty())
        return WatchDecision::Drop;
    // Length is counted in code points of the trimmed text, not bytes, so "é" counts as one. A
    // minimum of 0 turns the check off. Short text is still reported, just without a prompt.
    if (rules.minChars > 0 && codePointCount(trimmed) < rules.minChars)
        return WatchDecision::Event;
    const bool ai = is_ai_source(capture);
    // The callback is optional; when it says the main window is active, no prompt is shown.
    if (rules.mainActive && rules.mainActive())
        return WatchDecision::Event;
    if (looks_like_code(capture.text))
        return WatchDecision::Event;
    const int score = markdown_score(capture.text);
    // A score of 3 prompts for any source, while a source with an AI marker needs only 1. A score
    // of 0 never prompts.
    if (score >= 3 || (score >= 1 && ai))
        return WatchDecision::PromptThenEvent;
    return WatchDecision::Event;
}

} // namespace qb::clipboard
