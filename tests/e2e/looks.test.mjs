// Themes, the desktop's colour scheme, the editor background and the built-in Chinese face in
// the real web view. "auto" follows a stand-in for the desktop portal (tests/tools/fake_portal)
// on a private session bus; both are started and ended here by their process ids.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { deflateSync, crc32 } from "node:zlib";
import { BIN, eachLine, makeHome, startApp, waitFor } from "./harness.mjs";

const FAKE_PORTAL = join(dirname(BIN), "fake_portal");

/** A black PNG of one bit per pixel: small files, as large pictures as wanted. */
function png(width, height) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 1; // bit depth
  header[9] = 0; // greyscale
  const rows = Buffer.alloc(height * (1 + Math.ceil(width / 8)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** Clicks through the page's own menu: a top menu, then items by their text keys. */
async function chooseMenu(app, top, ...keys) {
  await app.eval(
    (t, ks) => {
      document.querySelector(`.qb-menu[data-menu="${t}"] > .qb-menu-button`).click();
      for (const key of ks) document.querySelector(`.qb-menu.qb-open [data-key="${key}"]`).click();
    },
    top,
    keys,
  );
}

const theme = (app) => app.eval(() => document.documentElement.dataset.theme);
const variable = (app, name) => app.eval((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

/** A process whose standard output is read line by line. */
function started(command, args, env) {
  const child = spawn(command, args, { env, stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  eachLine(child.stdout, (line) => lines.push(line));
  const exited = new Promise((res) => child.on("exit", res));
  return {
    child,
    lines,
    line: (test) => waitFor(`${command} to print`, () => lines.find(test), 10000),
    async end() {
      if (child.exitCode === null && child.signalCode === null) process.kill(child.pid, "SIGTERM");
      await exited;
    },
  };
}

describe("themes", () => {
  test("View > Theme puts each palette in place", async () => {
    const app = await startApp();
    try {
      assert.equal(await theme(app), "pi");
      for (const [id, bg0] of [["dark", "#1b1d19"], ["light", "#f5eeda"], ["blue", "#1f2229"], ["pi", "#faf7f0"]]) {
        await chooseMenu(app, "menu.view", "menu.theme", `theme.${id}`);
        assert.equal(await theme(app), id);
        assert.equal(await variable(app, "--bg-0"), bg0, id);
      }
      assert.equal(await app.eval(() => localStorage.getItem("quillbook.theme")), "pi");
    } finally {
      await app.close();
    }
  });

  test("'auto' follows the desktop portal's colour scheme, read over a private session bus", async () => {
    const bus = started("dbus-daemon", ["--session", "--nofork", "--print-address"], { PATH: process.env.PATH });
    let portal;
    let app;
    try {
      const address = (await bus.line((l) => l.startsWith("unix:"))).trim();
      const env = { PATH: process.env.PATH, DBUS_SESSION_BUS_ADDRESS: address };

      // A bus without a portal: "auto" is light.
      app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: address } });
      await chooseMenu(app, "menu.view", "menu.theme", "theme.auto");
      assert.equal(await theme(app), "light");
      await app.close();

      portal = started(FAKE_PORTAL, ["1"], env);
      await portal.line((l) => l === "ready");
      app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: address } });
      assert.equal(await theme(app), "pi", "a chosen theme is not moved");
      await chooseMenu(app, "menu.view", "menu.theme", "theme.auto");
      await waitFor("the dark scheme", async () => (await theme(app)) === "dark", 10000);
      assert.equal(await variable(app, "--bg-0"), "#1b1d19");

      // The desktop switches to light: the portal says so, and the page follows.
      portal.child.stdin.write("2\n");
      await waitFor("the light scheme", async () => (await theme(app)) === "light", 10000);
    } finally {
      await app?.close();
      await portal?.end();
      await bus.end();
    }
  });
});

