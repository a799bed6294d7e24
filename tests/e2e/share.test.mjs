// Sharing to chat applications on a real X desktop: fake chat applications are desktop entries
// in the test HOME (and one program on PATH) whose programs are copies of the test window
// program; the program lists them, raises their windows through the window manager or starts
// them, and the page puts the text on the X clipboard first.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import * as esbuild from "esbuild";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { makeHome, sleep, startApp, waitFor } from "./harness.mjs";
import { startXSession, xSessionUnavailable } from "./xsession.mjs";

const skip = xSessionUnavailable(["Xvfb", "openbox", "xclip", "xdotool", "xprop", "xwininfo"]);

const NOT_A_FILE = "目标不是有效文件";

/** `arg` as one quoted word of an Exec value, with the string escapes of a desktop entry. */
function quoteExec(arg) {
  return `"${arg.replace(/["`$\\]/g, "\\$&")}"`.replace(/\\/g, "\\\\").replace(/%/g, "%%");
}

function writeEntry(home, file, keys) {
  const folder = join(home, ".local/share/applications");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, file), `[Desktop Entry]\nType=Application\n${keys}\n`);
  return join(folder, file);
}

/** Processes that the program started for us are not our children: ended by their pid at the end. */
const started = new Set();
function endStarted() {
  for (const pid of started) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
  }
  started.clear();
}

/** What the test window program wrote to `file` once it ran: {pid, argv}. */
async function report(file) {
  const info = await waitFor(`${file}`, () => existsSync(file) && JSON.parse(readFileSync(file, "utf8")), 10000);
  started.add(info.pid);
  return info;
}

const isViewable = (x, wid) => /Map State: IsViewable/.test(x.run("xwininfo", ["-id", wid]));

