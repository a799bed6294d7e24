import type { ToolbarMode } from "../app/types";
import {
  BULLET_MARK,
  BULLET_PREFIX,
  FENCE_SNIPPET,
  HEADING_MARK,
  MATH_BLOCK_SNIPPET,
  ORDERED_MARK,
  ORDERED_PREFIX,
  QUOTE_MARK,
  QUOTE_PREFIX,
  RULE_SNIPPET,
  WRAP_MARKS,
  headingPrefix,
} from "../commands/syntax";
import { translate } from "../shell/i18n/translate";
import { hasCommand, runCommand, type UiApp, type UiCommandName } from "./host";
import { icon, type IconName } from "./icons";
import "./toolbar.css";

/** One button of the actions mode: label key, icon and the App method it runs. */
export interface ToolAction {
  key: string;
  icon: IconName;
  method: UiCommandName;
}

/** The actions mode, in order; "|" is a separator. */
export const TOOLBAR_ACTIONS: readonly (ToolAction | "|")[] = [
  { key: "action.new", icon: "file", method: "newFile" },
  { key: "action.open", icon: "folder", method: "openFile" },
  { key: "action.save", icon: "save", method: "save" },
  "|",
  { key: "action.undo", icon: "undo", method: "undo" },
  { key: "action.redo", icon: "redo", method: "redo" },
  "|",
  { key: "action.cut", icon: "cut", method: "cut" },
  { key: "action.copy", icon: "copy", method: "copy" },
  { key: "action.paste", icon: "paste", method: "paste" },
  "|",
  { key: "action.find", icon: "search", method: "openSearch" },
  { key: "action.insertTable", icon: "table", method: "openInsertTable" },
];

/** What a syntax button does. */
export type SyntaxKind =
  | { kind: "heading" }
  | { kind: "line"; pattern: RegExp; prefix: string }
  | { kind: "snippet"; text: string; caret: number }
  | { kind: "wrap"; before: string; after: string }
  | { kind: "dialog"; method: "insertLink" | "openInsertTable" | "insertImage" };

/** One syntax button: the face it shows (a text key for dialog buttons) and its tooltip key. */
export type SyntaxButton = { face: string; tip: string } & SyntaxKind;

const wrap = (face: string, tip: string, mark: string): SyntaxButton => ({ face, tip, kind: "wrap", before: mark, after: mark });

/** The syntax mode, in order; "|" is a separator. */
export const SYNTAX_BUTTONS: readonly (SyntaxButton | "|")[] = [
  { face: "#", tip: "syntax.heading", kind: "heading" },
  { face: "-", tip: "syntax.bullet", kind: "line", pattern: BULLET_MARK, prefix: BULLET_PREFIX },
  { face: "1.", tip: "syntax.ordered", kind: "line", pattern: ORDERED_MARK, prefix: ORDERED_PREFIX },
  { face: ">", tip: "syntax.quote", kind: "line", pattern: QUOTE_MARK, prefix: QUOTE_PREFIX },
  { face: "---", tip: "syntax.rule", kind: "snippet", ...RULE_SNIPPET },
  { face: "```", tip: "syntax.fence", kind: "snippet", ...FENCE_SNIPPET },
  "|",
  wrap("**", "syntax.bold", WRAP_MARKS.bold),
  wrap("*", "syntax.italic", WRAP_MARKS.italic),
  wrap("***", "syntax.boldItalic", WRAP_MARKS.boldItalic),
  wrap("~~", "syntax.strike", WRAP_MARKS.strike),
  wrap("`", "syntax.code", WRAP_MARKS.code),
  wrap("$", "syntax.math", WRAP_MARKS.math),
  { face: "$$", tip: "syntax.mathBlock", kind: "snippet", ...MATH_BLOCK_SNIPPET },
  "|",
  { face: "syntax.link", tip: "syntax.link", kind: "dialog", method: "insertLink" },
  { face: "syntax.table", tip: "action.insertTable", kind: "dialog", method: "openInsertTable" },
  { face: "syntax.image", tip: "syntax.image", kind: "dialog", method: "insertImage" },
];

