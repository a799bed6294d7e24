import { beforeEach, describe, expect, test } from "vitest";
import {
  activate,
  activeDoc,
  createDocument,
  defaultEol,
  getDocumentText,
  insertText,
  moveDoc,
  newFile,
  resolveDoc,
  setDocumentText,
  setEncoding,
  setEol,
  toggleMode,
} from "../../../web/src/documents/document-app";
import { isDirty } from "../../../web/src/documents/document-record";
import { setUiLanguage } from "../../../web/src/shell/i18n/translate";
import { makeHost, type TestHost } from "../files/fixture";

let host: TestHost;

const FROM_OUTSIDE = "n1\r\nn2\rn3\n";
const LF_TEXT = "n1\nn2\nn3\n";

beforeEach(() => {
  setUiLanguage("en");
  host = makeHost();
});

/** The fields that the mode rules decide. */
const modeOf = (id: number) => {
  const { name, mode, viewMode, auto } = resolveDoc(host, id);
  return { name, mode, viewMode, auto, dirty: isDirty(resolveDoc(host, id)) };
};

describe("creating documents", () => {
  test("ids count from 1 and are never reused, also after a close", () => {
    expect(newFile(host)).toBe(1);
    expect(createDocument(host, { name: "b.md" })).toBe(2);
    host.state.docs.splice(0, 2);
    expect(newFile(host)).toBe(3);
  });

  test("newFile opens an empty, unmodified, active plain tab that follows its text", () => {
    const id = newFile(host);
    expect(resolveDoc(host, id)).toEqual({
      id, name: "Untitled", path: null, mode: "plain", encoding: "utf-8", eol: "lf", text: "", savedText: "",
      viewMode: "edit", auto: true, lossy: false,
    });
    expect(host.state.activeId).toBe(id);
    expect(host.editor!.languages.at(-1)).toEqual(["plain", "Untitled"]);
    expect(defaultEol()).toBe("lf");
  });

  test.for([
    { args: { name: "notes.MD" }, expected: { name: "notes.MD", mode: "markdown", viewMode: "split", auto: false, dirty: false } },
    { args: { name: "log.txt", text: "# Title" }, expected: { name: "log.txt", mode: "plain", viewMode: "edit", auto: false, dirty: true } },
    { args: { text: "# Title" }, expected: { name: "Untitled", mode: "markdown", viewMode: "split", auto: true, dirty: true } },
    { args: { name: "   ", text: "plain" }, expected: { name: "Untitled", mode: "plain", viewMode: "edit", auto: true, dirty: true } },
    { args: { name: " spaced name " }, expected: { name: " spaced name ", mode: "plain", viewMode: "edit", auto: true, dirty: false } },
  ])("createDocument($args)", ({ args, expected }) => {
    const id = createDocument(host, args);
    expect(modeOf(id)).toEqual(expected);
    expect(host.state.activeId).toBe(id);
    expect(host.editor!.value).toBe(args.text ?? "");
  });
});

