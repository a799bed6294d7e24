// Documents in the real web view: files opened, edited and saved byte for byte in every
// encoding, the command-line file, the close prompt, save-as through the native dialog,
// reopening in another encoding, and the saves that must not happen.
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeHome, runCli, startApp, waitFor } from "./harness.mjs";

// GB18030 codes of the few characters the samples use, written out by hand so that the
// expected bytes do not come from the encoder under test.
const GB18030 = new Map([
  ["中", "d6d0"], ["文", "cec4"], ["é", "a8a6"], ["€", "a2e3"], ["😀", "9439fc36"], ["\u0080", "81308130"],
  ["末", "c4a9"], ["\ufeff", "84319533"],
]);

function gb18030(text) {
  const parts = [];
  for (const ch of text) {
    if (ch.codePointAt(0) < 0x80) parts.push(Buffer.from(ch, "latin1"));
    else if (GB18030.has(ch)) parts.push(Buffer.from(GB18030.get(ch), "hex"));
    else throw new Error(`no GB18030 code written down for U+${ch.codePointAt(0).toString(16)}`);
  }
  return Buffer.concat(parts);
}

/** The bytes a file of `text` has in `encoding`, byte-order mark included. */
function encode(text, encoding) {
  switch (encoding) {
    case "utf-8":
      return Buffer.from(text, "utf8");
    case "utf-8-bom":
      return Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(text, "utf8")]);
    case "utf-16le":
      return Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, "utf16le")]);
    case "utf-16be":
      return Buffer.concat([Buffer.from([0xfe, 0xff]), Buffer.from(text, "utf16le").swap16()]);
    case "gb18030":
      return gb18030(text);
  }
  throw new Error(encoding);
}

const ENCODINGS = ["utf-8", "utf-8-bom", "utf-16le", "utf-16be", "gb18030"];
// Chinese, Latin with a diacritic, the euro sign, a character outside the BMP and U+0080
// (GB18030's first four-byte code).
const LINES = ["中文 é", "€ 😀 \u0080", "end"];
const EDIT = "末";

/**
 * Each row: a file's bytes; the encoding and line ending it must open with; the bytes of
 * saving it unchanged (the file itself unless said otherwise); and the bytes of saving it
 * after `EDIT` was appended.
 */
const ROUND_TRIPS = [
  ...ENCODINGS.flatMap((encoding) =>
    ["lf", "crlf"].map((eol) => {
      const brk = eol === "crlf" ? "\r\n" : "\n";
      const text = LINES.join(brk) + brk;
      return { name: `${encoding} ${eol}`, file: encode(text, encoding), encoding, eol, edited: encode(text + EDIT, encoding) };
    }),
  ),
  ...["utf-8", "utf-8-bom", "utf-16le", "utf-16be"].map((encoding) => ({
    name: `empty ${encoding}`,
    file: encode("", encoding),
    encoding,
    eol: "lf",
    edited: encode(EDIT, encoding),
  })),
  {
    name: "mixed endings, mostly CRLF",
    file: encode("a\r\nb\nc\r\n", "utf-8"),
    encoding: "utf-8",
    eol: "crlf",
    unchanged: encode("a\r\nb\r\nc\r\n", "utf-8"),
    edited: encode(`a\r\nb\r\nc\r\n${EDIT}`, "utf-8"),
  },
  {
    name: "mixed endings, a tie, in UTF-16 BE",
    file: encode("a\r\nb\nc", "utf-16be"),
    encoding: "utf-16be",
    eol: "lf",
    unchanged: encode("a\nb\nc", "utf-16be"),
    edited: encode(`a\nb\nc${EDIT}`, "utf-16be"),
  },
  {
    name: "lone CRs in GB18030",
    file: encode("中\r文\r", "gb18030"),
    encoding: "gb18030",
    eol: "lf",
    unchanged: encode("中\n文\n", "gb18030"),
    edited: encode(`中\n文\n${EDIT}`, "gb18030"),
  },
  {
    name: "only text outside the BMP, UTF-16 LE",
    file: encode("😀𝄞", "utf-16le"),
    encoding: "utf-16le",
    eol: "lf",
    edited: encode(`😀𝄞${EDIT}`, "utf-16le"),
  },
  {
    name: "a second byte-order mark is text",
    file: encode("\ufeffa", "utf-8-bom"),
    encoding: "utf-8-bom",
    eol: "lf",
    edited: encode(`\ufeffa${EDIT}`, "utf-8-bom"),
  },
  {
    name: "a U+FEFF in GB18030",
    file: encode("\ufeff中", "gb18030"),
    encoding: "gb18030",
    eol: "lf",
    edited: encode(`\ufeff中${EDIT}`, "gb18030"),
  },
];

