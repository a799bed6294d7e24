// @vitest-environment happy-dom
import { EditorSelection } from "@codemirror/state";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { appCommands as app, BULLET_MARK, BULLET_PREFIX } from "../../../web/src/commands";
import type { CommandHost } from "../../../web/src/commands";
import { EditorHost } from "../../../web/src/editor";
import { FakeClipboard, makeDoc } from "./fixture";

// The commands against the real editor host: what the App runs.
let editor: EditorHost;
let host: CommandHost<EditorHost>;

beforeEach(() => {
  document.body.replaceChildren();
  const parent = document.createElement("div");
  document.body.append(parent);
  const doc = makeDoc(1, "");
  editor = new EditorHost(parent, { onChange: (text) => (doc.text = text), onCursor: () => {} });
  // happy-dom's DOM selection does not follow CodeMirror's, and a focused view reads it back.
  vi.spyOn(editor.view, "focus").mockImplementation(() => {});
  host = {
    state: { docs: [doc], activeId: 1, cursor: { line: 1, col: 1 } },
    editor,
    resolveDoc: () => doc,
    syncAutoMode: () => {},
  };
  editor.setValue("first line\n- a");
  editor.view.dispatch({ selection: EditorSelection.cursor(editor.getValue().length) });
});

afterEach(() => editor.destroy());

test("the bullet toggles on the host's last line and back", () => {
  app.toggleLinePrefix(host, BULLET_MARK, BULLET_PREFIX);
  expect(editor.getValue()).toBe("first line\na");
  app.toggleLinePrefix(host, BULLET_MARK, BULLET_PREFIX);
  expect(editor.getValue()).toBe("first line\n- a");
  expect(editor.view.state.selection.main.head).toBe(editor.getValue().length);
});

test("an edit from outside on the shown document is undone in one step", () => {
  app.applyEdits(host, [{ find: "first", replace: "1st" }, { find: "a", replace: "b", replaceAll: true }]);
  expect(host.state.docs[0]!.text).toBe("1st line\n- b");
  app.undo(host);
  expect(editor.getValue()).toBe("first line\n- a");
});

test("cut goes through the host's delete", async () => {
  editor.selectRange(0, 6);
  const clipboard = new FakeClipboard();
  await app.cut(host, clipboard);
  expect([editor.getValue(), clipboard.text]).toEqual(["line\n- a", "first "]);
});

test("replacing the shown document's text is one undo step, as MCP's set_text relies on", async () => {
  const { setDocumentText } = await import("../../../web/src/documents");
  const docHost = { ...host, renderText: () => {} } as unknown as Parameters<typeof setDocumentText>[0];
  setDocumentText(docHost, "replaced from outside", 1);
  expect(editor.getValue()).toBe("replaced from outside");
  app.undo(host);
  expect(editor.getValue()).toBe("first line\n- a");
});

// The real editor reads CR LF and lone CR as line breaks of its own, so a CR in text from
// outside used to put the caret past the end of the text or leave the record and the editor
// disagreeing.
test("text from outside reaches the shown document as LF text, caret after it", async () => {
  const { insertText, setDocumentText } = await import("../../../web/src/documents");
  const docHost = { ...host, renderText: () => {} } as unknown as Parameters<typeof setDocumentText>[0];
  insertText(docHost, "\r\nn1\r\nn2\rn3\n", "end", 1);
  expect(editor.getValue()).toBe("first line\n- a\nn1\nn2\nn3\n");
  expect(editor.view.state.selection.main.head).toBe(editor.getValue().length);
  expect(host.state.docs[0]!.text).toBe(editor.getValue());
  setDocumentText(docHost, "a\r\nb", 1);
  expect([editor.getValue(), host.state.docs[0]!.text]).toEqual(["a\nb", "a\nb"]);
});
