// The diagram commands of the Tools > Diagram menu, working on the App through
// `WireframeHost`.
import type { Extension } from "@codemirror/state";
import { toast } from "../app/hooks";
import { copyTextToClipboard } from "../mcp/clipboard";
import { formDialog } from "../shell/dialogs";
import { translate } from "../shell/i18n/translate";
import { wireframeToAscii } from "./ascii";
import { wireEditorRenderer, wireframeEditorField } from "./editor-field";
import { setWireframeRendering, wireframeFence } from "./fence";
import { countWireNodes, isWireLanguage, parseWireframe, serializeWireframe } from "./model";
import { currentWirePalette } from "./page-palette";
import { WIRE_PROMPT, WIRE_TEMPLATE } from "./texts";

/** What the diagram commands use of the App. */
export interface WireframeHost {
  readonly state: { wireframe: boolean; wireframeEdit: boolean; cursor: { line: number } };
  readonly platform: { setPref?(key: string, value: string): Promise<void> };
  readonly editor: {
    getLines(): string[];
    replaceLines(first: number, last: number, text: string): void;
    setWireRender(field: Extension | null): void;
  };
  insertText(text: string, at: "cursor"): void;
  renderMenubar(): void;
  /** Renders the preview again although its text did not change. */
  rerenderPreview(): void;
}

/** Switches diagram rendering in the preview, stores it and redraws the preview at once. */
export function toggleWireframe(host: WireframeHost): void {
  host.state.wireframe = !host.state.wireframe;
  void host.platform.setPref?.("wireframeOn", host.state.wireframe ? "1" : "0");
  setWireframeRendering(host.state.wireframe);
  host.rerenderPreview();
  host.renderMenubar();
}

/**
 * Shows diagrams in the editor while `wireframeEdit` is on, in the page's current palette
 * (so a theme change calls this again), else shows every fence as source.
 */
export function applyWireframeEdit(host: WireframeHost): void {
  host.editor.setWireRender(host.state.wireframeEdit ? wireframeEditorField(wireEditorRenderer(currentWirePalette())) : null);
}

/** Switches diagrams in the editor (and box conversion on paste), stores it and applies it. */
export function toggleWireframeEdit(host: WireframeHost): void {
  host.state.wireframeEdit = !host.state.wireframeEdit;
  void host.platform.setPref?.("wireframeEdit", host.state.wireframeEdit ? "1" : "0");
  applyWireframeEdit(host);
  host.renderMenubar();
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The insert dialog: the DSL, starting from the template, goes in at the cursor once it parses. */
export function openWireframeDialog(host: WireframeHost): void {
  formDialog({
    title: translate("wireframe.title"),
    note: translate("wireframe.note"),
    fields: [{ key: "dsl", label: translate("wireframe.dsl"), type: "textarea", value: WIRE_TEMPLATE, rows: 14 }],
    confirmLabel: translate("wireframe.insert"),
    cancelLabel: translate("action.cancel"),
    onConfirm: (values) => {
      try {
        const spec = parseWireframe(values.dsl ?? "");
        host.insertText(wireframeFence(serializeWireframe(spec)), "cursor");
        toast("wireframe.inserted", { nodes: countWireNodes(spec.root) });
      } catch (error) {
        toast("wireframe.invalid", { reason: errorText(error) });
      }
    },
  });
}

/** Puts the authoring rules for AI clients on the clipboard. */
export async function copyWirePrompt(): Promise<void> {
  toast((await copyTextToClipboard(WIRE_PROMPT)) ? "wireframe.promptCopied" : "wireframe.promptCopyFailed");
}

const OPENING = /^\s*`{3,}\s*(\S+)\s*$/;
const CLOSING = /^\s*`{3,}\s*$/;

const isOpening = (line: string) => {
  const match = OPENING.exec(line);
  return match !== null && isWireLanguage(match[1]!);
};

/**
 * Replaces the diagram around the caret (or the document's only one) by its box-drawing
 * text, which the user can edit and hand back to an AI.
 */
export function wireframeToText(host: WireframeHost): void {
  const lines = host.editor.getLines();
  const caret = Math.min(Math.max(1, host.state.cursor.line), Math.max(1, lines.length)) - 1;
  let start = -1;
  for (let i = caret; i >= 0; i--) {
    const line = lines[i] ?? "";
    if (isOpening(line)) {
      start = i;
      break;
    }
    if (i !== caret && CLOSING.test(line)) break;
  }
  if (start < 0) {
    const openings = lines.flatMap((line, i) => (isOpening(line) ? [i] : []));
    if (openings.length !== 1) {
      toast("wireframe.notInBlock");
      return;
    }
    start = openings[0]!;
  }
  let end = -1;
  for (let i = start + 1; i < lines.length; i++) {
    if (CLOSING.test(lines[i]!)) {
      end = i;
      break;
    }
  }
  if (end < 0) {
    toast("wireframe.notInBlock");
    return;
  }
  try {
    const spec = parseWireframe(lines.slice(start + 1, end).join("\n"));
    host.editor.replaceLines(start + 1, end + 1, wireframeToAscii(spec));
    toast("wireframe.toText");
  } catch (error) {
    toast("wireframe.invalid", { reason: errorText(error) });
  }
}
