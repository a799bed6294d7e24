import type { EditorContextMenuInfo } from "../editor/types";
import { showContextMenu } from "./context-menu";
import { hasCommand, runCommand, type UiApp } from "./host";
import { testOn, type ContextMenuEntry } from "./menu-model";
import { shareEntries } from "./menu-tree";

/**
 * The editor's context menu: the editing entries, then the share entries, and the
 * table entries of the line under the pointer when it belongs to a table.
 */
export function editorContextMenu(app: UiApp, tableItems: readonly ContextMenuEntry[] = []): ContextMenuEntry[] {
  const edit = (key: string, method: "undo" | "redo" | "cut" | "copy" | "paste" | "selectAll"): ContextMenuEntry => ({
    key,
    disabled: !hasCommand(app, method),
    run: () => runCommand(app, method),
  });
  const share: ContextMenuEntry[] = shareEntries(app).map((item) => ({
    key: item.key,
    vars: item.vars,
    disabled: testOn(item.disabled, app),
    run: () => item.run?.(app),
  }));
  return [
    edit("action.undo", "undo"),
    edit("action.redo", "redo"),
    "sep",
    edit("action.cut", "cut"),
    edit("action.copy", "copy"),
    edit("action.paste", "paste"),
    "sep",
    edit("action.selectAll", "selectAll"),
    "sep",
    ...share,
    ...(tableItems.length > 0 ? ["sep" as const, ...tableItems] : []),
  ];
}

/**
 * The editor's context-menu hook: shows the menu at the pointer and answers true, so
 * that the browser shows none. This holds on a touch screen with text selected too:
 * the web engine's own menu is switched off, so the page's menu is the only one there.
 */
export function handleEditorContextMenu(
  app: UiApp,
  info: Pick<EditorContextMenuInfo, "x" | "y">,
  tableItems: readonly ContextMenuEntry[] = [],
): boolean {
  showContextMenu(info.x, info.y, editorContextMenu(app, tableItems));
  return true;
}
