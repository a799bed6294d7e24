import type { Token } from "markdown-it";

/** How a run of text looks. Every flag is either on or absent. */
export interface RunStyle {
  bold?: true;
  italic?: true;
  strike?: true;
  code?: true;
  math?: true;
  /** Grey: the placeholder of an image. */
  muted?: true;
  /** The target of the hyperlink around the run, or null. */
  link: string | null;
}

/** A piece of text in one style; an LF in it becomes a line break. */
export interface Run {
  text: string;
  style: RunStyle;
}

/** The runs of a paragraph and one warning per image that was not embedded. */
export interface CollectedRuns {
  runs: Run[];
  warnings: string[];
}

type Flag = "bold" | "italic" | "strike" | "code" | "math" | "muted";
const FLAGS: readonly Flag[] = ["bold", "italic", "strike", "code", "math", "muted"];

/** The text that stands in for an image, which the export does not embed. */
export function imagePlaceholder(alt: string): string {
  return `［图片：${alt || "未命名"}］`;
}

/**
 * The runs of a paragraph's inline tokens. Bold, italic and strike nest by counters; a
 * soft line break is a line break with `breaks` on, else one blank. Images become a muted
 * italic placeholder and a warning each; other tokens (inline HTML among them) add nothing.
 */
export function collectRuns(children: readonly Token[] | null | undefined, breaks: boolean): CollectedRuns {
  const runs: Run[] = [];
  const warnings: string[] = [];
  let bold = 0;
  let italic = 0;
  let strike = 0;
  let link: string | null = null;
  const add = (text: string, own: Partial<Record<Flag, true>> = {}) => {
    if (text === "") return;
    const style: RunStyle = { link: null };
    if (bold > 0) style.bold = true;
    if (italic > 0) style.italic = true;
    if (strike > 0) style.strike = true;
    Object.assign(style, own);
    style.link = link;
    runs.push({ text, style });
  };
  for (const token of children ?? []) {
    switch (token.type) {
      case "text":
        add(token.content);
        break;
      case "code_inline":
        add(token.content, { code: true });
        break;
      case "strong_open":
        bold++;
        break;
      case "strong_close":
        bold = Math.max(0, bold - 1);
        break;
      case "em_open":
        italic++;
        break;
      case "em_close":
        italic = Math.max(0, italic - 1);
        break;
      case "s_open":
        strike++;
        break;
      case "s_close":
        strike = Math.max(0, strike - 1);
        break;
      case "link_open":
        link = String(token.attrGet("href") ?? "") || null;
        break;
      case "link_close":
        link = null;
        break;
      case "softbreak":
        add(breaks ? "\n" : " ");
        break;
      case "hardbreak":
        add("\n");
        break;
      case "math_inline":
        add(token.content, { math: true });
        break;
      case "image": {
        const alt = (token.content || String(token.attrGet("alt") ?? "")).trim();
        add(imagePlaceholder(alt), { muted: true, italic: true });
        warnings.push(alt || String(token.attrGet("src") ?? "") || "图片");
        break;
      }
    }
  }
  return { runs: mergeRuns(runs), warnings };
}

function sameLook(a: RunStyle, b: RunStyle): boolean {
  for (const flag of FLAGS) if ((a[flag] === true) !== (b[flag] === true)) return false;
  return a.link === b.link;
}

/** Joins each run into the one before it when both look the same and link to the same target. */
export function mergeRuns(runs: readonly Run[]): Run[] {
  const out: Run[] = [];
  for (const run of runs) {
    const last = out[out.length - 1];
    if (last && sameLook(last.style, run.style)) last.text += run.text;
    else out.push({ text: run.text, style: { ...run.style } });
  }
  return out;
}