/** The App method a syntax button needs. */
function syntaxMethod(button: SyntaxButton): UiCommandName {
  switch (button.kind) {
    case "heading":
    case "line":
      return "toggleLinePrefix";
    case "snippet":
      return "insertSnippet";
    case "wrap":
      return "wrapSelection";
    case "dialog":
      return button.method;
  }
}

function runSyntax(button: SyntaxButton, app: UiApp, face: HTMLElement): void {
  switch (button.kind) {
    case "heading":
      toggleHeadingFlyout(face, app);
      return;
    case "line":
      runCommand(app, "toggleLinePrefix", button.pattern, button.prefix);
      return;
    case "snippet":
      runCommand(app, "insertSnippet", button.text, button.caret);
      return;
    case "wrap":
      runCommand(app, "wrapSelection", button.before, button.after);
      return;
    case "dialog":
      runCommand(app, button.method);
  }
}

// The editor keeps its focus and selection while a tool button is pressed.
function keepEditorFocus(button: HTMLElement): void {
  button.addEventListener("mousedown", (event) => event.preventDefault());
}

function toolButton(className: string, tip: string): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = className;
  button.title = tip;
  button.setAttribute("aria-label", tip);
  keepEditorFocus(button);
  return button;
}

function separator(): HTMLElement {
  const rule = document.createElement("div");
  rule.className = "qb-tool-sep";
  rule.setAttribute("role", "separator");
  return rule;
}

// ---- heading flyout ----

interface Flyout {
  el: HTMLElement;
  anchor: HTMLElement;
  width: number;
  release(): void;
}

let flyout: Flyout | null = null;

/** The open heading-level flyout, if any. */
export function headingFlyout(): HTMLElement | null {
  return flyout?.el ?? null;
}

/** Closes the heading-level flyout; nothing when it is closed. */
export function closeHeadingFlyout(): void {
  const open = flyout;
  flyout = null;
  if (!open) return;
  open.release();
  open.el.remove();
  open.anchor.setAttribute("aria-expanded", "false");
}

/** Places the flyout centred above its button and 8 px inside the window. */
export function flyoutPosition(
  anchor: { left: number; top: number; width: number },
  size: { width: number; height: number },
  windowWidth: number,
): { left: number; top: number } {
  const centre = anchor.left + anchor.width / 2;
  const left = Math.min(Math.max(8, centre - size.width / 2), windowWidth - size.width - 8);
  const top = Math.max(8, anchor.top - size.height - 6);
  return { left: Math.round(left), top: Math.round(top) };
}

function placeFlyout(open: Flyout): void {
  const anchor = open.anchor.getBoundingClientRect();
  const box = open.el.getBoundingClientRect();
  const { left, top } = flyoutPosition(anchor, box, window.innerWidth);
  open.el.style.left = `${left}px`;
  open.el.style.top = `${top}px`;
}

function toggleHeadingFlyout(anchor: HTMLElement, app: UiApp): void {
  if (flyout) {
    closeHeadingFlyout();
    return;
  }
  const el = document.createElement("div");
  el.className = "qb-heading-flyout";
  el.setAttribute("role", "menu");
  for (let level = 1; level <= 6; level++) {
    const tip = translate("syntax.headingLevel", { n: level });
    const button = toolButton("qb-flyout-button", tip);
    button.setAttribute("role", "menuitem");
    button.textContent = "#".repeat(level);
    button.addEventListener("click", () => {
      runCommand(app, "toggleLinePrefix", HEADING_MARK, headingPrefix(level));
      closeHeadingFlyout();
    });
    el.append(button);
  }
  document.body.append(el);

  const onPointer = (event: Event) => {
    const target = event.target;
    if (target instanceof Node && (el.contains(target) || anchor.contains(target))) return;
    closeHeadingFlyout();
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key === "Escape") closeHeadingFlyout();
  };
  // An on-screen keyboard changes only the height: the flyout follows its button then.
  const onResize = () => {
    if (!flyout) return;
    if (window.innerWidth !== flyout.width) closeHeadingFlyout();
    else placeFlyout(flyout);
  };
  document.addEventListener("pointerdown", onPointer, true);
  document.addEventListener("keydown", onKey);
  window.addEventListener("resize", onResize);
  flyout = {
    el,
    anchor,
    width: window.innerWidth,
    release: () => {
      document.removeEventListener("pointerdown", onPointer, true);
      document.removeEventListener("keydown", onKey);
      window.removeEventListener("resize", onResize);
    },
  };
  anchor.setAttribute("aria-expanded", "true");
  placeFlyout(flyout);
}

