import type { TextVars } from "../shell/i18n/translate";
import type { UiApp } from "./host";

/** A test on the App, or a fixed answer. */
export type AppTest = boolean | ((app: UiApp) => boolean);

/** One entry of a drop-down or sub-menu. */
export interface MenuItem {
  /** Interface-text key, translated when drawn; a text that is not a key shows as it is. */
  key: string;
  /** Placeholder values for the label. */
  vars?: TextVars;
  /** Label such as "Ctrl+N"; only shown, never bound here. */
  shortcut?: string;
  /** Tooltip: a text key or a plain text. */
  title?: string;
  checked?: (app: UiApp) => boolean;
  disabled?: AppTest;
  hidden?: AppTest;
  run?: (app: UiApp) => unknown;
  children?: MenuEntry[] | ((app: UiApp) => MenuEntry[]);
}

/** A menu entry: an item or a separator. */
export type MenuEntry = MenuItem | "sep";

/** One menu of the bar. */
export interface TopMenu {
  key: string;
  items: MenuEntry[] | ((app: UiApp) => MenuEntry[]);
}

/** One entry of a context menu, or a separator. */
export type ContextMenuEntry =
  | {
      key: string;
      vars?: TextVars;
      checked?: boolean;
      disabled?: boolean;
      run?: () => unknown;
    }
  | "sep";

export function testOn(test: AppTest | undefined, app: UiApp): boolean {
  return typeof test === "function" ? test(app) : test === true;
}

/** The entries of a list or of a function of the App. */
export function entriesOf(list: MenuEntry[] | ((app: UiApp) => MenuEntry[]) | undefined, app: UiApp): MenuEntry[] {
  return typeof list === "function" ? list(app) : (list ?? []);
}

/**
 * The entries to draw, in order: hidden items and sub-menus with nothing left to show
 * are dropped, and so are separators that would come first, last or twice in a row.
 */
export function visibleMenuItems(items: readonly MenuEntry[], app: UiApp): MenuEntry[] {
  const out: MenuEntry[] = [];
  for (const entry of items) {
    if (entry === "sep") {
      if (out.length > 0 && out[out.length - 1] !== "sep") out.push(entry);
      continue;
    }
    if (testOn(entry.hidden, app)) continue;
    if (entry.children && visibleMenuItems(entriesOf(entry.children, app), app).length === 0) continue;
    out.push(entry);
  }
  while (out.length > 0 && out[out.length - 1] === "sep") out.pop();
  return out;
}
