#pragma once

#include <cstdint>
#include <string>

// The command line's messages. Results go to standard output; every one of these goes to
// standard error, since a stray byte on standard output breaks an MCP client.
namespace qb::cli::texts {

inline const std::string kNoConfigDir = "找不到用户配置目录";
inline std::string endpointUnreadable(const std::string &path, const std::string &error)
{
    return "读不到 " + path + "（" + error + "）。请先启动 Quillbook，或在应用状态栏打开 MCP。";
}
inline std::string endpointMalformed(const std::string &error) { return "mcp.json 格式不对：" + error; }
inline std::string connectFailed(std::uint16_t port, const std::string &error)
{
    return "连不上 127.0.0.1:" + std::to_string(port) + "（" + error + "）";
}
/// The port named in mcp.json is held by another user's program, or by a program other than the
/// one that wrote the file: the token must not go there.
inline std::string notThePublishedRelay(std::uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port) + " 上监听的不是写下 mcp.json 的 Quillbook，拒绝发送令牌";
}
inline const std::string kIncompleteResponse = "HTTP 响应不完整";
inline const std::string kEndpointDown =
    "Quillbook 的 MCP 端点没有起来。请在应用状态栏点击 MCP 按钮确认它处于监听状态。";
/// Starting the application cannot work: nothing in the environment names a display.
inline const std::string kNoDisplay =
    "Quillbook 没有运行，也无法从这里启动：环境里没有 DISPLAY、WAYLAND_DISPLAY 或 QT_QPA_PLATFORM。"
    "请先在桌面会话里启动 Quillbook。";
inline std::string transportBroken(const std::string &error)
{
    return "与 Quillbook 的连接中断（请求可能已执行，请先检查再重试）：" + error;
}
inline std::string httpStatus(std::uint16_t status, const std::string &body)
{
    return "MCP 返回 HTTP " + std::to_string(status) + (body.empty() ? "" : "：" + body);
}
inline const std::string kRestarting = "连接不上，尝试重新拉起 Quillbook：";
inline const std::string kRetryFailed = "重试失败：";
inline const std::string kForwardFailed = "转发失败：";
inline const std::string kBridgeStdinFailed = "读 stdin 失败：";

inline std::string unknownClient(const std::string &client)
{
    return "不认识的客户端：" + client +
           "\n可用：opencode | vscode | claude | cursor | cline | roo | continue | windsurf | url | command";
}
inline const std::string kNoOwnPath = "找不到自身路径";
inline const std::string kIngestStdinFailed = "读取 stdin 失败：";
inline std::string readFileFailed(const std::string &path, const std::string &error)
{
    return "读取 " + path + " 失败：" + error;
}
inline const std::string kEmptyContent = "内容为空。用法：cat note.md | quillbook ingest --stdin --title \"来自 AI\"";
inline const std::string kToolError = "工具返回错误：";
inline const std::string kSendFailed = "发送失败：";
inline const std::string kOpenUsage = "用法：quillbook open <绝对路径>";
inline const std::string kLaunchFailed = "拉起 Quillbook 失败：";
inline const std::string kDefaultTitle = "来自 AI";

/// The reading error for bytes that are not UTF-8, in the words other tools use for it.
inline const std::string kNotUtf8 = "stream did not contain valid UTF-8";

} // namespace qb::cli::texts
