import type { ClipboardCapture } from "../platform";
export { CLIPBOARD_MIN_CHARS_CHOICES } from "./choices";
import { NON_WS, splitLf, trimPage, WORD_END, WS } from "./text";

/** What the page makes of a capture. */
export type CaptureKind = "empty" | "rich" | "code" | "markdown" | "plain";

/** The names of the Markdown signals, in their order. */
export type MarkdownSignalName = "heading" | "fence" | "table" | "list" | "link" | "bold" | "quote" | "hr" | "task" | "frontmatter";

/** The result of `classifyCapture`. */
export interface CaptureClassification {
  kind: CaptureKind;
  /** The weights of the signals found, added up (0 for "empty"). */
  score: number;
  signals: MarkdownSignalName[];
  sourceLabel: string;
  excluded: boolean;
  /** The capture's own reason, only when excluded. */
  reason?: string;
  suggestedName: string;
}

/** Substrings of a source's process name that mark a password manager. */
export const PASSWORD_MANAGERS: readonly string[] = [
  "keepass",
  "1password",
  "bitwarden",
  "lastpass",
  "dashlane",
  "keeper",
  "enpass",
  "roboform",
];

/** One AI application: what marks it in "process title", and the label it shows. */
export interface AiSource {
  patterns: readonly string[];
  label: string;
  /** Also "pi" at the very start followed by a word boundary. */
  atStart?: string;
}

/** Tried in order against the lower-cased process name, a space and the lower-cased title. */
export const AI_SOURCES: readonly AiSource[] = [
  { patterns: ["opencode"], label: "OpenCode" },
  { patterns: ["trae"], label: "Trae" },
  { patterns: ["cursor"], label: "Cursor" },
  { patterns: ["claude"], label: "Claude" },
  { patterns: ["chatgpt", "openai"], label: "ChatGPT" },
  { patterns: ["gemini"], label: "Gemini" },
  { patterns: ["deepseek"], label: "DeepSeek" },
  { patterns: ["kimi", "moonshot"], label: "Kimi" },
  { patterns: ["doubao", "豆包"], label: "豆包" },
  { patterns: ["tongyi", "通义", "qwen"], label: "通义" },
  { patterns: ["wenxin", "文心", "ernie"], label: "文心" },
  { patterns: ["windsurf"], label: "Windsurf" },
  { patterns: ["codex"], label: "Codex" },
  { patterns: ["pi desktop", "pi-desktop"], label: "Pi", atStart: "pi" },
  { patterns: ["workbuddy"], label: "WorkBuddy" },
  { patterns: ["zcode"], label: "ZCode" },
  { patterns: ["hermes"], label: "Hermes" },
  { patterns: ["minimax"], label: "MiniMax Code" },
];

/** The weight of each signal, in the order in which signals are listed. */
export const MARKDOWN_SIGNAL_WEIGHTS: Readonly<Record<MarkdownSignalName, number>> = {
  heading: 2,
  fence: 3,
  table: 3,
  list: 1,
  link: 1,
  bold: 1,
  quote: 1,
  hr: 1,
  task: 1,
  frontmatter: 2,
};

const SIGNAL_TESTS: readonly [MarkdownSignalName, (text: string) => boolean][] = [
  ["heading", regexTest(`^#{1,6}[ \\t]+${NON_WS}`, "mu")],
  ["fence", regexTest("^```", "m")],
  ["table", hasMarkdownTable],
  ["list", regexTest(`^${WS}{0,3}([-*+]|\\d+[.)])${WS}+${NON_WS}`, "mu")],
  ["link", regexTest("!?\\[[^\\]\\n]*\\]\\([^)\\n]+\\)", "")],
  ["bold", regexTest("\\*\\*[^*\\n]+\\*\\*|__[^_\\n]+__", "")],
  ["quote", regexTest(`^>${WS}+${NON_WS}`, "mu")],
  ["hr", regexTest(`^${WS}*(---|\\*\\*\\*|___)${WS}*$`, "mu")],
  ["task", regexTest(`^${WS}*[-*+]${WS}+\\[[ xX]\\]`, "mu")],
  ["frontmatter", regexTest("^---\\r?\\n[\\s\\S]*?\\r?\\n---", "")],
];

const TABLE_SEPARATOR = new RegExp(`^${WS}*\\|?[${WS}:|-]+\\|[${WS}:|-]*$`, "u");
const CODE_LINE = new RegExp(
  `[{};=<>]|^${WS}*(def|class|function|const|let|var|import|from|#include|public|private|SELECT|INSERT|UPDATE|DELETE)${WORD_END}`,
  "u",
);
const OFFICE_HTML = /schemas-microsoft-com:office:word|urn:schemas-microsoft-com:office/i;
const PI_AT_START = new RegExp(`^pi${WORD_END}`, "u");

function regexTest(source: string, flags: string): (text: string) => boolean {
  const re = new RegExp(source, flags);
  return (text) => re.test(text);
}

