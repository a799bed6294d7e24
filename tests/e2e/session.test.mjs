// The session across a crash and a quit, in the real program and profile: unsaved texts (large
// ones too), a saved file's edits and the caret come back after a SIGKILL; auto-save writes
// the file's own bytes at its interval.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeHome, sleep, startApp, waitFor } from "./harness.mjs";

/** The snapshot is written 1.2 s after a change; this leaves it time to reach the disk. */
const SNAPSHOT_SETTLED_MS = 2000;

function docs(app) {
  return app.eval(() =>
    window.__qbApp.state.docs.map((d) => ({ name: d.name, path: d.path, text: d.text, dirty: d.text !== d.savedText })),
  );
}

async function crash(app) {
  app.child.kill("SIGKILL");
  await app.exit;
  await app.close();
}

describe("the session", () => {
  let dir;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), "qb-session-"));
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  test("text typed into an untitled document survives a kill 2 s later, modified, with its caret", async () => {
    const home = makeHome();
    try {
      const app = await startApp({ home });
      await app.eval(() => window.__qbApp.insertText("first line\nsecond", "end"));
      await sleep(SNAPSHOT_SETTLED_MS);
      await crash(app);

      const again = await startApp({ home });
      try {
        assert.deepEqual(await docs(again), [{ name: "未命名", path: null, text: "first line\nsecond", dirty: true }]);
        assert.deepEqual(await again.eval(() => window.__qbApp.state.cursor), { line: 2, col: 7 });
      } finally {
        await again.close();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });

  test("a text of 1.5 M characters and the edits of a saved file survive a kill; the file's bytes stay as they were", async () => {
    const home = makeHome();
    const path = join(dir, "saved.md");
    // GB18030 with CRLF: what comes back must be read from these very bytes.
    const bytes = Buffer.from("# \xd6\xd0\xce\xc4\r\nbody\r\n", "latin1");
    writeFileSync(path, bytes);
    try {
      const app = await startApp({ home });
      const sent = await app.eval(async (p) => {
        const qb = window.__qbApp;
        // Not one repeated character: a text that compresses to nothing would prove little.
        let big = "";
        for (let i = 0; big.length < 1_500_000; i++) big += `line ${i} 字${(i * 7919) % 10007}\n`;
        qb.setDocumentText(big);
        await qb.openPath(p);
        qb.insertText("added\n", "end");
        const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(big)));
        return { length: big.length, digest: Array.from(digest).join(",") };
      }, path);
      await sleep(SNAPSHOT_SETTLED_MS);
      await crash(app);
      assert.equal(readFileSync(path).toString("hex"), bytes.toString("hex"), "the file was not written");

      const again = await startApp({ home });
      try {
        const back = await again.eval(async () => {
          const [big, file] = window.__qbApp.state.docs;
          const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(big.text)));
          return {
            big: { length: big.text.length, digest: Array.from(digest).join(","), dirty: big.text !== big.savedText },
            file: { path: file.path, text: file.text, saved: file.savedText, encoding: file.encoding, eol: file.eol },
            active: window.__qbApp.active().path,
          };
        });
        assert.deepEqual(back.big, { ...sent, dirty: true });
        assert.deepEqual(back.file, { path, text: "# 中文\nbody\nadded\n", saved: "# 中文\nbody\n", encoding: "gb18030", eol: "crlf" });
        assert.equal(back.active, path);
      } finally {
        await again.close();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });

  test("File > Exit with an unsaved untitled document closes, and the document comes back", async () => {
    const home = makeHome();
    try {
      const app = await startApp({ home });
      await app.eval(() => window.__qbApp.insertText("never saved", "end"));
      // The page goes away with the quit.
      await app.eval(() => void window.__qbApp.quit()).catch(() => {});
      assert.deepEqual(await app.exit, { code: 0, signal: null });
      await app.close();

      const again = await startApp({ home });
      try {
        assert.deepEqual(await docs(again), [{ name: "未命名", path: null, text: "never saved", dirty: true }]);
      } finally {
        await again.close();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });

  test("auto-save at 5 s writes the file's own encoding and line endings", async () => {
    const path = join(dir, "wide.txt");
    const bom = Buffer.from([0xff, 0xfe]);
    writeFileSync(path, Buffer.concat([bom, Buffer.from("one\r\ntwo\r\n", "utf16le")]));
    const app = await startApp();
    try {
      await app.eval(async (p) => {
        const qb = window.__qbApp;
        qb.openAutoSaveInterval();
        const input = document.querySelector("#dialog-host input[type=number]");
        input.value = "5";
        input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
        await qb.openPath(p);
        qb.insertText("three\n", "end");
      }, path);
      assert.equal(await app.eval(() => localStorage.getItem("quillbook.autoSaveInterval")), "5");
      const began = Date.now();
      const expected = Buffer.concat([bom, Buffer.from("one\r\ntwo\r\nthree\r\n", "utf16le")]).toString("hex");
      await waitFor("the auto-save", () => readFileSync(path).toString("hex") === expected, 9000);
      assert.ok(Date.now() - began >= 3000, "not before its interval");
      const status = await waitFor("the status item", () =>
        app.eval(() => {
          const text = document.querySelector('[data-sb="auto"]')?.textContent ?? "";
          return text.startsWith("已自动保存") && text;
        }),
        5000,
      );
      assert.match(status, /^已自动保存 \d\d:\d\d$/);
      assert.deepEqual((await docs(app)).find((d) => d.path === path).dirty, false);
    } finally {
      await app.close();
    }
  });
});
