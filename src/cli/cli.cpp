/*
 * Turns a command line into a CliOutcome: the first argument picks a handler, which writes its
 * result to io.out or its error to io.err and sets the exit code. Config mostly prints settings
 * text, while ingest and open go through the endpoint client to the application, starting it where
 * needed, and mcp hands control to the stdio bridge. cli_main supplies the process's own streams
 * and system services and passes on to run_cli. An outcome with handled false means that no
 * subcommand was recognised and nothing was written.
 */
#include "cli/cli.h"

#include "cli/fd_reader.h"
#include "cli/texts.h"
#include "lib/app_context.h"
#include "lib/text.h"
#include "platform/os_error.h"

#include <csignal>
#include <iostream>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace qb::cli {

namespace {

using Args = std::vector<std::string>;

bool writeText(std::ostream &stream, const std::string &text)
{
    stream << text;
    // The empty test comes first because back() needs at least one character; empty text still
    // yields a single newline.
    if (text.empty() || text.back() != '\n')
        stream << '\n';
    // Buffered bytes may fail only when they are written out, so the flush has to precede the look
    // at the stream's state.
    stream.flush();
    return static_cast<bool>(stream);
}

CliOutcome failWith(CliIo &io, const std::string &message)
{
    // A failed write to the error stream changes nothing: the exit code is 1 either way.
    writeText(*io.err, message);
    return {true, 1};
}

CliOutcome succeedWith(CliIo &io, const std::string &result)
{
    // Nothing can be said about a standard output that fails; the exit code tells it.
    return {true, writeText(*io.out, result) ? 0 : 1};
}

enum class Subcommand { None, Help, Version, Mcp, Ingest, Open, Config };

Subcommand subcommandOf(const Args &args)
{
    // args[0] is the program's own name, so the subcommand is args[1]. A word not listed below,
    // such as a file path, also ends as None and leaves the start to the caller.
    if (args.size() < 2)
        return Subcommand::None;
    const std::string &first = args[1];
    if (first == "-h" || first == "help" || first == "--help")
        return Subcommand::Help;
    if (first == "version" || first == "--version")
        return Subcommand::Version;
    if (first == "mcp")
        return Subcommand::Mcp;
    if (first == "ingest")
        return Subcommand::Ingest;
    if (first == "open")
        return Subcommand::Open;
    if (first == "config" || first == "--print-config")
        return Subcommand::Config;
    return Subcommand::None;
}

/// The argument after the first `option` that has one, taken unchanged even when it begins with
/// "-".
std::optional<std::string> valueAfter(const Args &args, const char *option)
{
    // The search skips the program and the subcommand. An option that stands last has no value:
    // for {quillbook, ingest, --title} the size is 3, so i = 2 fails 3 < 3 and nothing is
    // returned.
    for (std::size_t i = 2; i + 1 < args.size(); ++i)
        if (args[i] == option)
            return args[i + 1];
    return std::nullopt;
}

Result<std::string> readUtf8(FdReader &reader)
{
    auto bytes = reader.readAll();
    if (!bytes)
        return bytes;
    // The text later travels inside JSON, which has to be UTF-8, so other bytes are refused here
    // instead of being altered on the way.
    if (!text::isValidUtf8(bytes.value()))
        return fail(texts::kNotUtf8);
    return bytes;
}

CliOutcome runConfig(const Args &args, CliIo &io)
{
    const std::string client = args.size() > 2 ? args[2] : "claude";
    auto program = io.env.executablePath();
    if (!program)
        return failWith(io, texts::kNoOwnPath);
    // A path on Linux is any sequence of bytes, while JSON strings must be UTF-8; bytes that do
    // not decode are replaced.
    const std::string path = text::decodeUtf8Lossy(program.value());

    json config;
    if (client == "claude" || client == "cursor" || client == "cline" || client == "roo" || client == "continue" ||
        client == "windsurf" || client == "mcpServers") {
        // A braced list becomes a JSON object only when each of its elements is a pair that starts
        // with a string. {"mcp"} is therefore an array of one argument, and the lists of pairs
        // around it are objects.
        config = {{"mcpServers", {{"quillbook", {{"args", {"mcp"}}, {"command", path}}}}}};
    } else if (client == "vscode" || client == "copilot") {
        config = {{"servers", {{"quillbook", {{"args", {"mcp"}}, {"command", path}, {"type", "stdio"}}}}}};
    } else if (client == "opencode") {
        // Here the program and its argument share one "command" array, unlike the shapes above
        // with a separate "args".
        config = {{"$schema", kOpencodeSchema},
                  {"mcp", {{"servers", {{"quillbook", {{"command", {path, "mcp"}}, {"type", "local"}}}}}}}};
    } else if (client == "url" || client == "http") {
        // The file as it stands: with the application closed, the endpoint it published last.
        auto endpoint = read_endpoint();
        if (!endpoint)
            return failWith(io, endpoint.error());
        // The URL is the one post_mcp uses, token included, so it holds only while the application
        // publishes the same port and token.
        config = {{"url", "http://127.0.0.1:" + std::to_string(endpoint.value().port) + "/mcp/" +
                              text::decodeUtf8Lossy(endpoint.value().token)}};
    } else if (client == "cmd" || client == "command") {
        // This form is a shell line and not JSON, so it returns directly; the quotes keep a path
        // with spaces in one word.
        return succeedWith(io, "\"" + path + "\" mcp");
    } else {
        return failWith(io, texts::unknownClient(client));
    }
    return succeedWith(io, config.dump(2, ' ', false, json::error_handler_t::replace));
}

CliOutcome runIngest(const Args &args, CliIo &io)
{
    std::string text;
    // A --file wins. Without one the text comes from io.in, whether or not --stdin was given.
    if (const auto file = valueAfter(args, "--file")) {
        const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return failWith(io, texts::readFileFailed(*file, platform::lastOsErrorText()));
        FdReader reader(fd);
        // The result is examined only after the close, so the descriptor is released on failure
        // too.
        auto read = readUtf8(reader);
        ::close(fd);
        if (!read)
            return failWith(io, texts::readFileFailed(*file, read.error()));
        text = std::move(read).value();
    } else {
        FdReader reader(io.in);
        auto read = readUtf8(reader);
        if (!read)
            return failWith(io, texts::kIngestStdinFailed + read.error());
        text = std::move(read).value();
    }
    // Only the test uses the trimmed text; the document is sent with its white space intact.
    if (text::trimWhitespace(text).empty())
        return failWith(io, texts::kEmptyContent);
    // --title goes before --name, and the default title applies when neither has a value.
    const std::string name = valueAfter(args, "--title").value_or(valueAfter(args, "--name").value_or(texts::kDefaultTitle));

    // The input has been read and checked by now, so bad input never starts the application.
    if (auto running = ensure_app_running(io.env); !running)
        return failWith(io, running.error());
    PostOutcome outcome = call_tool("create_document", {{"name", name}, {"text", text}}, io.env.times);
    if (const auto *error = std::get_if<PostError>(&outcome))
        return failWith(io, texts::kSendFailed + describe_post_error(*error));
    const std::string &body = std::get<std::string>(outcome);
    // A delivered request can still carry a tool error; then there is no result text and the raw
    // body is shown.
    if (auto result = tool_result_text(body))
        return succeedWith(io, *result);
    return failWith(io, texts::kToolError + body);
}

bool endpointReachable(const ClientTimes &times)
{
    // This asks only whether something accepts a connection. Whose listener it is gets checked in
    // post_mcp, before the token is sent.
    auto endpoint = read_endpoint();
    if (!endpoint)
        return false;
    auto fd = connectLoopback(endpoint.value().port, times.probeConnect);
    if (!fd)
        return false;
    ::close(fd.value());
    return true;
}

CliOutcome runOpen(const Args &args, CliIo &io)
{
    std::optional<std::string> path;
    // The first argument without a leading "-" is the path: "open -x a.md b.md" takes a.md. An
    // empty argument counts as a path, and testing for it first keeps front() valid.
    for (std::size_t i = 2; i < args.size() && !path; ++i)
        if (args[i].empty() || args[i].front() != '-')
            path = args[i];
    if (!path)
        return failWith(io, texts::kOpenUsage);

    if (endpointReachable(io.env.times)) {
        PostOutcome outcome = call_tool("open_document", {{"path", *path}}, io.env.times);
        // Any body settles the command, even a tool error. Only a PostError falls through to the
        // start below.
        if (const auto *body = std::get_if<std::string>(&outcome)) {
            if (auto result = tool_result_text(*body))
                return succeedWith(io, *result);
            return failWith(io, texts::kToolError + *body);
        }
    }
    // Not running, or not answering: a new start opens the file itself or hands it to the
    // instance that runs. Without a display it can only do the latter.
    if (!displayNamed(io.env) && !(io.env.desktopRunning && io.env.desktopRunning()))
        return failWith(io, texts::kNoDisplay);
    auto program = io.env.executablePath();
    if (!program)
        return failWith(io, texts::kNoOwnPath);
    if (auto started = io.env.startDetached(program.value(), {*path}); !started)
        return failWith(io, texts::kLaunchFailed + started.error());
    // Zero reports that the start succeeded, not that the document was opened.
    return {true, 0};
}

} // namespace

