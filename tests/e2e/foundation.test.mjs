// The executable, its origin, the command bridge, the file commands, dialogs and drops, in the
// real web view.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { after, before, describe, test } from "node:test";
import { APP_ORIGIN, makeHome, runCli, startApp, waitFor } from "./harness.mjs";

describe("command line without a display", () => {
  test("version and help need no GUI", async () => {
    const version = await runCli(["version"]);
    assert.equal(version.code, 0);
    assert.equal(version.stdout, "Quillbook 1.3.10\n");
    assert.equal(version.stderr, "");
    const help = await runCli(["help"]);
    assert.equal(help.code, 0);
    assert.match(help.stdout, /^Quillbook 命令行\n/);
    assert.equal(help.stdout.split("\n").length, 14);
  });

  test("subcommands are never taken for a startup file", async () => {
    // No display here: a subcommand taken for a file would try to open a window and abort.
    const cases = [
      { args: ["config"], code: 0, out: /"mcpServers"/ },
      { args: ["open"], code: 1, err: /用法：quillbook open/ },
      { args: ["ingest"], input: "  \n", code: 1, err: /内容为空/ },
      { args: ["mcp"], input: "", code: 1, err: /DISPLAY/ },
    ];
    for (const c of cases) {
      const r = await runCli(c.args, { input: c.input });
      assert.equal(r.code, c.code, `${c.args}: ${r.stderr}`);
      if (c.out) assert.match(r.stdout, c.out, String(c.args));
      else assert.equal(r.stdout, "", String(c.args));
      if (c.err) assert.match(r.stderr, c.err, String(c.args));
      assert.doesNotMatch(r.stderr, /qt\.qpa|display connection|could not connect/i, String(c.args));
    }
  });

  test("an unrecoverable start-up failure says why and exits non-zero", async () => {
    const dir = mkdtempSync(join(tmpdir(), "qb-badhome-"));
    const home = join(dir, "not-a-folder");
    writeFileSync(home, "x");
    const r = await runCli([], { home, env: { QT_QPA_PLATFORM: "offscreen" } });
    assert.notEqual(r.code, 0);
    assert.match(r.stderr, /\[app\]/);
  });
});