const hex = (bytes) => Buffer.from(bytes).toString("hex");

/** The active document as plain data, read in the page. */
const activeDoc = (app) =>
  app.eval(() => {
    const d = window.__qbApp.active();
    return d && { id: d.id, name: d.name, path: d.path, encoding: d.encoding, eol: d.eol, text: d.text, dirty: d.text !== d.savedText, lossy: d.lossy };
  });

describe("documents in the real web view", () => {
  let app;
  let dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "qb-docs-"));
    app = await startApp();
  });
  after(async () => {
    await app?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test("every encoding, byte-order mark and line ending round-trips byte for byte", async () => {
    for (const [i, row] of ROUND_TRIPS.entries()) {
      const path = join(dir, `round-${i}.txt`);
      writeFileSync(path, row.file);
      const seen = await app.eval(async (p) => {
        const qb = window.__qbApp;
        await qb.openPath(p);
        const d = qb.active();
        const opened = { path: d.path, encoding: d.encoding, eol: d.eol, dirty: d.text !== d.savedText, lossy: d.lossy };
        const unchanged = await qb.save();
        return { opened, unchanged };
      }, path);
      assert.deepEqual(seen.opened, { path, encoding: row.encoding, eol: row.eol, dirty: false, lossy: false }, row.name);
      assert.equal(seen.unchanged, true, row.name);
      assert.equal(hex(readFileSync(path)), hex(row.unchanged ?? row.file), `${row.name}: saved unchanged`);

      const edited = await app.eval(async (text) => {
        const qb = window.__qbApp;
        qb.insertText(text, "end");
        const dirty = qb.active().text !== qb.active().savedText;
        return { dirty, saved: await qb.save(), after: qb.active().text !== qb.active().savedText };
      }, EDIT);
      assert.deepEqual(edited, { dirty: true, saved: true, after: false }, row.name);
      assert.equal(hex(readFileSync(path)), hex(row.edited), `${row.name}: saved after the edit`);
    }
  });

  test("files dropped on the window and picked in the open dialog open as tabs", async () => {
    const dropped = [join(dir, "drop-1.md"), join(dir, "drop-2.txt")];
    const picked = join(dir, "picked.md");
    for (const path of [...dropped, picked]) writeFileSync(path, `${path}\n`);
    assert.deepEqual(await app.invoke("test_drop", { paths: dropped }), { ok: true, value: true });
    const paths = () => app.eval(() => window.__qbApp.state.docs.map((d) => d.path));
    await waitFor("the dropped files", async () => {
      const list = await paths();
      return dropped.every((p) => list.includes(p));
    }, 10000);

    await app.eval(() => {
      window.__opening = window.__qbApp.openFile();
    });
    await waitFor("the open dialog", async () => (await app.invoke("test_dialog_state")).value, 10000);
    await app.invoke("test_dialog_answer", { path: picked });
    await app.eval(() => window.__opening);
    const doc = await activeDoc(app);
    assert.deepEqual({ path: doc.path, text: doc.text }, { path: picked, text: `${picked}\n` });
  });

  test("setDocumentText replaces the whole text and saves in the document's encoding", async () => {
    const path = join(dir, "replace.txt");
    writeFileSync(path, encode("old\r\nlines\r\n", "utf-16be"));
    await app.eval(async (p) => {
      const qb = window.__qbApp;
      await qb.openPath(p);
      qb.setDocumentText("中\n😀");
      await qb.save();
    }, path);
    assert.equal(hex(readFileSync(path)), hex(encode("中\r\n😀", "utf-16be")));
  });

  test("a modified document asks before it closes: cancel keeps it, discard drops it, save writes it", async () => {
    const keep = join(dir, "keep.md");
    const target = join(dir, "closed.md");
    writeFileSync(keep, "stays open\n");
    const closeActive = () =>
      app.eval(() => {
        window.__closing = window.__qbApp.closeDoc(window.__qbApp.active().id);
      });
    const ids = await app.eval(async (a) => {
      const qb = window.__qbApp;
      await qb.openPath(a);
      return [qb.createDocument({ name: "drop-me.md", text: "gone\n" }), qb.createDocument({ name: "<b>close-me</b>.md", text: "kept\n" })];
    }, keep);
    const open = () => app.eval(() => window.__qbApp.state.docs.map((d) => d.id));

    await closeActive();
    const dialog = await app.page.waitForSelector("#dialog-host .qb-dialog");
    const message = await dialog.$eval(".qb-dialog-note", (el) => ({ text: el.textContent, bold: el.querySelector("b") !== null }));
    assert.deepEqual(message, { text: "<b>close-me</b>.md 有未保存的修改。", bold: false });
    await app.page.click("#dialog-host .qb-dialog-close");
    await app.eval(() => window.__closing);
    assert.ok((await open()).includes(ids[1]), "cancel keeps the tab");

    await closeActive();
    await app.page.waitForSelector("#dialog-host .qb-dialog");
    await app.page.click("#dialog-host .qb-dialog-actions .qb-primary");
    const state = await waitFor("the save dialog", async () => (await app.invoke("test_dialog_state")).value, 10000);
    assert.equal(state.proposedName, "b_.md");
    await app.invoke("test_dialog_answer", { path: target });
    await app.eval(() => window.__closing);
    assert.equal(readFileSync(target, "utf8"), "kept\n");
    assert.ok(!(await open()).includes(ids[1]), "saved and closed");

    await app.eval((id) => window.__qbApp.activate(id), ids[0]);
    await closeActive();
    await app.page.waitForSelector("#dialog-host .qb-dialog");
    await app.page.click("#dialog-host .qb-dialog-actions .qb-btn:not(.qb-primary)");
    await app.eval(() => window.__closing);
    assert.ok(!(await open()).includes(ids[0]), "discarded and closed");
    assert.equal(await app.eval(() => window.__qbApp.active()?.path), keep);
  });

  test("save as goes through the native save dialog with the proposed name", async () => {
    const target = join(dir, "saved-as.md");
    await app.eval(() => {
      const qb = window.__qbApp;
      qb.createDocument({ name: "草稿", text: "# 新文档\n" });
      window.__saving = qb.saveAs();
    });
    const state = await waitFor("the save dialog", async () => (await app.invoke("test_dialog_state")).value, 10000);
    assert.equal(state.kind, "save");
    assert.equal(state.proposedName, "草稿.md");
    await app.invoke("test_dialog_answer", { path: target });
    assert.equal(await app.eval(() => window.__saving), true);
    assert.equal(readFileSync(target, "utf8"), "# 新文档\n");
    const doc = await activeDoc(app);
    assert.deepEqual({ name: doc.name, path: doc.path, dirty: doc.dirty }, { name: "saved-as.md", path: target, dirty: false });
  });

  test("reopening in another encoding decodes without detection and saves in it", async () => {
    const path = join(dir, "abcd.txt");
    writeFileSync(path, "abcd");
    const doc = await app.eval(async (p) => {
      const qb = window.__qbApp;
      await qb.openPath(p);
      await qb.reopenWithEncoding("utf-16le");
      const d = qb.active();
      return { encoding: d.encoding, text: d.text };
    }, path);
    assert.deepEqual(doc, { encoding: "utf-16le", text: "扡摣" });
    await app.eval(async () => {
      await window.__qbApp.reopenWithEncoding("utf-8-bom");
      await window.__qbApp.save();
    });
    assert.equal(hex(readFileSync(path)), "efbbbf61626364");
  });

  test("a lossy file is never written back by a save that asks nobody", async () => {
    const path = join(dir, "lossy.txt");
    const original = Buffer.from([0x61, 0x0a, 0xff, 0xfe, 0x80]);
    writeFileSync(path, original);
    const r = await app.eval(async (p) => {
      const qb = window.__qbApp;
      await qb.openPath(p);
      qb.insertText("x", "end");
      qb.saveAll();
      const refused = await qb.saveDocument().then(
        () => "saved",
        (e) => e.message,
      );
      const autoSaved = await qb.runAutoSave();
      const d = qb.active();
      return { lossy: d.lossy, dirty: d.text !== d.savedText, refused, autoSaved };
    }, path);
    assert.equal(r.lossy, "malformed");
    assert.equal(r.dirty, true);
    assert.match(r.refused, /save it once from the app/);
    assert.equal(r.autoSaved, 0);
    assert.equal(hex(readFileSync(path)), hex(original));
    assert.equal(app.exited, null);
    // Leave nothing that holds up the quit of the next test.
    await app.eval(() => window.__qbApp.closeDocument(window.__qbApp.active().id, true));
  });

  test("valid bytes that a save would write differently are never written by a silent save", async () => {
    const files = [
      // 0x80 (written A2 E3), A3 A0 (written A1 A1), the four-byte U+FE10 (written A6 D9), the code of U+FFFD (written ?).
      { name: "gb18030-forms.txt", bytes: Buffer.from("d6d0 80 a3a0 84318236 8431a437 0a".replace(/ /g, ""), "hex") },
      // UTF-8 with one stray byte: no longer UTF-8, so it opens as GB18030, which writes 0x80 as A2 E3.
      { name: "stray-byte.txt", bytes: Buffer.concat([Buffer.from("café ", "utf8"), Buffer.from([0x80]), Buffer.from("\n")]) },
    ];
    for (const file of files) {
      const path = join(dir, file.name);
      writeFileSync(path, file.bytes);
      const r = await app.eval(async (p) => {
        const qb = window.__qbApp;
        await qb.openPath(p);
        const opened = qb.active().lossy;
        const toast = [...document.querySelectorAll("#toast-host .qb-toast")].map((t) => t.textContent).at(-1);
        qb.insertText("x", "end");
        qb.saveAll();
        const refused = await qb.saveDocument().then(() => "saved", (e) => e.message);
        const autoSaved = await qb.runAutoSave();
        return { opened, encoding: qb.active().encoding, toast, refused, autoSaved, dirty: qb.active().text !== qb.active().savedText };
      }, path);
      assert.deepEqual(
        { opened: r.opened, encoding: r.encoding, autoSaved: r.autoSaved, dirty: r.dirty },
        { opened: "changed", encoding: "gb18030", autoSaved: 0, dirty: true },
        file.name,
      );
      assert.match(r.toast, /会写成另一种形式/, file.name);
      assert.match(r.refused, /writes differently; save it once from the app/, file.name);
      assert.equal(hex(readFileSync(path)), hex(file.bytes), `${file.name}: untouched`);
      assert.equal(app.exited, null);
      await app.eval(() => window.__qbApp.closeDocument(window.__qbApp.active().id, true));
    }
  });

  test("a file name that is not UTF-8 is refused by name; the decoy it would read as stays untouched", async () => {
    const sub = mkdtempSync(join(dir, "names-"));
    const latin1 = Buffer.concat([Buffer.from(`${sub}/caf`), Buffer.from([0xe9]), Buffer.from(".txt")]);
    const decoy = join(sub, "caf\ufffd.txt");
    writeFileSync(latin1, "latin-1 name\n");
    writeFileSync(decoy, "decoy\n");
    const escaped = `${sub}/caf\\xE9.txt`;
    const toasts = () => app.eval(() => [...document.querySelectorAll("#toast-host .qb-toast")].map((t) => t.textContent));
    const refusals = async () => (await toasts()).filter((t) => t.includes(escaped)).length;
    const paths = () => app.eval(() => window.__qbApp.state.docs.map((d) => d.path));

    // list_dir leaves the name out; the decoy is an ordinary name.
    const listed = await app.invoke("list_dir", { path: sub });
    assert.deepEqual(listed.value.map((e) => e.name), ["caf\ufffd.txt"]);

    // A drop names the file by URL, which keeps the byte percent-encoded.
    const before = await refusals();
    assert.deepEqual(await app.invoke("test_drop", { uris: [`file://${sub}/caf%E9.txt`] }), { ok: true, value: true });
    await waitFor("the drop's refusal", async () => (await refusals()) > before, 10000);

    // The open dialog lists the name with U+FFFD; picking it is refused.
    await app.eval(() => {
      window.__opening = window.__qbApp.openFile();
    });
    await waitFor("the open dialog", async () => (await app.invoke("test_dialog_state")).value, 10000);
    await app.invoke("test_dialog_answer", { path: decoy });
    await app.eval(() => window.__opening);
    await waitFor("the dialog's refusal", async () => (await refusals()) > before + 1, 10000);

    // A second start hands the bytes over as they are.
    const second = await runCli([latin1], { home: app.home });
    assert.equal(second.code, 0, second.stderr);
    await waitFor("the hand-off's refusal", async () => (await refusals()) > before + 2, 10000);

    const shown = (await toasts()).find((t) => t.includes(escaped));
    assert.match(shown, /不是有效的 UTF-8/);
    assert.ok(!(await paths()).includes(decoy), "the decoy was never opened");
    assert.equal(readFileSync(decoy, "utf8"), "decoy\n");
    assert.equal(readFileSync(latin1, "utf8"), "latin-1 name\n");
  });
});