describe("the editor background", () => {
  let dir;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), "qb-looks-"));
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  /** Chooses `path` through the dialog's button and the native open dialog. */
  async function choose(app, path) {
    await app.eval(() => document.querySelector('#dialog-host [data-bg="choose"]').click());
    const state = await waitFor("the open dialog", async () => (await app.invoke("test_dialog_state")).value, 10000);
    assert.match(state.filters[0], /\*\.png/);
    assert.deepEqual(await app.invoke("test_dialog_answer", { path }), { ok: true, value: null });
    await waitFor("the choice to be taken", () => app.eval(() => !document.querySelector('#dialog-host [data-bg="choose"]')?.disabled), 10000);
  }

  /** The stored picture's size, read back from the page's image store. */
  function storedSize(app) {
    return app.eval(
      () =>
        new Promise((resolve, reject) => {
          const req = indexedDB.open("quillbook-assets", 1);
          req.onerror = () => reject(req.error);
          req.onsuccess = () => {
            const get = req.result.transaction("background").objectStore("background").get("editor");
            get.onsuccess = async () => {
              const image = new Image();
              image.src = URL.createObjectURL(get.result);
              await image.decode();
              resolve({ width: image.naturalWidth, height: image.naturalHeight, type: get.result.type });
            };
          };
        }),
    );
  }

  test("a picture chosen through the dialog is scaled down, survives a restart, and a picture too large to decode keeps it", async () => {
    const wide = join(dir, "wide.png");
    writeFileSync(wide, png(4000, 1000));
    const huge = join(dir, "huge.png");
    writeFileSync(huge, png(20000, 20000));
    const home = makeHome();
    try {
      const app = await startApp({ home });
      try {
        await app.eval(() => window.__qbApp.openEditorBackground());
        await choose(app, wide);
        assert.equal(await app.eval(() => document.documentElement.classList.contains("editor-bg")), true);
        assert.deepEqual(await storedSize(app), { width: 1920, height: 480, type: "image/webp" });
        assert.equal(await app.eval(() => document.querySelector("#dialog-host .qb-bg-name").textContent), "wide.png");
        assert.equal(await app.eval(() => localStorage.getItem("quillbook.bgName")), "wide.png");
        // The editor shows through to the picture.
        assert.equal(await app.eval(() => getComputedStyle(document.querySelector(".cm-editor")).backgroundColor), "rgba(0, 0, 0, 0)");
      } finally {
        await app.close();
      }

      const again = await startApp({ home });
      try {
        assert.equal(await again.eval(() => document.documentElement.classList.contains("editor-bg")), true);
        const before = await variable(again, "--editor-bg-image");
        assert.match(before, /^url\("blob:/);
        await again.eval(() => window.__qbApp.openEditorBackground());
        await choose(again, huge);
        const toasts = await again.eval(() => [...document.querySelectorAll("#toast-host .qb-toast")].map((t) => t.textContent));
        assert.ok(toasts.includes("无法处理这张图片，请换一张试试"), JSON.stringify(toasts));
        assert.equal(await variable(again, "--editor-bg-image"), before, "the old picture stays");
        assert.equal(await again.eval(() => localStorage.getItem("quillbook.bgName")), "wide.png");
        assert.deepEqual(await storedSize(again), { width: 1920, height: 480, type: "image/webp" });
      } finally {
        await again.close();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});

test("the LXGW WenKai face loads for Chinese text and only for it, from an installed copy or from the program's own", async () => {
  // Fontconfig that knows only DejaVu: no installed copy of WenKai, so the face loads only if
  // the web view takes the built-in file.
  const fonts = mkdtempSync(join(tmpdir(), "qb-fonts-"));
  writeFileSync(
    join(fonts, "fonts.conf"),
    `<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>${fonts}/cache</cachedir></fontconfig>\n`,
  );
  try {
    for (const [name, env] of [
      ["installed", {}],
      ["built in", { FONTCONFIG_FILE: join(fonts, "fonts.conf") }],
    ]) {
      const app = await startApp({ env });
      try {
        const r = await app.eval(async () => {
          window.__qbApp.insertText("中文 text", "end");
          const faces = await document.fonts.load('16px "LXGW WenKai"', "中");
          const latin = await document.fonts.load('16px "LXGW WenKai"', "a");
          // The built-in file as it is served (fetch does not reach the program's scheme).
          const file = await new Promise((resolve, reject) => {
            const xhr = new XMLHttpRequest();
            xhr.open("GET", "./fonts/LXGWWenKai-Regular.woff2");
            xhr.responseType = "arraybuffer";
            xhr.onload = () => resolve({ status: xhr.status, type: xhr.getResponseHeader("content-type"), magic: new TextDecoder().decode(xhr.response.slice(0, 4)), bytes: xhr.response.byteLength });
            xhr.onerror = () => reject(new Error("no font file"));
            xhr.send();
          });
          return { faces: faces.map((f) => [f.family, f.status]), latin: latin.length, file };
        });
        assert.deepEqual({ ...r, file: { ...r.file, bytes: r.file.bytes > 5_000_000 } }, {
          faces: [["LXGW WenKai", "loaded"]],
          latin: 0,
          file: { status: 200, type: "font/woff2", magic: "wOF2", bytes: true },
        }, name);
      } finally {
        await app.close();
      }
    }
  } finally {
    rmSync(fonts, { recursive: true, force: true });
  }
});