describe("the running application", () => {
  let app;
  let dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "qb-files-"));
    app = await startApp();
  });
  after(async () => app?.close());

  test("the page comes from the program's origin and finishes its start-up", async () => {
    assert.ok(app.page.url().startsWith(`${APP_ORIGIN}/`), app.page.url());
    assert.equal(await app.eval(() => document.documentElement.dataset.qbReady), "1");
    const win = await app.invoke("test_window_state");
    assert.deepEqual(
      { ...win.value, maxWidth: undefined },
      // The title is the page's: its one new document.
      { visible: true, width: 1100, height: 760, minWidth: 640, minHeight: 420, title: "未命名 · Quillbook", maxWidth: undefined },
    );
    assert.ok(win.value.maxWidth > 10000, "no maximum size");
  });

  test("unknown and refused commands answer their texts", async () => {
    const cases = [
      ["no_such_command", "Command no_such_command not found"],
      ["Read_file_bytes", "Command Read_file_bytes not found"],
      ["plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL"],
      ["plugin:opener|open_url", "Command plugin:opener|open_url not allowed by ACL"],
    ];
    for (const [name, text] of cases) assert.deepEqual(await app.invoke(name, {}), { ok: false, error: text }, name);
    const bad = await app.invoke("read_file_bytes", { path: 42 });
    assert.equal(bad.ok, false);
    assert.match(bad.error, /`path`.*read_file_bytes.*expected a string/);
  });

  test("a file round-trips through the bridge byte for byte", async () => {
    const path = join(dir, "sub", "round.bin");
    const bytes = Buffer.from([0, 1, 2, 0xfe, 0xff, 0x0d, 0x0a, 0xe4, 0xb8, 0xad]);
    const w = await app.invoke("write_file_bytes", { path, data: bytes.toString("base64") });
    assert.deepEqual(w, { ok: true, value: null });
    assert.deepEqual(readFileSync(path), bytes);
    const r = await app.invoke("read_file_bytes", { path });
    assert.deepEqual(r, { ok: true, value: bytes.toString("base64") });
    const missing = await app.invoke("read_file_bytes", { path: join(dir, "missing") });
    assert.deepEqual(missing, { ok: false, error: "No such file or directory (os error 2)" });
  });

  test("the page's own policy lets our code run and stops the rest", async () => {
    const r = await app.eval(async () => {
      const out = {};
      // A script from anywhere but the program's origin must not run.
      out.blobScript = await new Promise((res) => {
        const s = document.createElement("script");
        s.src = URL.createObjectURL(new Blob(["window.__blobRan = true"], { type: "text/javascript" }));
        s.onload = () => res(window.__blobRan === true ? "ran" : "loaded");
        s.onerror = () => res("refused");
        document.body.append(s);
      });
      // The smallest valid module: the PDF reader needs WebAssembly to compile.
      const wasm = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);
      out.wasm = await WebAssembly.compile(wasm).then(() => "ok", (e) => String(e));
      const div = document.createElement("div");
      div.setAttribute("style", "width: 37px");
      document.body.append(div);
      out.inlineStyle = getComputedStyle(div).width;
      div.remove();
      const worker = new Worker(URL.createObjectURL(new Blob(["postMessage(6*7)"], { type: "text/javascript" })));
      out.worker = await new Promise((res) => {
        worker.onmessage = (e) => res(e.data);
        worker.onerror = () => res("refused");
        setTimeout(() => res("timeout"), 3000);
      });
      worker.terminate();
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true";
      document.body.append(s);
      out.inlineScript = window.__inlineRan === true;
      out.csp = document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content ?? "";
      return out;
    });
    assert.equal(r.blobScript, "refused");
    assert.equal(r.wasm, "ok");
    assert.equal(r.inlineStyle, "37px");
    assert.equal(r.worker, 42);
    assert.equal(r.inlineScript, false);
    assert.match(r.csp, /script-src 'self' 'wasm-unsafe-eval'/);
  });

  test("a dropped file reaches the page only as the drag-drop event", async () => {
    const path = join(dir, "dropped.md");
    writeFileSync(path, "# dropped\n");
    await app.eval(() => {
      window.__drops = [];
      window.__webDrops = 0;
      document.addEventListener("drop", () => window.__webDrops++, true);
      return window.__QB_SHELL__.event.listen("drag-drop", (e) => window.__drops.push(e.payload));
    });
    const sent = await app.invoke("test_drop", { paths: [path] });
    assert.deepEqual(sent, { ok: true, value: true });
    const drops = await waitFor("the drop event", () => app.eval(() => (window.__drops.length ? window.__drops : null)), 5000);
    assert.equal(drops.length, 1);
    assert.deepEqual(drops[0].paths, [path]);
    assert.equal(await app.eval(() => window.__webDrops), 0);
    assert.ok(app.page.url().startsWith(`${APP_ORIGIN}/`), "a drop must not navigate");
  });

  test("open dialog: filters, deferred answer, other calls served meanwhile, cancel", async () => {
    const path = join(dir, "pick.md");
    writeFileSync(path, "picked");
    await app.eval(() => {
      window.__open = window.__qbApp.platform.openFile("text");
    });
    const state = await waitFor("the open dialog", async () => (await app.invoke("test_dialog_state")).value, 5000);
    assert.equal(state.kind, "open");
    assert.deepEqual(state.filters, ["Markdown / Text (*.md *.markdown *.mdown *.txt)"]);
    assert.deepEqual(await app.invoke("file_exists", { path }), { ok: true, value: true }, "served while the dialog is open");
    await app.invoke("test_dialog_answer", { path });
    const opened = await app.eval(async () => {
      const r = await window.__open;
      return { file: r.file, text: new TextDecoder().decode(r.bytes) };
    });
    assert.deepEqual(opened, { file: { path, name: "pick.md" }, text: "picked" });

    await app.eval(() => {
      window.__open = window.__qbApp.platform.openFile("pdf");
    });
    const pdf = await waitFor("the pdf dialog", async () => (await app.invoke("test_dialog_state")).value, 5000);
    assert.deepEqual(pdf.filters, ["PDF (*.pdf)"]);
    await app.invoke("test_dialog_answer", { path: null });
    assert.equal(await app.eval(() => window.__open), null);
  });

  test("save dialog proposes the name and writes where the user chose", async () => {
    const target = join(dir, "chosen.md");
    await app.eval(() => {
      window.__save = window.__qbApp.platform.saveFile({ name: "草稿.md", path: null }, new TextEncoder().encode("saved!"));
    });
    const state = await waitFor("the save dialog", async () => (await app.invoke("test_dialog_state")).value, 5000);
    assert.equal(state.kind, "save");
    assert.equal(state.proposedName, "草稿.md");
    assert.deepEqual(state.filters, ["Markdown / Text (*.md *.markdown *.mdown *.txt)", "所有文件 (*)"]);
    await app.invoke("test_dialog_answer", { path: target });
    assert.deepEqual(await app.eval(() => window.__save), { path: target, name: "chosen.md" });
    assert.equal(readFileSync(target, "utf8"), "saved!");

    await app.eval(() => {
      window.__save = window.__qbApp.platform.saveFile(null, new Uint8Array([1]));
    });
    await waitFor("the second save dialog", async () => (await app.invoke("test_dialog_state")).value, 5000);
    await app.invoke("test_dialog_answer", { path: null });
    assert.equal(await app.eval(() => window.__save), null);
  });
});

describe("start-up flags", () => {
  test("--hidden keeps the window hidden, whatever its position among the arguments", async () => {
    for (const args of [["--hidden"], ["notes.md", "--hidden"], ["--hidden", "notes.md"]]) {
      const app = await startApp({ args });
      try {
        const win = await app.invoke("test_window_state");
        assert.equal(win.value.visible, false, JSON.stringify(args));
      } finally {
        await app.close();
      }
    }
  });
});

describe("the page's storage", () => {
  test("survives a restart", async () => {
    const home = makeHome();
    let app = await startApp({ home });
    try {
      await app.eval(() => localStorage.setItem("quillbook.e2e", "kept"));
    } finally {
      await app.close();
    }
    assert.equal(app.exited.code, 0, `clean exit: ${app.stderr}`);
    app = await startApp({ home });
    try {
      assert.equal(await app.eval(() => localStorage.getItem("quillbook.e2e")), "kept");
    } finally {
      await app.close();
    }
    assert.ok(existsSync(join(home, ".local/share/Quillbook")));
  });
});
