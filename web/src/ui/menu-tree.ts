import type { ThemeId } from "../app/types";
import { CJK_FONTS, LATIN_FONTS } from "../looks/fonts";
import { LANGUAGES } from "../shell/i18n/languages";
import { THEME_IDS } from "../shell/prefs";
import { closeActive, hasCommand, runCommand, type UiApp, type UiCommandArgs, type UiCommandName } from "./host";
import { testOn, type MenuEntry, type MenuItem, type TopMenu } from "./menu-model";

/** Editor fonts in menu order; the label of each is `font.` + id. */
export const LATIN_FONT_IDS: readonly string[] = LATIN_FONTS.map((f) => f.id);
/** CJK fonts in menu order; the label of each is `cjk.` + id. */
export const CJK_FONT_IDS: readonly string[] = CJK_FONTS.map((f) => f.id);
/** Themes in menu order; the label of each is `theme.` + id. */
export const THEME_MENU_IDS: readonly ThemeId[] = THEME_IDS;
/** The capture lengths of the AI capture menu, with their labels. */
export const CLIPBOARD_MIN_CHARS: readonly { chars: number; key: string }[] = [
  { chars: 0, key: "action.clipboardMinChars.off" },
  { chars: 10, key: "action.clipboardMinChars.10" },
  { chars: 20, key: "action.clipboardMinChars.20" },
  { chars: 30, key: "action.clipboardMinChars.30" },
];

/**
 * An item that runs an App method. It is drawn disabled while the App lacks the
 * method, so that entries of features still to come are in place, and become live
 * as soon as their method exists.
 */
export function command<M extends UiCommandName>(
  key: string,
  method: M,
  args: UiCommandArgs<M>,
  extra: Omit<MenuItem, "key" | "run"> = {},
): MenuItem {
  const { disabled, ...rest } = extra;
  return {
    key,
    ...rest,
    disabled: (app) => !hasCommand(app, method) || testOn(disabled, app),
    run: (app) => runCommand(app, method, ...args),
  };
}

/** A disabled label that heads a group of entries. */
function heading(key: string): MenuItem {
  return { key, disabled: true };
}

const noDocument = (app: UiApp) => app.active() === null;
const cannotPrint = (app: UiApp) => !app.state.canPrint;

function recentEntries(app: UiApp): MenuEntry[] {
  const recent = app.state.recent;
  if (recent.length === 0) return [];
  return [
    "sep",
    heading("menu.recent"),
    ...recent.map((entry) => command(entry.name, "openRecent", [entry.path], { title: entry.path })),
    command("action.clearRecent", "clearRecent", []),
  ];
}

function fileMenu(app: UiApp): MenuEntry[] {
  return [
    command("action.new", "newFile", [], { shortcut: "Ctrl+N" }),
    command("action.newFromClipboard", "newFromClipboard", [], { shortcut: "Ctrl+Alt+M" }),
    command("action.open", "openFile", [], { shortcut: "Ctrl+O" }),
    command("action.importPdf", "importPdf", [], { title: "action.importPdfHint" }),
    ...recentEntries(app),
    "sep",
    command("action.save", "save", [], { shortcut: "Ctrl+S" }),
    command("action.saveAs", "saveAs", [], { shortcut: "Ctrl+Shift+S" }),
    command("action.saveAll", "saveAll", []),
    "sep",
    {
      key: "menu.export",
      children: [
        command("action.exportDocx", "exportDocx", [], { disabled: noDocument }),
        command("action.exportPdf", "exportPdf", [], { disabled: (a) => cannotPrint(a) || noDocument(a) }),
        "sep",
        command("action.print", "printDocument", [], { shortcut: "Ctrl+P", title: "action.printHint", disabled: cannotPrint }),
      ],
    },
    "sep",
    {
      key: "action.close",
      shortcut: "Ctrl+W",
      disabled: (a) => !hasCommand(a, "closeDoc"),
      run: closeActive,
    },
    command("action.closeAll", "closeAll", []),
    "sep",
    command("action.quit", "quit", [], { hidden: (a) => !a.canQuit() }),
  ];
}

const editMenu: MenuEntry[] = [
  command("action.undo", "undo", [], { shortcut: "Ctrl+Z" }),
  command("action.redo", "redo", [], { shortcut: "Ctrl+Y" }),
  "sep",
  command("action.cut", "cut", [], { shortcut: "Ctrl+X" }),
  command("action.copy", "copy", [], { shortcut: "Ctrl+C" }),
  command("action.paste", "paste", [], { shortcut: "Ctrl+V" }),
  "sep",
  command("action.selectAll", "selectAll", [], { shortcut: "Ctrl+A" }),
  "sep",
  command("action.find", "openSearch", [], { shortcut: "Ctrl+F" }),
  command("action.replace", "openSearch", [], { shortcut: "Ctrl+H" }),
  command("action.gotoLine", "openGotoLine", [], { shortcut: "Ctrl+G" }),
  "sep",
  command("action.insertDateTime", "insertDateTime", [], { shortcut: "F5" }),
];

