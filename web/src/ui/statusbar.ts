import type { Document } from "../app/types";
import { ENCODINGS, encodingLabel } from "../documents/encoding";
import { EOLS, eolLabel } from "../documents/encoding-eol";
import { languageNameForFile } from "../editor/languages";
import { mcpStatusButton } from "../mcp/endpoint";
import { LANGUAGES } from "../shell/i18n/languages";
import { translate } from "../shell/i18n/translate";
import { showContextMenu } from "./context-menu";
import { hasCommand, runCommand, type UiApp } from "./host";
import type { ContextMenuEntry } from "./menu-model";
import { textStatsSoon } from "./text-stats";
import "./bars.css";

/** The editor font size at which the zoom reads 100 %, in pixels. */
export const BASE_FONT_PX = 16;

/** The zoom that the status bar shows for an editor font size: "100%" at 16 px. */
export function zoomLabel(fontSize: number): string {
  return `${Math.round((fontSize / BASE_FONT_PX) * 100)}%`;
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

/** Local hours and minutes of a time in milliseconds, as "09:05". */
export function clockTime(ms: number): string {
  const date = new Date(ms);
  return `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
}

function textItem(id: string, text: string, title?: string): HTMLElement {
  const el = document.createElement("span");
  el.className = "qb-sb-item";
  el.dataset.sb = id;
  el.textContent = text;
  if (title) el.title = title;
  return el;
}

function buttonItem(id: string, text: string, title: string, onClick: (button: HTMLButtonElement) => void): HTMLButtonElement {
  const el = document.createElement("button");
  el.type = "button";
  el.className = "qb-sb-item qb-sb-button";
  el.dataset.sb = id;
  el.textContent = text;
  el.title = title;
  el.addEventListener("click", () => onClick(el));
  return el;
}

// The menu opens at the item's top left corner and is moved up until it fits.
function menuItem(id: string, text: string, title: string, entries: () => ContextMenuEntry[]): HTMLButtonElement {
  const el = buttonItem(id, text, title, (button) => {
    const box = button.getBoundingClientRect();
    showContextMenu(box.left, box.top, entries());
  });
  el.setAttribute("aria-haspopup", "menu");
  return el;
}

/** The encoding item's menu: the encoding of the next save, then rereading the file in another. */
export function encodingMenu(app: UiApp, doc: Document): ContextMenuEntry[] {
  const canReopen = !!doc.path && hasCommand(app, "reopenWithEncoding");
  return [
    ...ENCODINGS.map((encoding) => ({
      key: encodingLabel(encoding),
      checked: encoding === doc.encoding,
      disabled: !hasCommand(app, "setEncoding"),
      run: () => runCommand(app, "setEncoding", encoding),
    })),
    "sep" as const,
    ...ENCODINGS.map((encoding) => ({
      key: "action.reopenWith",
      vars: { enc: encodingLabel(encoding) },
      disabled: !canReopen,
      run: () => runCommand(app, "reopenWithEncoding", encoding),
    })),
  ];
}

function documentItems(app: UiApp, doc: Document): HTMLElement[] {
  const items: HTMLElement[] = [textItem("mode", translate(doc.mode === "markdown" ? "status.mode.markdown" : "status.mode.plain"))];
  const language = doc.mode === "plain" ? languageNameForFile(doc.name) : null;
  if (language) items.push(textItem("hilang", `${translate("status.lang")} ${language}`));
  items.push(
    menuItem("encoding", encodingLabel(doc.encoding), translate("status.encoding"), () => encodingMenu(app, doc)),
    menuItem("eol", eolLabel(doc.eol), translate("status.eol"), () =>
      EOLS.map((eol) => ({
        key: eolLabel(eol),
        checked: eol === doc.eol,
        disabled: !hasCommand(app, "setEol"),
        run: () => runCommand(app, "setEol", eol),
      })),
    ),
  );
  const { line, col } = app.state.cursor;
  items.push(textItem("cursor", `${translate("status.ln")} ${line}, ${translate("status.col")} ${col}`));
  const stats = textStatsSoon(doc.text, () => renderStatusbar(app.statusEl, app));
  items.push(
    textItem(
      "stats",
      `${translate("status.lines")} ${stats.lines}  ${translate("status.words")} ${stats.words}  ${translate("status.chars")} ${stats.chars}`,
    ),
  );
  return items;
}

function mcpItem(app: UiApp): HTMLElement {
  const startMcp = () => (app.startMcp ? app.startMcp() : Promise.resolve());
  const button = mcpStatusButton({ platform: app.platform, state: app.state, statusEl: app.statusEl, randomToken: () => app.randomToken(), startMcp });
  if (!app.state.mcp.running && !hasCommand(app, "startMcp")) button.disabled = true;
  return button;
}

function lanItem(app: UiApp): HTMLElement {
  const { running, port } = app.state.lan;
  const method = running ? "openLanPairing" : "startLanInbox";
  const button = buttonItem(
    "lan",
    running ? `${translate("lan.label")} :${port ?? ""}` : translate("lan.off"),
    translate(running ? "lan.tipRunning" : "lan.tipStopped"),
    () => runCommand(app, method),
  );
  button.dataset.state = running ? "on" : "off";
  button.disabled = !hasCommand(app, method);
  return button;
}

function switchItems(app: UiApp): HTMLElement[] {
  const s = app.state;
  const items: HTMLElement[] = [];
  const zoomTip = `${translate("status.zoom")} · ${translate("action.zoomReset")}`;
  const zoom = buttonItem("zoom", zoomLabel(s.editor.fontSize), zoomTip, () => runCommand(app, "resetZoom"));
  zoom.disabled = !hasCommand(app, "resetZoom");
  items.push(zoom, mcpItem(app), lanItem(app), textItem("platform", s.platformKind));
  if (s.spell.enabled) {
    const label = translate("action.spellCheck");
    items.push(
      menuItem("spell", label, label, () => [
        { key: "action.spellCheck", checked: true, disabled: !hasCommand(app, "toggleSpellCheck"), run: () => runCommand(app, "toggleSpellCheck") },
        { key: "action.autocorrect", disabled: !hasCommand(app, "autocorrectDocument"), run: () => runCommand(app, "autocorrectDocument") },
      ]),
    );
  }
  const autoText =
    s.lastAutoSaveAt === null ? translate("action.autoSave") : `${translate("status.autoSaved")} ${clockTime(s.lastAutoSaveAt)}`;
  items.push(
    menuItem("auto", autoText, translate("action.autoSave"), () => [
      { key: "action.autoSave", checked: s.autoSave, disabled: !hasCommand(app, "toggleAutoSave"), run: () => runCommand(app, "toggleAutoSave") },
      { key: "action.setAutoSaveInterval", disabled: !hasCommand(app, "openAutoSaveInterval"), run: () => runCommand(app, "openAutoSaveInterval") },
    ]),
  );
  const current = LANGUAGES.find((lang) => lang.id === s.lang) ?? LANGUAGES[0];
  items.push(
    menuItem("lang", current.short, translate("action.setLanguage"), () =>
      LANGUAGES.map((lang) => ({
        key: lang.label,
        checked: lang.id === s.lang,
        disabled: !hasCommand(app, "setLanguage"),
        run: () => runCommand(app, "setLanguage", lang.id),
      })),
    ),
  );
  return items;
}

/**
 * The items that give way, first to last, when the bar is too narrow to show them all
 * (German and French labels at the smallest window): each is also reachable from the menus,
 * or only informs. The document's encoding, cursor and counts always stay.
 */
export const STATUS_GIVE_WAY = ["platform", "auto", "zoom", "lan", "spell", "mcp", "hilang", "lang", "mode", "eol"] as const;

/**
 * Hides items of `STATUS_GIVE_WAY`, in order, until the bar shows the rest whole; shows
 * again those that fit once more. Nothing is ever drawn half.
 */
export function fitStatusbar(el: HTMLElement): void {
  for (const item of el.querySelectorAll<HTMLElement>("[data-sb-gave-way]")) {
    item.hidden = false;
    delete item.dataset.sbGaveWay;
  }
  for (const id of STATUS_GIVE_WAY) {
    if (el.scrollWidth <= el.clientWidth) return;
    const item = el.querySelector<HTMLElement>(`[data-sb="${id}"]`);
    if (!item || item.hidden) continue;
    item.hidden = true;
    item.dataset.sbGaveWay = "1";
  }
}

// The bar is drawn after every cursor move: its fit waits for the frame, where the layout is
// made anyway, and one fit serves all the redraws before it.
const fitting = new WeakSet<HTMLElement>();
function scheduleFit(el: HTMLElement): void {
  if (fitting.has(el) || typeof requestAnimationFrame === "undefined") return;
  fitting.add(el);
  requestAnimationFrame(() => {
    fitting.delete(el);
    fitStatusbar(el);
  });
}

// One observer per bar: a change of the window's width fits it again without a redraw.
const watched = new WeakSet<HTMLElement>();
function watchWidth(el: HTMLElement): void {
  if (watched.has(el) || typeof ResizeObserver === "undefined") return;
  watched.add(el);
  // The width is first taken in the observer's own first call, after the frame's layout: read
  // here, it would lay out the page half built. That first fit is the frame's anyway.
  let width: number | null = null;
  new ResizeObserver(() => {
    if (el.clientWidth === width) return;
    const first = width === null;
    width = el.clientWidth;
    if (!first) fitStatusbar(el);
  }).observe(el);
}

/** What an item shows and how it behaves, as far as a redraw can change it. */
function drawnForm(item: Element): string {
  const el = item as HTMLElement;
  return [
    el.tagName,
    el.className,
    el.dataset.sb ?? "",
    el.dataset.state ?? "",
    el.textContent ?? "",
    el.title,
    el.getAttribute("aria-haspopup") ?? "",
    (el as HTMLButtonElement).disabled ? "1" : "0",
  ].join("\u0000");
}

// The document each bar was drawn for: its items' handlers act on that document.
const drawnFor = new WeakMap<HTMLElement, number>();

/**
 * Draws the status bar: the active document's items at the left, the switches at the
 * right. It is drawn after every key and caret move, when mostly the caret and the counts
 * change: items that come out the same stay in place (with what the fitting hid), and
 * only the others are put in.
 */
export function renderStatusbar(el: HTMLElement, app: UiApp): void {
  const doc = app.active();
  const spacer = document.createElement("span");
  spacer.className = "qb-sb-spacer";
  const items = [...(doc ? documentItems(app, doc) : [textItem("ready", translate("status.ready"))]), spacer, ...switchItems(app)];
  const docId = doc?.id ?? 0;
  const old = el.children;
  if (drawnFor.get(el) !== docId || old.length !== items.length) {
    el.replaceChildren(...items);
  } else {
    let changed = false;
    for (let i = 0; i < items.length; i++) {
      if (drawnForm(old[i]!) === drawnForm(items[i]!)) continue;
      el.replaceChild(items[i]!, old[i]!);
      changed = true;
    }
    if (!changed) return;
  }
  drawnFor.set(el, docId);
  scheduleFit(el);
  watchWidth(el);
}