describe("the command line and quitting", () => {
  let dir;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), "qb-docs-quit-"));
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  test("the file named on the command line becomes the active tab", async () => {
    const path = join(dir, "start.md");
    writeFileSync(path, "# 开始\r\n");
    const app = await startApp({ args: [path] });
    try {
      const doc = await waitFor("the startup file", () => activeDoc(app), 10000);
      assert.deepEqual(
        { name: doc.name, path: doc.path, text: doc.text, eol: doc.eol, dirty: doc.dirty },
        { name: "start.md", path, text: "# 开始\n", eol: "crlf", dirty: false },
      );
    } finally {
      await app.close();
    }
  });

  test("a command-line file whose name is not UTF-8 is refused by name, not read as the decoy", async () => {
    const latin1 = Buffer.concat([Buffer.from(`${dir}/caf`), Buffer.from([0xe9]), Buffer.from(".txt")]);
    const decoy = join(dir, "caf\ufffd.txt");
    writeFileSync(latin1, "latin-1 name\n");
    writeFileSync(decoy, "decoy\n");
    const escaped = `${dir}/caf\\xE9.txt`;
    const app = await startApp({ args: [latin1] });
    try {
      const toast = await waitFor(
        "the refusal",
        async () => (await app.eval(() => [...document.querySelectorAll("#toast-host .qb-toast")].map((t) => t.textContent))).find((t) => t.includes(escaped)),
        10000,
      );
      assert.match(toast, /不是有效的 UTF-8/);
      assert.match(app.stderr, /File name is not valid UTF-8: .*caf\\xE9\.txt \(os error 84\)/);
      assert.deepEqual(await app.eval(() => window.__qbApp.state.docs.map((d) => d.path)), [null]);
      assert.equal(readFileSync(decoy, "utf8"), "decoy\n");
    } finally {
      await app.close();
    }
  });

  test("a save that fails on the way out does not hold up the quit: the file stays, and the edit comes back at the next start", async () => {
    const path = join(dir, "readonly.md");
    writeFileSync(path, "on disk\n");
    chmodSync(path, 0o444);
    const app = await startApp({ home: makeHome() });
    try {
      await app.eval(async (p) => {
        const qb = window.__qbApp;
        await qb.openPath(p);
        qb.insertText("unsaved\n", "end");
      }, path);
      // The page may go away before the evaluation answers.
      await app.eval(() => void window.__qbApp.quit()).catch(() => {});
      const exit = await app.exit;
      assert.equal(exit.code, 0, app.stderr);
      assert.equal(readFileSync(path, "utf8"), "on disk\n");
    } finally {
      await app.close();
    }
    const again = await startApp({ home: app.home });
    try {
      const doc = await waitFor("the restored tab", () => again.eval(() => window.__qbApp.active()), 10000);
      assert.deepEqual(
        { path: doc.path, text: doc.text, dirty: doc.text !== doc.savedText },
        { path, text: "on disk\nunsaved\n", dirty: true },
      );
    } finally {
      await again.close();
      rmSync(app.home, { recursive: true, force: true });
    }
  });
});
