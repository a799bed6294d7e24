#include "cli/stdio_bridge.h"

#include "cli/fd_reader.h"
#include "cli/texts.h"
#include "lib/text.h"

#include <ostream>

namespace qb::cli {

namespace {

void writeDiagnostic(std::ostream &err, const std::string &text)
{
    // A broken standard error must not end the bridge: its answers go to standard output.
    err << text << '\n';
    err.flush();
    err.clear();
}

enum class Delivery { Written, OutputBroken };

Delivery deliver(std::ostream &out, const std::string &body)
{
    // An empty body answers a notification: nothing is owed to the client.
    if (body.empty() || write_stdout_line(out, body))
        return Delivery::Written;
    return Delivery::OutputBroken;
}

} // namespace

bool write_stdout_line(std::ostream &out, std::string_view text)
{
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\n');
    out.flush();
    return static_cast<bool>(out);
}

void reply_rpc_error(std::ostream &out, std::string_view line, const std::string &message)
{
    const json request = json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("id"))
        return;
    const json reply = {
        {"error", {{"code", -32000}, {"message", message}}},
        {"id", request["id"]},
        {"jsonrpc", "2.0"},
    };
    write_stdout_line(out, reply.dump(-1, ' ', false, json::error_handler_t::replace));
}

int run_stdio_bridge(CliIo &io)
{
    std::ostream &out = *io.out;
    std::ostream &err = *io.err;
    if (auto running = ensure_app_running(io.env); !running) {
        writeDiagnostic(err, running.error());
        return 1;
    }
    FdReader input(io.in);
    for (;;) {
        auto next = input.readLine();
        if (!next) {
            writeDiagnostic(err, texts::kBridgeStdinFailed + next.error());
            return 1;
        }
        if (!next.value())
            return 0;
        const std::string &raw = *next.value();
        if (!text::isValidUtf8(raw)) {
            writeDiagnostic(err, texts::kBridgeStdinFailed + texts::kNotUtf8);
            return 1;
        }
        const std::string_view line = text::trimWhitespace(raw);
        if (line.empty())
            continue;

        PostOutcome outcome = post_mcp(line, io.env.times);
        if (auto *body = std::get_if<std::string>(&outcome)) {
            if (deliver(out, *body) == Delivery::OutputBroken)
                return 1;
            continue;
        }
        const PostError &error = std::get<PostError>(outcome);
        if (const auto *refused = std::get_if<post_error::ConnectFailed>(&error)) {
            // Nothing reached the application, so posting again cannot run the request twice.
            writeDiagnostic(err, texts::kRestarting + refused->text);
            if (auto restarted = ensure_app_running(io.env); !restarted) {
                writeDiagnostic(err, texts::kRetryFailed + restarted.error());
                reply_rpc_error(out, line, restarted.error());
                continue;
            }
            PostOutcome retry = post_mcp(line, io.env.times);
            if (auto *body = std::get_if<std::string>(&retry)) {
                if (deliver(out, *body) == Delivery::OutputBroken)
                    return 1;
                continue;
            }
            const std::string message = describe_post_error(std::get<PostError>(retry));
            writeDiagnostic(err, texts::kRetryFailed + message);
            reply_rpc_error(out, line, message);
            continue;
        }
        // The request may have run: no retry.
        const std::string message = describe_post_error(error);
        writeDiagnostic(err, texts::kForwardFailed + message);
        reply_rpc_error(out, line, message);
    }
}

} // namespace qb::cli