describe("text changes", () => {
  test("typing turns an auto document into Markdown and deleting turns it back", () => {
    const id = newFile(host);
    host.editor!.insertText("- item");
    expect(modeOf(id)).toMatchObject({ mode: "markdown", viewMode: "split", dirty: true });
    expect(host.editor!.languages.at(-1)).toEqual(["markdown", "Untitled"]);
    host.editor!.setValue("");
    expect(modeOf(id)).toMatchObject({ mode: "plain", viewMode: "edit", dirty: false });
  });

  test("the view a user chose stays until the mode flips", () => {
    const id = newFile(host);
    host.editor!.insertText("- a");
    resolveDoc(host, id).viewMode = "preview";
    host.editor!.insertText("more ");
    expect(resolveDoc(host, id).viewMode).toBe("preview");
  });

  test("a document whose mode was chosen by hand keeps it", () => {
    const id = newFile(host);
    toggleMode(host);
    expect(modeOf(id)).toMatchObject({ mode: "markdown", viewMode: "split", auto: false });
    host.editor!.insertText("plain words");
    expect(modeOf(id)).toMatchObject({ mode: "markdown", auto: false });
    toggleMode(host);
    expect(modeOf(id)).toMatchObject({ mode: "plain", viewMode: "edit" });
  });

  test("setDocumentText on the active tab goes through the editor; on a background tab it judges the mode itself", () => {
    const back = newFile(host);
    const front = newFile(host);
    expect(setDocumentText(host, "# shown", front)).toBe(front);
    expect(host.editor!.value).toBe("# shown");
    expect(modeOf(front)).toMatchObject({ mode: "markdown", dirty: true });
    setDocumentText(host, "> quote", back);
    expect(modeOf(back)).toMatchObject({ mode: "markdown", dirty: true });
    expect(host.editor!.value).toBe("# shown");
    expect(resolveDoc(host, back).savedText).toBe("");
  });

  test("insertText: at the cursor or the end of the active tab, only the end of a background tab", () => {
    const back = createDocument(host, { name: "back.txt", text: "b" });
    const front = createDocument(host, { name: "front.txt", text: "tail" });
    insertText(host, "head ", "cursor");
    insertText(host, "!", "end");
    expect(resolveDoc(host, front).text).toBe("head tail!");
    expect(() => insertText(host, "x", "cursor", back)).toThrow(
      'Cursor insertion needs the document to be active; pass at: "end" instead',
    );
    insertText(host, "x", "end", back);
    expect(resolveDoc(host, back).text).toBe("bx");
  });

  // A client's "n1\r\nn2\rn3\n" would otherwise be saved with CRLF line ends as
  // "n1\r\r\nn2\rn3\r\n". Every way text enters from outside makes it LF text once.
  test.for([
    { name: "createDocument", run: () => createDocument(host, { name: "n.txt", text: FROM_OUTSIDE }), text: LF_TEXT },
    { name: "setDocumentText, active", run: () => setDocumentText(host, FROM_OUTSIDE, newFile(host)), text: LF_TEXT },
    {
      name: "setDocumentText, background",
      run: () => {
        const back = newFile(host);
        newFile(host);
        return setDocumentText(host, FROM_OUTSIDE, back);
      },
      text: LF_TEXT,
    },
    {
      name: "insertText at the cursor",
      run: () => {
        const id = createDocument(host, { text: "x" });
        insertText(host, FROM_OUTSIDE, "cursor");
        return id;
      },
      text: LF_TEXT + "x",
    },
    {
      name: "insertText at the end of a background tab",
      run: () => {
        const back = createDocument(host, { text: "x\r\n" });
        newFile(host);
        insertText(host, FROM_OUTSIDE, "end", back);
        return back;
      },
      text: "x\n" + LF_TEXT,
    },
  ])("text from outside enters as LF text: $name", ({ run, text }) => {
    const id = run();
    expect(resolveDoc(host, id).text).toBe(text);
    if (id === host.state.activeId) expect(host.editor!.value).toBe(text);
  });

  test("without an editor the record still takes every change", () => {
    host = makeHost({ editor: false });
    const id = newFile(host);
    setDocumentText(host, "# one", id);
    insertText(host, "\ntwo", "cursor");
    expect(resolveDoc(host, id)).toMatchObject({ text: "# one\ntwo", mode: "markdown" });
  });
});

describe("finding documents", () => {
  test("resolveDoc names what is missing; getDocumentText answers null instead", () => {
    expect(() => resolveDoc(host)).toThrow("No active document");
    expect(getDocumentText(host)).toBeNull();
    const id = createDocument(host, { text: "t" });
    expect(() => resolveDoc(host, 7)).toThrow("No document with id 7");
    expect(getDocumentText(host, 7)).toBeNull();
    expect(getDocumentText(host)).toBe("t");
    expect(resolveDoc(host, id).text).toBe("t");
  });

  test("activate loads the tab into the editor and ignores unknown ids", () => {
    const a = createDocument(host, { name: "a.md", text: "A" });
    createDocument(host, { name: "b.txt", text: "B" });
    host.lastEditorScrollTop = 300;
    activate(host, a);
    expect(host.editor!.value).toBe("A");
    expect(host.editor!.languages.at(-1)).toEqual(["markdown", "a.md"]);
    expect(host.lastEditorScrollTop).toBe(0);
    expect(isDirty(resolveDoc(host, a))).toBe(true);
    activate(host, 99);
    expect(activeDoc(host)?.id).toBe(a);
  });
});

describe("tab order, encoding and line ending", () => {
  test("moveDoc reorders the tabs; an unknown id changes nothing", () => {
    const ids = [newFile(host), newFile(host), newFile(host)];
    moveDoc(host, ids[0]!, 5);
    expect(host.state.docs.map((d) => d.id)).toEqual([ids[1], ids[2], ids[0]]);
    moveDoc(host, 42, 0);
    expect(host.state.docs.map((d) => d.id)).toEqual([ids[1], ids[2], ids[0]]);
  });

  test("setEncoding and setEol change the next save only", () => {
    const id = createDocument(host, { name: "a.txt" });
    setEncoding(host, "gb18030");
    setEol(host, "crlf");
    expect(resolveDoc(host, id)).toMatchObject({ encoding: "gb18030", eol: "crlf", text: "" });
    expect(isDirty(resolveDoc(host, id))).toBe(false);
  });
});