/** A pipe line followed by a separator row of whitespace, colons, pipes and dashes. */
export function hasMarkdownTable(text: string): boolean {
  const lines = splitLf(text);
  for (let i = 0; i + 1 < lines.length; i++) {
    const next = lines[i + 1];
    if (lines[i].includes("|") && next.includes("-") && TABLE_SEPARATOR.test(next)) return true;
  }
  return false;
}

/** At least two code lines, and at least half the non-empty lines. */
export function looksLikeCode(text: string): boolean {
  const lines = splitLf(text).filter((line) => trimPage(line) !== "");
  if (lines.length < 2) return false;
  const code = lines.filter((line) => CODE_LINE.test(line)).length;
  return code >= 2 && code * 2 >= lines.length;
}

/** The number of Unicode code points of the trimmed text. */
export function trimmedCharCount(text: string): number {
  let n = 0;
  for (const _ of trimPage(text)) n++;
  return n;
}

/** True when `min` is above 0 and the trimmed text has fewer code points. */
export function isBelowMinChars(text: string, min: number): boolean {
  return min > 0 && trimmedCharCount(text) < min;
}

function aiLabel(joined: string): string | null {
  for (const source of AI_SOURCES) {
    if (source.patterns.some((p) => joined.includes(p))) return source.label;
    if (source.atStart && PI_AT_START.test(joined)) return source.label;
  }
  return null;
}

/** The label of where a capture comes from: an AI application, a known program, its process or "Clipboard". */
export function captureSourceLabel(capture: Pick<ClipboardCapture, "sourceProcess" | "sourceTitle">): string {
  const p = (capture.sourceProcess ?? "").toLowerCase();
  const t = (capture.sourceTitle ?? "").toLowerCase();
  const ai = aiLabel(`${p} ${t}`);
  if (ai) return ai;
  if (p === "code" || p === "code - insiders") return "VS Code";
  if (p.includes("winword") || p === "word") return "Word";
  if (p.includes("wps")) return "WPS";
  if (p.includes("excel")) return "Excel";
  if (p.includes("powerpnt")) return "PowerPoint";
  if (p.includes("windowsterminal") || p.includes("powershell") || p === "cmd" || p === "wt") return "Terminal";
  if (["chrome", "msedge", "firefox", "safari"].some((b) => p.includes(b))) return "Browser";
  const own = trimPage(capture.sourceProcess ?? "");
  return own || "Clipboard";
}

const AI_LABELS = new Set(AI_SOURCES.map((s) => s.label));

/** Whether `label` is one of the AI applications' labels. */
export function isAiSourceLabel(label: string): boolean {
  return AI_LABELS.has(label);
}

/** A label made fit for a file name: no path or wildcard characters, at most 32 UTF-16 units. */
export function sanitizeSourceName(label: string): string {
  const clean = trimPage(label.replace(/[\\/:*?"<>|]/g, "-").replace(/[\p{White_Space}\uFEFF]+/gu, " ")).slice(0, 32);
  return clean || "Clipboard";
}

/** "Claude 09-05.md": the label, the local hour and minute, ".md" for Markdown and ".txt" else. */
export function suggestCaptureName(label: string, kind: CaptureKind, time: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${sanitizeSourceName(label)} ${two(time.getHours())}-${two(time.getMinutes())}${kind === "markdown" ? ".md" : ".txt"}`;
}

/** The signals of `text` in their order, and their weights added up. */
export function markdownSignals(text: string): { signals: MarkdownSignalName[]; score: number } {
  const signals = SIGNAL_TESTS.filter(([, test]) => test(text)).map(([name]) => name);
  return { signals, score: signals.reduce((sum, name) => sum + MARKDOWN_SIGNAL_WEIGHTS[name], 0) };
}

/** The page's verdict on a capture. */
export function classifyCapture(capture: ClipboardCapture, time: Date = new Date()): CaptureClassification {
  const sourceLabel = captureSourceLabel(capture);
  const process = (capture.sourceProcess ?? "").toLowerCase();
  if (capture.excluded || PASSWORD_MANAGERS.some((m) => process.includes(m))) {
    return {
      kind: "empty",
      score: 0,
      signals: [],
      sourceLabel,
      excluded: true,
      ...(capture.reason ? { reason: capture.reason } : {}),
      suggestedName: suggestCaptureName(sourceLabel, "plain", time),
    };
  }
  const text = capture.text ?? "";
  if (trimPage(text) === "") {
    return { kind: "empty", score: 0, signals: [], sourceLabel, excluded: false, suggestedName: suggestCaptureName(sourceLabel, "plain", time) };
  }
  const { signals, score } = markdownSignals(text);
  let kind: CaptureKind;
  if (capture.hasRtf || OFFICE_HTML.test(capture.html ?? "")) kind = "rich";
  else if (looksLikeCode(text)) kind = "code";
  else if (score >= 3 || (score >= 1 && isAiSourceLabel(sourceLabel))) kind = "markdown";
  else kind = "plain";
  return { kind, score, signals, sourceLabel, excluded: false, suggestedName: suggestCaptureName(sourceLabel, kind, time) };
}