// ---- the bar ----

function modeSwitch(app: UiApp, current: ToolbarMode): HTMLElement {
  const group = document.createElement("div");
  group.className = "qb-toolbar-modes";
  group.setAttribute("role", "group");
  group.setAttribute("aria-label", translate("toolbar.modeLabel"));
  const modes: readonly [ToolbarMode, string, string][] = [
    ["actions", "<", "toolbar.actions"],
    ["syntax", ">", "toolbar.syntax"],
  ];
  for (const [mode, face, tip] of modes) {
    const button = toolButton("qb-toolbar-mode", translate(tip));
    button.textContent = face;
    button.dataset.mode = mode;
    const active = mode === current;
    button.classList.toggle("qb-active", active);
    button.setAttribute("aria-pressed", String(active));
    button.addEventListener("click", () => runCommand(app, "setToolbarMode", mode));
    group.append(button);
  }
  return group;
}

function actionButton(action: ToolAction, app: UiApp): HTMLButtonElement {
  const label = translate(action.key);
  const button = toolButton("qb-tool qb-tool-action", label);
  button.dataset.action = action.key;
  const text = document.createElement("span");
  text.className = "qb-tool-label";
  text.textContent = label;
  button.append(icon(action.icon), text);
  button.disabled = !hasCommand(app, action.method);
  button.addEventListener("click", () => runCommand(app, action.method));
  return button;
}

function syntaxButton(spec: SyntaxButton, app: UiApp): HTMLButtonElement {
  const button = toolButton("qb-tool qb-tool-syntax", translate(spec.tip));
  button.dataset.syntax = spec.tip;
  button.textContent = spec.kind === "dialog" ? translate(spec.face) : spec.face;
  if (spec.kind === "heading") {
    button.setAttribute("aria-haspopup", "menu");
    button.setAttribute("aria-expanded", "false");
  }
  button.disabled = !hasCommand(app, syntaxMethod(spec));
  button.addEventListener("click", () => runSyntax(spec, app, button));
  return button;
}

/** Draws the whole tool bar for the App's current mode. */
export function renderToolbar(el: HTMLElement, app: UiApp): void {
  closeHeadingFlyout();
  el.replaceChildren();
  const mode = app.toolbarModeValue;
  el.classList.toggle("qb-toolbar-syntax", mode === "syntax");
  el.append(modeSwitch(app, mode));
  const column = document.createElement("div");
  column.className = "qb-toolbar-items";
  if (mode === "syntax") {
    for (const spec of SYNTAX_BUTTONS) column.append(spec === "|" ? separator() : syntaxButton(spec, app));
  } else {
    for (const action of TOOLBAR_ACTIONS) column.append(action === "|" ? separator() : actionButton(action, app));
  }
  el.append(column);
}

/** Makes `mode` the tool bar's mode, stores it and draws the bar again; nothing when it is current. */
export function setToolbarMode(
  app: UiApp,
  mode: ToolbarMode,
  store: (value: ToolbarMode) => unknown = (value) => app.platform.setPref?.("toolbarMode", value),
): void {
  if (mode === app.toolbarModeValue) return;
  app.toolbarModeValue = mode;
  void store(mode);
  renderToolbar(app.toolbarEl, app);
}
