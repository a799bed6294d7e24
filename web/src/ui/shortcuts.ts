import type { KeyBinding } from "@codemirror/view";
import { closeActive, runCommand, type UiApp, type UiCommandArgs, type UiCommandName } from "./host";

/** An application shortcut: the key with Ctrl (or Meta), and what it runs. */
export interface Shortcut {
  /** The key's value, lower-cased. */
  key: string;
  /** Shift is looked at only where a binding says so; elsewhere it does not matter. */
  shift?: boolean;
  command: ShortcutCommand;
}

/** The App methods that take no arguments. */
type PlainCommand = { [K in UiCommandName]: UiCommandArgs<K> extends [] ? K : never }[UiCommandName];

/** What a shortcut runs: an App method without arguments, or closing the active tab. */
export type ShortcutCommand = PlainCommand | "closeActive";

/**
 * The shortcuts with Ctrl or Meta. Alt is not examined, so Ctrl+Alt+M, which reaches
 * the page only when the system-wide capture shortcut could not be registered, opens
 * the formula panel as Ctrl+M does.
 */
export const SHORTCUTS: readonly Shortcut[] = [
  { key: "n", command: "newFile" },
  { key: "o", command: "openFile" },
  { key: "s", shift: false, command: "save" },
  { key: "s", shift: true, command: "saveAs" },
  { key: "w", command: "closeActive" },
  { key: "p", command: "printDocument" },
  { key: "m", command: "openFormula" },
  { key: "f", command: "openSearch" },
  { key: "h", command: "openSearch" },
  { key: "g", command: "openGotoLine" },
  { key: "=", command: "zoomIn" },
  { key: "+", command: "zoomIn" },
  { key: "-", command: "zoomOut" },
  { key: "0", command: "resetZoom" },
];

/** The key that inserts the date and time, with none of Ctrl, Meta and Alt (Shift does not matter). */
export const DATE_TIME_KEY = "F5";

type KeyPress = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/** What a key press runs, or null when the page leaves it alone. */
export function shortcutFor(event: KeyPress): ShortcutCommand | null {
  if (event.key === DATE_TIME_KEY) return event.ctrlKey || event.metaKey || event.altKey ? null : "insertDateTime";
  if (!event.ctrlKey && !event.metaKey) return null;
  const key = event.key.toLowerCase();
  const found = SHORTCUTS.find((s) => s.key === key && (s.shift === undefined || s.shift === event.shiftKey));
  return found ? found.command : null;
}

export function runShortcut(app: UiApp, command: ShortcutCommand): unknown {
  return command === "closeActive" ? closeActive(app) : runCommand(app, command);
}

/**
 * Installs the page's one key listener on the window, in the bubbling phase, so that
 * it sees only the keys that the editor and the dialogs let pass. A key of the table
 * loses its default and runs its command (when the App has it yet).
 */
export function bindShortcuts(app: UiApp, target: Pick<Window, "addEventListener"> = window): void {
  target.addEventListener("keydown", (event: KeyboardEvent) => {
    const command = shortcutFor(event);
    if (!command) return;
    event.preventDefault();
    runShortcut(app, command);
  });
}

/**
 * Zooms with the wheel over the editor while Ctrl or Meta is held: up zooms in, down
 * zooms out; a turn without a vertical part does nothing.
 */
export function bindZoomWheel(app: UiApp, editorEl: HTMLElement): void {
  editorEl.addEventListener(
    "wheel",
    (event) => {
      if (!event.ctrlKey && !event.metaKey) return;
      if (event.deltaY === 0) return;
      event.preventDefault();
      runCommand(app, event.deltaY < 0 ? "zoomIn" : "zoomOut");
    },
    { passive: false },
  );
}

// Claims a key for the page's listener: the editor does nothing with it, and the key
// goes on to the window, where the shortcut runs.
const leaveToPage = () => true;

/**
 * Editor bindings for every application shortcut, in the editor and in its search
 * panel, with and without Shift and Alt (the page ignores Alt, and Shift except for S).
 * Given precedence over the editor's own bindings, they keep CodeMirror's commands on
 * the same keys (Mod-f, Mod-g, Mod-Alt-g, Ctrl-m, Mod-Shift-m ...) from running as
 * well, so that one key press does one thing.
 */
export function pageShortcutKeymap(): KeyBinding[] {
  const keys = [...new Set(SHORTCUTS.map((s) => s.key))];
  return keys.flatMap((key) => [
    { key: `Mod-${key}`, run: leaveToPage, shift: leaveToPage, scope: "editor search-panel" },
    { key: `Mod-Alt-${key}`, run: leaveToPage, shift: leaveToPage, scope: "editor search-panel" },
  ]);
}