std::string helpText()
{
    // The description column stays aligned with the shorter executable name.
    return "Quillbook 命令行\n"
           "\n"
           "用法：\n"
           "quillbook mcp                                  作为 MCP stdio 服务（给 AI 客户端用）\n"
           "quillbook ingest --stdin --title \"标题\"        把 stdin 的 Markdown 开成未保存标签\n"
           "quillbook ingest --file note.md                同上，从文件读\n"
           "quillbook open <绝对路径>                       在已运行的应用里打开\n"
           "quillbook config <客户端>                       打印可直接粘贴的 MCP 配置\n"
           "（opencode/vscode/claude/cursor/…/url/command）\n"
           "\n"
           "说明：\n"
           "- mcp / ingest 会自动拉起 Quillbook，并读取 ~/.config/Quillbook/mcp.json；\n"
           "- stdout 只输出协议/结果，诊断信息在 stderr。\n";
}

CliOutcome run_cli(const Args &args, CliIo &io)
{
    switch (subcommandOf(args)) {
    case Subcommand::None:
        return {};
    case Subcommand::Help:
        return succeedWith(io, helpText());
    case Subcommand::Version:
        return succeedWith(io, std::string("Quillbook ") + kVersion);
    case Subcommand::Mcp:
        // The bridge's return value becomes the process's exit code.
        return {true, run_stdio_bridge(io)};
    case Subcommand::Ingest:
        return runIngest(args, io);
    case Subcommand::Open:
        return runOpen(args, io);
    case Subcommand::Config:
        return runConfig(args, io);
    }
    return {};
}

CliOutcome cli_main(const Args &args)
{
    // Leaving before the signal call keeps the default SIGPIPE handling for a start that is not a
    // subcommand.
    if (subcommandOf(args) == Subcommand::None)
        return {};
    // A reader that goes away (an MCP client, `| head`) must end writes with an error, not the
    // process with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    CliIo io{STDIN_FILENO, &std::cout, &std::cerr, systemClientEnv()};
    return run_cli(args, io);
}

} // namespace qb::cli
