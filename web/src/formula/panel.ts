import type { MathfieldElement } from "mathlive";
import { loadMathRenderer, renderMath } from "../markdown/math";
import { translate } from "../shell/i18n/translate";
import { icon } from "../ui/icons";
import { withoutPlaceholders } from "./latex";
import { loadMathLive } from "./mathlive";
import { FORMULA_SYMBOLS } from "./symbols";

/** The id of the page element that holds the panel. */
export const FORMULA_PANEL_ID = "formula-panel";
/** The formula a new panel starts with. */
export const INITIAL_FORMULA = "E = mc^2";
/** The error of an opening on a page without the panel's element. */
export const PANEL_MISSING = `#${FORMULA_PANEL_ID} not found`;
/** The action that inserts a formula: the same one that MCP clients call. */
export const INSERT_ACTION = "insert_formula";
/** The error text of an insert without an active document. */
const NO_ACTIVE_DOCUMENT = "No active document";

/** What the panel works with: the plugin context of its last opening. */
export interface FormulaContext {
  invokeAction(name: string, args: Record<string, unknown>): Promise<unknown>;
  /** Shows a text (already translated) in a toast. */
  toast(text: string): void;
  /** Opens a web address outside the program. */
  openExternal?(url: string): void;
  editor?: { focus(): void } | null;
}

interface Panel {
  root: HTMLElement;
  field: MathfieldElement;
  preview: HTMLElement;
}

let panel: Panel | null = null;
let context: FormulaContext | null = null;

/**
 * The field's formula for the preview and the insert: MathLive's macros expanded
 * (KaTeX does not know `\differentialD` and the like) and its placeholders replaced
 * by their contents.
 */
export function fieldLatex(field: Pick<MathfieldElement, "getValue">): string {
  return withoutPlaceholders(field.getValue("latex-expanded"));
}

// The field's placeholder is LaTeX: the text goes into \text{} with its special characters escaped.
function placeholderLatex(text: string): string {
  const escaped = text.replace(/[\\{}$&#^_%~]/g, (ch) => (ch === "\\" ? "\\textbackslash{}" : `\\${ch}`));
  return `\\text{${escaped}}`;
}

function renderPreview(current: Panel): void {
  const latex = fieldLatex(current.field);
  // KaTeX output (trust off), never document text: safe as markup.
  current.preview.innerHTML = renderMath(latex === "" ? "\\;" : latex, false);
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

function hide(current: Panel): void {
  current.root.hidden = true;
}

async function insert(current: Panel, display: "inline" | "block"): Promise<void> {
  const latex = fieldLatex(current.field).trim();
  const ctx = context;
  if (latex === "" || !ctx) return;
  try {
    await ctx.invokeAction(INSERT_ACTION, { latex, display });
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    ctx.toast(message === NO_ACTIVE_DOCUMENT ? translate("msg.noDoc") : message);
    return;
  }
  hide(current);
}

function buildPanel(root: HTMLElement, Field: typeof MathfieldElement): Panel {
  const field = new Field();
  field.setAttribute("aria-label", translate("formula.title"));
  field.setAttribute("placeholder", placeholderLatex(translate("formula.placeholder")));
  field.value = INITIAL_FORMULA;
  const preview = element("div", "formula-preview");
  const current: Panel = { root, field, preview };
  field.addEventListener("input", () => renderPreview(current));

  const head = element("div", "formula-head");
  const close = element("button", "close qb-dialog-close");
  close.type = "button";
  close.title = translate("formula.close");
  close.setAttribute("aria-label", translate("formula.close"));
  close.append(icon("close"));
  close.addEventListener("click", () => {
    hide(current);
    context?.editor?.focus();
  });
  head.append(element("span", "formula-title", translate("formula.title")), close);

  const symbols = element("div", "formula-symbols");
  for (const symbol of FORMULA_SYMBOLS) {
    const button = element("button", "formula-symbol", symbol.label);
    button.type = "button";
    button.title = symbol.latex;
    // The field keeps its caret and selection while a symbol is pressed.
    button.addEventListener("mousedown", (event) => event.preventDefault());
    button.addEventListener("click", () => {
      field.insert(symbol.latex, { focus: true });
      renderPreview(current);
    });
    symbols.append(button);
  }
  const body = element("div", "formula-body");
  body.append(
    field,
    element("div", "formula-preview-label", translate("formula.preview")),
    preview,
    element("div", "formula-symbols-label", translate("formula.symbols")),
    symbols,
  );

  const actions = element("div", "formula-actions");
  const inline = element("button", "btn qb-btn", translate("formula.insertInline"));
  inline.type = "button";
  inline.addEventListener("click", () => void insert(current, "inline"));
  const block = element("button", "btn primary qb-btn qb-primary", translate("formula.insertBlock"));
  block.type = "button";
  block.addEventListener("click", () => void insert(current, "block"));
  actions.append(inline, block);

  root.replaceChildren(head, body, actions);
  return current;
}

/**
 * Opens the formula panel with `ctx` as its context: waits for MathLive, builds the
 * panel on the first call, shows it with the preview of the field's formula and
 * focuses the field. The panel is built once and kept: closing only hides it, and the
 * next opening shows the formula left in the field. Rejects when MathLive does not
 * load or the page has no panel element.
 */
export async function openFormulaPanel(ctx: FormulaContext): Promise<void> {
  context = ctx;
  // The panel's preview is KaTeX's: it loads beside MathLive.
  const [{ MathfieldElement: Field }] = await Promise.all([loadMathLive({ openUrl: (href) => context?.openExternal?.(href) }), loadMathRenderer()]);
  if (!panel) {
    const root = document.getElementById(FORMULA_PANEL_ID);
    if (!root) throw new Error(PANEL_MISSING);
    panel = buildPanel(root, Field);
  }
  panel.root.hidden = false;
  renderPreview(panel);
  panel.field.focus();
}

/** Hides the panel when it is open. */
export function closeFormulaPanel(): void {
  if (panel) hide(panel);
}
