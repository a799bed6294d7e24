import { describe, expect, test } from "vitest";
import { appCommands as app, applyFindReplace, checkEdits, type FindReplaceEdit } from "../../../web/src/commands";
import { FakeHost, makeDoc, StateEditor, stateMarkup } from "./fixture";

describe("applyFindReplace", () => {
  const edit = (find: string, replace: string, replaceAll = false): FindReplaceEdit => ({ find, replace, replaceAll });
  test.for([
    { name: "a later edit sees the text of an earlier one", text: "a", edits: [edit("a", "bb"), edit("bb", "c")], out: "c", applied: 2, skipped: [] },
    { name: "an absent find text is skipped, the others apply", text: "ab", edits: [edit("x", "y"), edit("b", "c")], out: "ac", applied: 1, skipped: ["x"] },
    { name: "first occurrence only", text: "a-a-a", edits: [edit("a", "b")], out: "b-a-a", applied: 1, skipped: [] },
    { name: "replaceAll, non-overlapping from the left", text: "aaa", edits: [edit("aa", "b", true)], out: "ba", applied: 1, skipped: [] },
    { name: "replaceAll may contain its find text", text: "a.a", edits: [edit("a", "aa", true)], out: "aa.aa", applied: 1, skipped: [] },
    { name: "replacement is literal", text: "x", edits: [edit("x", "$&$1$$")], out: "$&$1$$", applied: 1, skipped: [] },
    { name: "replacement line breaks become line feeds", text: "x", edits: [edit("x", "a\r\nb\rc")], out: "a\nb\nc", applied: 1, skipped: [] },
    { name: "nothing matches", text: "x", edits: [edit("y", "z"), edit("y", "w")], out: "x", applied: 0, skipped: ["y", "y"] },
  ])("$name", ({ text, edits, out, applied, skipped }) => {
    expect(applyFindReplace(text, edits)).toEqual({ text: out, applied, skipped });
  });
});

describe("checkEdits", () => {
  test.for([
    { name: "not an array", edits: { find: "a", replace: "b" }, error: "edits must be a non-empty array of { find, replace, replaceAll? }" },
    { name: "empty", edits: [], error: "edits must be a non-empty array of { find, replace, replaceAll? }" },
    { name: "null element", edits: [{ find: "a", replace: "" }, null], error: "edits[1] must be an object" },
    { name: "array element", edits: [["a", "b"]], error: "edits[0] must be an object" },
    { name: "empty find", edits: [{ find: "", replace: "b" }], error: "edits[0].find must be a non-empty string" },
    { name: "find not a text", edits: [{ find: 1, replace: "b" }], error: "edits[0].find must be a non-empty string" },
    { name: "missing replace", edits: [{ find: "a" }], error: "edits[0].replace must be a string" },
  ])("refuses $name", ({ edits, error }) => {
    expect(() => checkEdits(edits)).toThrow(error);
  });

  test("replaceAll counts only when exactly true, other keys are dropped", () => {
    expect(checkEdits([{ find: "a", replace: "b", replaceAll: "true", extra: 1 }])).toEqual([
      { find: "a", replace: "b", replaceAll: false },
    ]);
  });
});

describe("applyEdits", () => {
  // Document 1 is shown in the editor; document 2 is a background tab.
  function twoTabs(shown = "one two|") {
    const editor = new StateEditor(shown);
    const host = new FakeHost(editor, [makeDoc(1, editor.getValue()), makeDoc(2, "alpha", true)], 1);
    return { host, editor, shownDoc: host.state.docs[0]!, background: host.state.docs[1]! };
  }

  test("the shown document changes through the editor as one undo step", () => {
    const { host, editor, shownDoc } = twoTabs();
    expect(app.applyEdits(host, [{ find: "two", replace: "2" }])).toEqual({ id: 1, applied: 1, skipped: [] });
    expect(shownDoc.text).toBe("one 2");
    expect(editor.getValue()).toBe("one 2");
    app.undo(host);
    expect(editor.getValue()).toBe("one two");
    expect(host.renders).toBe(1);
  });

  test("a background document is changed in place and its mode re-judged", () => {
    const { host, editor, background } = twoTabs();
    expect(app.applyEdits(host, [{ find: "alpha", replace: "# beta" }], 2)).toEqual({ id: 2, applied: 1, skipped: [] });
    expect(background.text).toBe("# beta");
    expect(host.synced).toEqual([2]);
    expect(stateMarkup(editor.state)).toBe("one two|");
  });

  test("no match leaves document, editor and its history alone but still renders", () => {
    const { host, editor, shownDoc } = twoTabs();
    editor.insertText("!");
    expect(app.applyEdits(host, [{ find: "zzz", replace: "y" }, { find: "one", replace: "one" }])).toEqual({
      id: 1,
      applied: 1,
      skipped: ["zzz"],
    });
    expect(shownDoc.text).toBe("one two");
    app.undo(host);
    expect(editor.getValue()).toBe("one two");
    expect(host.renders).toBe(1);
  });

  test.for([
    { name: "a bad later edit", edits: [{ find: "one", replace: "1" }, { find: "two" }], id: undefined, error: "edits[1].replace must be a string" },
    { name: "an unknown document", edits: [{ find: "one", replace: "1" }], id: 9, error: "No document with id 9" },
    { name: "an id that is not a number", edits: [{ find: "one", replace: "1" }], id: "1", error: "id must be a number" },
  ])("refuses $name and changes nothing", ({ edits, id, error }) => {
    const { host, editor, shownDoc } = twoTabs();
    expect(() => app.applyEdits(host, edits, id as number | undefined)).toThrow(error);
    expect(shownDoc.text).toBe("one two");
    expect(stateMarkup(editor.state)).toBe("one two|");
    expect(host.renders).toBe(0);
  });

  test("no active document", () => {
    const host = new FakeHost(new StateEditor("|", false), [], 0);
    expect(() => app.applyEdits(host, [{ find: "a", replace: "b" }])).toThrow("No active document");
  });
});