describe("share to chat applications on X with openbox", { skip }, () => {
  let x;
  let app;
  let home;
  let dir;
  let entries;
  let qq;
  before(async () => {
    x = await startXSession();
    dir = x.dir;
    home = makeHome("qb-share-");
    mkdirSync(join(dir, "with space"));
    mkdirSync(join(dir, "bin"));
    const wechat = x.programCopy("wechat");
    const tim = x.programCopy("tim");
    const wxwork = x.programCopy("wxwork");
    const feishu = join(dir, "with space", "feishu");
    writeFileSync(feishu, readFileSync(x.programCopy("feishu-src")));
    chmodSync(feishu, 0o755);
    qq = join(dir, "bin", "qq");
    writeFileSync(qq, readFileSync(x.programCopy("qq-src")));
    chmodSync(qq, 0o755);
    // A launcher script, as Flatpak, Snap and many .deb packages have: the running program is
    // another file, so only its window class tells it.
    const wrapper = join(dir, "dingtalk.sh");
    writeFileSync(
      wrapper,
      `#!/bin/sh\nexec ${x.programCopy("dingtalk-real")} --title DingTalk --class dingtalk,DingTalkWin --pid-file ${join(dir, "dingtalk-launched.json")}\n`,
    );
    chmodSync(wrapper, 0o755);
    entries = {
      wechat: writeEntry(home, "wechat.desktop", `Name=WeChat\nName[zh_CN]=微信\nStartupWMClass=WeChat\nExec=${quoteExec(wechat)} --title WeChat --class wechat,WeChat --pid-file ${quoteExec(join(dir, "wechat-launched.json"))} %U`),
      tim: writeEntry(home, "tim.desktop", `Name=TIM\nExec=${quoteExec(tim)} --no-window --pid-file ${quoteExec(join(dir, "tim-launched.json"))}`),
      dingtalk: writeEntry(home, "dingtalk.desktop", `Name=DingTalk\nName[zh_CN]=钉钉\nStartupWMClass=DingTalkWin\nExec=${quoteExec(wrapper)}`),
      // Exactly these words, none of them run by a shell.
      feishu: writeEntry(
        home,
        "feishu.desktop",
        `Name=飞书\nPath=${dir}\nExec=${quoteExec(feishu)} --no-window --pid-file ${quoteExec(join(dir, "feishu-launched.json"))} %U -- ` +
          `"two words" ;touch ${join(dir, "marker")} $(touch ${join(dir, "marker2")}) \`touch ${join(dir, "marker3")}\` 100%% %f`,
      ),
      wxwork: writeEntry(home, "wxwork.desktop", `Name=企业微信\nExec=${quoteExec(wxwork)}`),
    };
    app = await startApp({ home, env: { ...x.env, PATH: `${join(dir, "bin")}:${process.env.PATH}` } });
  });
  after(async () => {
    endStarted();
    await app?.close();
    await x?.close();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  const shareTo = (id) => app.invoke("share_to", { targetId: id });

  test("share_targets lists the entries by file name, then the program found on PATH", async () => {
    const { value } = await app.invoke("share_targets");
    assert.deepEqual(value, [
      { id: entries.dingtalk, label: "钉钉" },
      { id: entries.feishu, label: "飞书" },
      { id: entries.tim, label: "TIM" },
      { id: entries.wechat, label: "微信" },
      { id: entries.wxwork, label: "企业微信" },
      { id: qq, label: "QQ" },
    ]);
    // The page asked once at start, before its first render.
    assert.deepEqual(await app.eval(() => window.__qbApp.state.share), { osSheet: false, targets: value });
  });

  test("a running, minimised application is raised; nothing new starts", async () => {
    const running = await x.testWindow(["--title", "WeChat", "--class", "wechat,WeChat"], { name: "wechat" });
    const wid = await x.windowOf(running.info.pid);
    x.xdotool("windowminimize", wid);
    await waitFor("the window to be minimised", () => !isViewable(x, wid), 5000);
    assert.deepEqual(await shareTo(entries.wechat), { ok: true, value: "focused" });
    await waitFor("the raised window to be active", () => x.activeWindow() === wid && isViewable(x, wid), 5000);
    await sleep(300);
    assert.equal(existsSync(join(dir, "wechat-launched.json")), false, "no second instance");
  });

  test("an application that shows no window (a tray icon) is started again", async () => {
    const tray = await x.testWindow(["--no-window"], { name: "tim" });
    assert.deepEqual(await shareTo(entries.tim), { ok: true, value: "launched" });
    const second = await report(join(dir, "tim-launched.json"));
    assert.notEqual(second.pid, tray.info.pid);
  });

  test("a program started through a script is known by its window class", async () => {
    const running = await x.testWindow(["--title", "DingTalk", "--class", "dingtalk,DingTalkWin"], { name: "dingtalk-real" });
    const wid = await x.windowOf(running.info.pid);
    await x.testWindow(["--title", "Other program"]);
    await waitFor("another window in front", () => x.activeWindow() !== wid, 5000);
    assert.deepEqual(await shareTo(entries.dingtalk), { ok: true, value: "focused" });
    await waitFor("its window to be active", () => x.activeWindow() === wid, 5000);
    assert.equal(existsSync(join(dir, "dingtalk-launched.json")), false);
  });

  test("Exec's words reach the program exactly: quotes, field codes, %% and shell characters", async () => {
    assert.deepEqual(await shareTo(entries.feishu), { ok: true, value: "launched" });
    const { argv } = await report(join(dir, "feishu-launched.json"));
    assert.deepEqual(argv, [
      join(dir, "with space", "feishu"), "--no-window", "--pid-file", join(dir, "feishu-launched.json"), "--",
      "two words", ";touch", join(dir, "marker"), "$(touch", `${join(dir, "marker2")})`, "`touch", `${join(dir, "marker3")}\``, "100%",
    ]);
    await sleep(300);
    for (const marker of ["marker", "marker2", "marker3"]) assert.equal(existsSync(join(dir, marker)), false, marker);
  });

  test("refusals: an id of no answer, a removed entry, a folder; a program without execute bit", async () => {
    assert.deepEqual(await shareTo("/usr/bin/true"), { ok: false, error: NOT_A_FILE });
    assert.deepEqual(await shareTo(entries.wechat.toUpperCase()), { ok: false, error: NOT_A_FILE });
    rmSync(entries.wxwork);
    assert.deepEqual(await shareTo(entries.wxwork), { ok: false, error: NOT_A_FILE });
    mkdirSync(entries.wxwork);
    assert.deepEqual(await shareTo(entries.wxwork), { ok: false, error: NOT_A_FILE });
    chmodSync(qq, 0o644);
    assert.deepEqual(await shareTo(qq), { ok: false, error: "Permission denied (os error 13)" });
    for (const args of [{}, { targetId: 3 }]) {
      const refused = await app.invoke("share_to", args);
      assert.equal(refused.ok, false);
      assert.match(refused.error, /targetId/);
    }
  });

  test("Share to 微信 from the editor's menu: the plain text on the X clipboard, the window raised, the toast", async () => {
    const wechat = await x.testWindow(["--title", "WeChat", "--class", "wechat,WeChat"], { name: "wechat" });
    const wid = await x.windowOf(wechat.info.pid);
    const win = await x.windowOf(app.child.pid);
    x.xdotool("windowactivate", "--sync", win);
    await waitFor("the page to have the focus", () => app.eval(() => document.hasFocus()), 10000);
    await app.eval(() => {
      const qb = window.__qbApp;
      qb.createDocument({ name: "plan.md", text: "# Plan\n\n| step | who |\n|---|---|\n| ship | us |\n\nRatio $\\frac{a}{b}$ and $\\sqrt{2}$.  \n\n\n\nDone.\n" });
      qb.editor.view.focus();
    });
    const line = await app.eval(() => {
      const r = document.querySelector("#editor .cm-line").getBoundingClientRect();
      return { x: Math.round(r.left + 20), y: Math.round(r.top + r.height / 2) };
    });
    x.xdotool("mousemove", "--window", win, String(line.x), String(line.y), "click", "3");
    const item = await waitFor(
      "the share entry",
      () =>
        app.eval(() => {
          const found = [...document.querySelectorAll("#contextmenu-host .qb-menu-item")].find((b) => b.textContent === "分享到 微信");
          if (!found) return null;
          const r = found.getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
        }),
      5000,
    );
    await app.page.mouse.click(item.x, item.y);
    await waitFor("the chat window in front", () => x.activeWindow() === wid, 5000);
    // KaTeX's HTML of a fraction reads "ba" (and held a zero-width space); paragraphs meet at one line break.
    assert.equal(x.readSelection(), "Plan\n\nstep\nwho\n\nship\nus\n\nRatio ba and 2.\nDone.");
    assert.deepEqual(
      await app.eval(() => [...document.querySelectorAll("#toast-host .qb-toast")].map((t) => t.textContent)),
      ["已切到「微信」，粘贴即可发送"],
    );
  });

  test("share_document from an MCP client lands the text while the editor is in the background", async () => {
    const { port, token } = JSON.parse(readFileSync(join(home, ".config/Quillbook/mcp.json"), "utf8"));
    await app.eval(() => window.__qbApp.setDocumentText("MCP *shared* text"));
    await waitFor("the editor in the background", async () => !(await app.eval(() => document.hasFocus())), 5000);
    const client = new Client({ name: "quillbook-e2e", version: "1.0.0" });
    await client.connect(new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp/${token}`)));
    try {
      const result = await client.callTool({ name: "share_document", arguments: {} });
      assert.deepEqual(JSON.parse(result.content[0].text), { shared: true });
      await waitFor("the text on the X clipboard", () => x.readSelection() === "MCP shared text", 5000);
    } finally {
      await client.close();
    }
  });

  test("copy as Markdown of a selection is its source; copy as text loads no image", async () => {
    const source = "Intro\n\n**bold** and ![pic](https://example.invalid/a.png)\n\n- item\n";
    await app.eval((t) => {
      const qb = window.__qbApp;
      // No preview: it would load the picture itself.
      qb.setViewMode("edit");
      qb.setDocumentText(t);
      qb.editor.view.dispatch({ selection: { anchor: 7, head: t.length } });
    }, source);
    await app.eval(() => window.__qbApp.copyDocumentAs("markdown"));
    await waitFor("the Markdown source", () => x.readSelection() === source.slice(7), 5000);
    await app.eval(() => performance.clearResourceTimings());
    await app.eval(() => window.__qbApp.copyDocumentAs("text"));
    // The picture's text alternative is no text content.
    await waitFor("the plain text", () => x.readSelection() === "bold and\n\nitem", 5000);
    await sleep(300);
    const fetched = await app.eval(() => performance.getEntriesByType("resource").filter((e) => e.name.includes("example.invalid")).length);
    assert.equal(fetched, 0);
  });
});

describe("share_to without a window manager", { skip }, () => {
  let x;
  let app;
  let home;
  before(async () => {
    x = await startXSession({ windowManager: false });
    home = makeHome("qb-share-nowm-");
    writeEntry(home, "wechat.desktop", `Name=WeChat\nExec=${quoteExec(x.programCopy("wechat"))} --pid-file ${quoteExec(join(x.dir, "launched.json"))}`);
    app = await startApp({ home, env: { DISPLAY: x.display } });
  });
  after(async () => {
    endStarted();
    await app?.close();
    await x?.close();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  test("a running window cannot be raised (no _NET_ACTIVE_WINDOW), so the program is started", async () => {
    const running = await x.testWindow(["--title", "WeChat"], { name: "wechat" });
    const [target] = (await app.invoke("share_targets")).value;
    assert.deepEqual(await app.invoke("share_to", { targetId: target.id }), { ok: true, value: "launched" });
    assert.notEqual((await report(join(x.dir, "launched.json"))).pid, running.info.pid);
  });
});

describe("sharing without an X display", () => {
  let app;
  let home;
  before(async () => {
    home = makeHome("qb-share-nox-");
    app = await startApp({ home, env: { DISPLAY: "" } });
  });
  after(async () => {
    await app?.close();
    rmSync(home, { recursive: true, force: true });
  });

  test("no chat application: the menus hold only the two copies", async () => {
    assert.deepEqual(await app.eval(() => window.__qbApp.state.share), { osSheet: false, targets: [] });
    const labels = await app.eval(async () => {
      window.__qbApp.handleEditorContextMenu({ x: 10, y: 10 });
      const items = [...document.querySelectorAll("#contextmenu-host .qb-menu-item")].map((b) => b.textContent);
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
      return items.slice(items.indexOf("全选") + 1);
    });
    assert.deepEqual(labels, ["复制为纯文本", "复制为 Markdown"]);
  });

  test("the page's plain text of Markdown is what Chromium reads in the rendered HTML", async () => {
    const root = fileURLToPath(new URL("../..", import.meta.url));
    const bundle = await esbuild.build({
      stdin: {
        contents: `import { renderMarkdown, renderOptions } from "./web/src/markdown/index.ts";
          import { htmlToPlainText, markdownToPlainText } from "./web/src/share/index.ts";
          window.__qbPlain = { renderMarkdown, renderOptions, htmlToPlainText, markdownToPlainText };`,
        resolveDir: root,
        loader: "js",
      },
      bundle: true,
      format: "iife",
      target: ["chrome102"],
      write: false,
      logLevel: "error",
    });
    await app.page.evaluate(bundle.outputFiles[0].text);
    const differing = await app.eval(() => {
      const { renderMarkdown, renderOptions, htmlToPlainText, markdownToPlainText } = window.__qbPlain;
      const pieces = [
        "# Head $x^2$", "para *em* **strong** `code <x>` & \"q\" 'a'", "$$\n\\frac{1}{2}\n$$", "- a\n- b\n  1. c",
        "> quote\n> more", "| a | $b$ |\n|---|---|\n| 1 |  |", "```py\n\nx = '<>'\n```", "line one\nline two", "    code\n\n    more",
        "text   \n\n\n\nafter blanks", "$\\sqrt{x}$ and $\\text{a & b}$", "┌──┐\n│ab│\n└──┘", "&copy; <b>raw</b> ![p](x.png)",
      ];
      let seed = 11;
      const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
      const out = [];
      for (let i = 0; i < 300; i++) {
        const source = Array.from({ length: 1 + (next() % 6) }, () => pieces[next() % pieces.length]).join(next() % 2 ? "\n\n" : "\n");
        const options = renderOptions(next() % 2 === 0);
        if (markdownToPlainText(source, options) !== htmlToPlainText(renderMarkdown(source, options))) out.push(source);
      }
      return out;
    });
    assert.deepEqual(differing, []);
  });

  test("a target is started: nothing can be raised", async () => {
    // Installed after the start: the page's list stays as it was, the command finds it.
    const out = join(home, "started.txt");
    const program = join(home, "wechat");
    writeFileSync(program, `#!/bin/sh\necho "$$ $PWD [$DISPLAY] \${QTWEBENGINE_DISABLE_SANDBOX-unset}" > ${out}\n`);
    chmodSync(program, 0o755);
    const entry = writeEntry(home, "wechat.desktop", `Name=WeChat\nPath=${home}\nExec=${program}`);
    assert.deepEqual((await app.invoke("share_targets")).value, [{ id: entry, label: "微信" }]);
    assert.deepEqual(await app.invoke("share_to", { targetId: entry }), { ok: true, value: "launched" });
    const line = await waitFor("the started program", () => existsSync(out) && readFileSync(out, "utf8"), 10000);
    // Our start environment, without the web engine's sandbox switch that we set as root.
    assert.match(line, new RegExp(`^\\d+ ${home} \\[\\] unset\\n$`));
    assert.equal((await app.eval(() => window.__qbApp.state.share.targets)).length, 0);
  });
});