const viewMenu: MenuEntry[] = [
  command("view.edit", "setViewMode", ["edit"]),
  command("view.split", "setViewMode", ["split"]),
  command("view.preview", "setViewMode", ["preview"]),
  command("action.toggleOutline", "toggleOutline", [], {
    checked: (app) => app.state.outline,
    hidden: (app) => app.narrow.matches,
  }),
  "sep",
  command("action.toggleMode", "toggleMode", []),
  "sep",
  command("action.wordWrap", "toggleWordWrap", [], { checked: (app) => app.state.editor.wrap }),
  command("action.previewBreaks", "togglePreviewBreaks", [], {
    title: "action.previewBreaksHint",
    checked: (app) => app.state.previewBreaks,
  }),
  "sep",
  {
    key: "menu.zoom",
    children: [
      command("action.zoomIn", "zoomIn", [], { shortcut: "Ctrl++" }),
      command("action.zoomOut", "zoomOut", [], { shortcut: "Ctrl+-" }),
      command("action.zoomReset", "resetZoom", [], { shortcut: "Ctrl+0" }),
    ],
  },
  {
    key: "menu.font",
    children: [
      heading("menu.codeFont"),
      ...LATIN_FONT_IDS.map((id) =>
        command(`font.${id}`, "setFont", [id], { checked: (app) => app.state.editor.fontFamily === id }),
      ),
      "sep",
      heading("menu.cjkFont"),
      ...CJK_FONT_IDS.map((id) =>
        command(`cjk.${id}`, "setCjkFont", [id], {
          checked: (app) => app.state.editor.cjkFont === id,
          ...(id === "default" ? { title: "cjk.defaultHint" } : {}),
        }),
      ),
    ],
  },
  {
    key: "menu.theme",
    children: [
      ...THEME_MENU_IDS.map((id) => command(`theme.${id}`, "setTheme", [id], { checked: (app) => app.state.theme === id })),
      "sep",
      command("action.editorBackground", "openEditorBackground", []),
    ],
  },
];

/** The share entries: the system sheet when there is one, each chat application, then the two copies. */
export function shareEntries(app: UiApp): MenuItem[] {
  const { osSheet, targets } = app.state.share;
  return [
    ...(osSheet ? [command("action.shareSheet", "shareDocument", [])] : []),
    ...targets.map((target) => ({
      ...command("action.shareTo", "shareDocument", [target.id]),
      vars: { name: target.label },
    })),
    command("action.copyAsText", "copyDocumentAs", ["text"]),
    command("action.copyAsMarkdown", "copyDocumentAs", ["markdown"]),
  ];
}

function toolsMenu(app: UiApp): MenuEntry[] {
  return [
    command("action.formula", "openFormula", [], { shortcut: "Ctrl+M" }),
    "sep",
    {
      key: "menu.diagram",
      children: [
        command("action.wireframe.insert", "insertWireframe", []),
        command("action.wireframe.convert", "convertClipboardWireframe", []),
        command("action.wireframe.toText", "wireframeToText", []),
        "sep",
        command("action.wireframe.copyPrompt", "copyWireframePrompt", []),
        command("action.wireframe.render", "toggleWireframe", [], { checked: (a) => a.state.wireframe }),
        command("action.wireframe.edit", "toggleWireframeEdit", [], { checked: (a) => a.state.wireframeEdit }),
      ],
    },
    command("action.spellCheck", "toggleSpellCheck", [], { checked: (a) => a.state.spell.enabled }),
    command("action.autocorrect", "autocorrectDocument", []),
    "sep",
    command("action.autoSave", "toggleAutoSave", [], { checked: (a) => a.state.autoSave }),
    command("action.setAutoSaveInterval", "openAutoSaveInterval", []),
    "sep",
    {
      key: "menu.aiCapture",
      children: [
        command("action.clipboardWatch", "toggleClipboardWatch", [], { checked: (a) => a.state.clipboardWatch }),
        "sep",
        heading("menu.clipboardMinChars"),
        ...CLIPBOARD_MIN_CHARS.map(({ chars, key }) =>
          command(key, "setClipboardMinChars", [chars], { checked: (a) => a.state.clipboardMinChars === chars }),
        ),
      ],
    },
    {
      key: "menu.lan",
      children: [
        command("action.sendToPhone", "sendCurrentToPhone", []),
        command("action.lanPairing", "openLanPairing", []),
      ],
    },
    {
      key: "menu.mcp",
      children: [
        command("action.copyMcpConfigOpencode", "copyMcpConfig", ["opencode"]),
        command("action.copyMcpConfigClaude", "copyMcpConfig", ["claude"]),
        command("action.mcpDoctor", "openMcpDoctor", []),
      ],
    },
    { key: "menu.share", children: shareEntries(app) },
    {
      key: "menu.system",
      children: [
        command("action.closeToTray", "toggleCloseToTray", [], { checked: (a) => a.state.closeToTray }),
        command("action.autostart", "toggleAutostart", [], { checked: (a) => a.state.autostart }),
      ],
    },
    {
      key: "menu.language",
      children: LANGUAGES.map((lang) => command(lang.label, "setLanguage", [lang.id], { checked: (a) => a.state.lang === lang.id })),
    },
  ];
}

const helpMenu: MenuEntry[] = [
  command("action.welcome", "showWelcome", []),
  command("action.tutorial", "showTutorial", []),
  command("menu.privacy", "openPrivacy", []),
  command("action.about", "showAbout", []),
  command("action.clipboardDiagnostics", "showClipboardDiagnostics", []),
  command("log.menu", "openLog", []),
];

/** The five menus of the bar, declared once; File and Tools are built from the App each time they open. */
export const menuTree: readonly TopMenu[] = [
  { key: "menu.file", items: fileMenu },
  { key: "menu.edit", items: editMenu },
  { key: "menu.view", items: viewMenu },
  { key: "menu.tools", items: toolsMenu },
  { key: "menu.help", items: helpMenu },
];
