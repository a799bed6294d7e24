import { registerFenceRenderer, type FenceContext } from "../markdown/fences";
import { logError } from "../shell/log";
import { isWireLanguage, parseWireframe } from "./model";
import { renderWireframeSvg } from "./svg";

/** The run-log message of a diagram that fell back to a code block. */
export const WIRE_FALLBACK_MESSAGE = "DSL 渲染失败，已回退为代码块";
/** The run-log component of diagram failures. */
export const WIRE_LOG_SCOPE = "wireframe";
/** How many distinct failed texts are remembered before the memory starts over. */
export const WIRE_FAILURE_MEMORY = 20;

/** Receives a diagram that could not be drawn, once per distinct text. */
export type WireFailureLog = (scope: string, message: string, error: unknown) => void;

const defaultFailureLog: WireFailureLog = (scope, message, error) => logError(scope, message, error);

let rendering = true;
let failureLog: WireFailureLog = defaultFailureLog;
const logged = new Set<string>();

/** Switches diagram rendering in Markdown on (the default) or off; off, wire fences show as code. */
export function setWireframeRendering(on: boolean): void {
  rendering = on;
}

/** Whether wire fences render as diagrams. */
export function wireframeRendering(): boolean {
  return rendering;
}

/**
 * Where failures are reported; defaults to the page's run log. Where rendering runs
 * without the page (a worker), the host passes one that forwards to the page's log.
 * Null restores the default.
 */
export function setWireframeFailureLog(fn: WireFailureLog | null): void {
  failureLog = fn ?? defaultFailureLog;
}

/** Forgets which failures were logged (tests). */
export function resetWireframeFailures(): void {
  logged.clear();
}

const CAPTION_ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" };

/**
 * The Markdown pipeline's fence renderer for wire fences: a figure with the drawing and
 * its caption, carrying the block's source lines; null (a plain code block) when rendering
 * is off (here, or in the render's context where the switch travels with the text), the
 * fence is not a wire fence, or the diagram does not parse or draw. A failure is logged
 * once per distinct text.
 */
export function renderWireframeFence(language: string, content: string, line: number | null, context: FenceContext): string | null {
  if (!rendering || context.diagrams === false || !isWireLanguage(language) || content.trim() === "") return null;
  try {
    const spec = parseWireframe(content.trim());
    const svg = renderWireframeSvg(spec, { theme: context.palette });
    const lines =
      line !== null ? ` data-line="${line}" data-line-end="${Math.max(line, context.lineEnd ?? line)}"` : "";
    const caption = spec.title ? `<figcaption>${spec.title.replace(/[&<>"]/g, (ch) => CAPTION_ESCAPES[ch]!)}</figcaption>` : "";
    return `<figure class="wireframe"${lines}>${svg}${caption}</figure>\n`;
  } catch (error) {
    // Layout and drawing errors (a RangeError on an absurd spec) fall back the same way.
    if (!logged.has(content)) {
      logged.add(content);
      failureLog(WIRE_LOG_SCOPE, WIRE_FALLBACK_MESSAGE, error);
      if (logged.size > WIRE_FAILURE_MEMORY) logged.clear();
    }
    return null;
  }
}

/**
 * A fenced `wire` block around `text`: one backtick more than the longest run of
 * backticks in it, and never fewer than three.
 */
export function wireframeFence(text: string): string {
  let longest = 2;
  for (const run of text.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  const fence = "`".repeat(longest + 1);
  return `${fence}wire\n${text.trim()}\n${fence}\n`;
}

let installed = false;

/** Adds the wire fence renderer to the Markdown pipeline, once however often it is called. */
export function installWireframeFences(): void {
  if (installed) return;
  installed = true;
  registerFenceRenderer(renderWireframeFence);
}
