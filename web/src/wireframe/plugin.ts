import type { McpApp } from "../mcp/app-api";
import type { ActionDescriptor } from "../mcp/registry";
import type { Plugin } from "../app/plugin-registry";
import { convertAsciiBlock } from "./box-convert";
import { wireframeFence } from "./fence";
import { countWireNodes, parseWireframe, serializeWireframe } from "./model";
import { WIRE_PROMPT } from "./texts";

/** The failure texts of the diagram tools, as clients receive them. */
export const WIRE_TOOL_ERRORS = { dslEmpty: "dsl is empty", noInsert: "insertText is not available in this version of Quillbook" } as const;

/** The three diagram tools, in the order `tools/list` shows them after the built-in ones. */
export function wireframeTools<TApp extends McpApp>(): ActionDescriptor<TApp>[] {
  return [
    {
      name: "insert_wireframe",
      title: "Insert a wireframe diagram",
      description:
        "Insert a declarative wireframe or layout diagram into the active document as a fenced block with the info string wire. " +
        "Use it instead of ASCII box-drawing art for UI layouts, screen mockups, architecture and flow diagrams, and any diagram that needs alignment. " +
        "Pass structure only (dir, size, title, lines) and never compute pixel coordinates: the renderer lays the diagram out. " +
        "Call get_wireframe_prompt first for the full reference.",
      inputSchema: {
        type: "object",
        properties: {
          dsl: { type: "string", description: "The wireframe DSL as JSON, or the whole fenced wire block" },
          title: { type: "string", description: "Optional caption shown under the diagram" },
        },
        required: ["dsl"],
      },
      run: (args, { app }) => {
        const dsl = typeof args.dsl === "string" ? args.dsl : typeof args.dsl === "object" && args.dsl !== null ? JSON.stringify(args.dsl) : "";
        if (dsl.trim() === "") throw new Error(WIRE_TOOL_ERRORS.dslEmpty);
        const spec = parseWireframe(dsl);
        if (typeof args.title === "string" && args.title.trim() !== "") spec.title = args.title.trim();
        if (!app.insertText) throw new Error(WIRE_TOOL_ERRORS.noInsert);
        app.insertText(wireframeFence(serializeWireframe(spec)), "cursor");
        return { inserted: true, nodes: countWireNodes(spec.root), canvas: { w: spec.w, h: spec.h } };
      },
    },
    {
      name: "convert_ascii_block",
      title: "Convert an ASCII box block",
      description:
        "Turn pasted ASCII or box-drawing text into a Markdown table (real tabular data) or a wire diagram (a layout of nested boxes). " +
        "Call it whenever the user pastes text containing box-drawing characters. " +
        "Tables convert deterministically; layouts are rebuilt heuristically. " +
        "When the dsl result comes back null, rewrite the block in the wire language yourself, using get_wireframe_prompt.",
      inputSchema: {
        type: "object",
        properties: {
          block: { type: "string", description: "The raw pasted block" },
          mode: { type: "string", enum: ["auto", "table", "diagram"], default: "auto" },
        },
        required: ["block"],
      },
      run: (args) => convertAsciiBlock(args.block, args.mode),
    },
    {
      name: "get_wireframe_prompt",
      title: "Get the wireframe authoring rules",
      description:
        "Return the wireframe DSL reference plus the rules to follow when drawing diagrams in this app (structure only, no coordinates; tables go to Markdown tables; no ASCII box-drawing art). Read it once, then keep to it for the rest of the session.",
      inputSchema: { type: "object", properties: {} },
      readOnly: true,
      run: () => ({ version: 1, prompt: WIRE_PROMPT }),
    },
  ];
}

/** The "wireframe" plugin: the diagram tools for MCP clients. */
export const wireframePlugin: Plugin<ActionDescriptor<McpApp>> = {
  id: "wireframe",
  name: "Wireframe",
  actions: wireframeTools<McpApp>(),
};
