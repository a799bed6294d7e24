#include "cli/cli.h"

#include "lib/app_context.h"

#include <cstdio>
#include <iostream>

namespace qb::cli {

namespace {

bool writeOut(const std::string &text)
{
    std::cout << text;
    if (text.empty() || text.back() != '\n')
        std::cout << '\n';
    std::cout.flush();
    return static_cast<bool>(std::cout);
}

void writeErr(const std::string &text)
{
    std::cerr << text;
    if (text.empty() || text.back() != '\n')
        std::cerr << '\n';
    std::cerr.flush();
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

CliOutcome cli_main(const std::vector<std::string> &args)
{
    if (args.size() < 2)
        return {};
    const std::string &first = args[1];
    if (first == "-h" || first == "help" || first == "--help")
        return {true, writeOut(helpText()) ? 0 : 1};
    if (first == "version" || first == "--version")
        return {true, writeOut(std::string("Quillbook ") + kVersion) ? 0 : 1};
    if (first == "mcp" || first == "ingest" || first == "open" || first == "config" || first == "--print-config") {
        writeErr("quillbook " + first + "：此版本尚未提供该子命令");
        return {true, 1};
    }
    return {};
}

} // namespace qb::cli
