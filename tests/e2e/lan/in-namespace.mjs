// Runs inside the "pc" namespace that tests/e2e/lan.test.mjs made: the editor and this driver
// here, the phone (a raw client and headless Chromium) in the phone namespace.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { eachLine, makeHome, sleep, startApp, waitFor } from "../harness.mjs";
import { startXSession } from "../xsession.mjs";

const PHONE_NS = process.env.QB_LAN_PHONE_NS;
const PC = process.env.QB_LAN_PC_ADDRESS;
const PORT = 47200;
const PHONE_FROM = "192.168.77.2";
const SERVED_FROM = ["192.168.77.2", "10.77.0.2", "172.16.77.2", "169.254.77.2"];
const REFUSED_FROM = ["172.32.77.2", "100.64.77.2", "203.0.113.2"];

// ---- the phone's raw client ---------------------------------------------------------------

let phone;
let nextRequest = 0;
const waiting = new Map();

function startPhone() {
  const script = fileURLToPath(new URL("./phone.mjs", import.meta.url));
  phone = spawn("ip", ["netns", "exec", PHONE_NS, process.execPath, script], { stdio: ["pipe", "pipe", "inherit"] });
  eachLine(phone.stdout, (line) => {
    const reply = JSON.parse(line);
    waiting.get(reply.id)?.(reply);
    waiting.delete(reply.id);
  });
}

/** Sends `bytes` from the phone; answers {status, headers, body, ms, error}. */
function raw(bytes, { from = PHONE_FROM, halfClose = true, limitMs = 5000 } = {}) {
  const id = ++nextRequest;
  return new Promise((resolve) => {
    waiting.set(id, (reply) => {
      const text = Buffer.from(reply.answer, "base64").toString("utf8");
      const end = text.indexOf("\r\n\r\n");
      const head = end < 0 ? text : text.slice(0, end);
      const headers = Object.fromEntries(
        head.split("\r\n").slice(1).map((line) => [line.slice(0, line.indexOf(":")).toLowerCase(), line.slice(line.indexOf(":") + 1).trim()]),
      );
      resolve({ status: Number(/^HTTP\/1\.1 (\d{3})/.exec(text)?.[1] ?? 0), headers, body: end < 0 ? "" : text.slice(end + 4), ms: reply.ms, error: reply.error });
    });
    phone.stdin.write(JSON.stringify({ id, from, host: PC, port: PORT, bytes: Buffer.from(bytes).toString("base64"), halfClose, limitMs }) + "\n");
  });
}

function get(path, options) {
  return raw(`GET ${path} HTTP/1.1\r\nHost: ${PC}:${PORT}\r\n\r\n`, options);
}

function post(path, body, options) {
  const bytes = Buffer.from(typeof body === "string" ? body : JSON.stringify(body));
  return raw(Buffer.concat([Buffer.from(`POST ${path} HTTP/1.1\r\nHost: ${PC}:${PORT}\r\nContent-Type: application/json\r\nContent-Length: ${bytes.length}\r\n\r\n`), bytes]), options);
}

// ---- the phone's browser ---------------------------------------------------------------------

async function launchPhoneBrowser(profile) {
  const ipPath = spawnSync("sh", ["-c", "command -v ip"], { encoding: "utf8" }).stdout.trim();
  return puppeteer.launch({
    executablePath: ipPath,
    ignoreDefaultArgs: true,
    pipe: true,
    args: [
      "netns", "exec", PHONE_NS, "/usr/bin/chromium",
      "--headless=new",
      "--remote-debugging-pipe",
      `--user-data-dir=${profile}`,
      ...(process.getuid() === 0 ? ["--no-sandbox"] : []),
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--disable-gpu",
      "about:blank",
    ],
  });
}

// ---- the editor ---------------------------------------------------------------------------

const onPage = (app, fn, ...args) => app.eval(fn, ...args);
const token = (app) => onPage(app, () => window.__qbApp.lanTokenValue);
const dialogValue = (app, row) =>
  onPage(app, (r) => document.querySelector(`[data-copy-row="${r}"] .qb-pair-copy-value`)?.textContent ?? null, row);

/** Reads the dialog's QR code the way a camera would: from a picture of the screen. */
async function scanDialogQr(app, dir) {
  const box = await app.page.waitForSelector(".qb-pair-qr svg");
  const file = join(dir, "qr.png");
  await box.screenshot({ path: file });
  const r = spawnSync("zbarimg", ["--quiet", "--raw", "-Sbinary", file], { encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.replace(/\n$/, "");
}

describe("the LAN endpoint between a pc and a phone", () => {
  let x;
  let app;
  let home;
  let work;
  let browser;
  const codes = new Set();

  before(async () => {
    startPhone();
    work = mkdtempSync(join(tmpdir(), "qb-lan-"));
    home = makeHome("qb-lan-home-");
    x = await startXSession();
    app = await startApp({ home, env: x.env });
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await app?.close();
    await x?.close();
    phone?.stdin.end();
    rmSync(work, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true });
  });

  test("the status item starts the endpoint on all interfaces; private peers are served, others refused at once", async () => {
    assert.equal((await get("/whoami")).error, "ECONNREFUSED", "nothing listens before the start");
    await app.page.click('[data-sb="lan"]');
    await waitFor("the endpoint", () => onPage(app, () => window.__qbApp.state.lan.running), 10000);
    assert.equal(await onPage(app, () => localStorage.getItem("quillbook.lanOn")), "1");
    for (const from of SERVED_FROM) {
      const r = await get("/whoami", { from });
      assert.equal(r.status, 404, `from ${from}: served, pairing closed`);
      assert.equal(r.headers["cache-control"], "no-store");
    }
    for (const from of REFUSED_FROM) {
      // Connect and send nothing: the answer comes before any request byte.
      const r = await raw("", { from, halfClose: false, limitMs: 3000 });
      assert.equal(r.status, 403, `from ${from}`);
      assert.ok(r.ms < 1500, `from ${from}: answered at once (${r.ms} ms)`);
    }
    const addresses = await app.invoke("lan_addresses");
    assert.deepEqual(addresses.value, [PC]);
    assert.deepEqual(await onPage(app, () => window.__qbApp.state.lan.addresses), [PC]);
  });

  test("the dialog's QR code opens the pairing page in the phone's browser", async () => {
    await onPage(app, () => void window.__qbApp.openLanPairing());
    await app.page.waitForSelector(".qb-pair-dialog");
    const tok = await token(app);
    const scanned = await scanDialogQr(app, work);
    assert.equal(scanned, `http://${PC}:${PORT}/pair/${tok}`);
    assert.equal(await dialogValue(app, "page"), scanned);
    assert.equal(await dialogValue(app, "address"), `${PC}:${PORT}`);
    const code = await dialogValue(app, "code");
    assert.match(code, /^[0-9]{6}$/);
    codes.add(code);

    const profile = join(work, "phone-profile");
    browser = await launchPhoneBrowser(profile);
    const page = await browser.newPage();
    const console = [];
    page.on("console", (m) => console.push(m.text()));
    await page.evaluateOnNewDocument(() => {
      window.__violations = [];
      document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.violatedDirective));
    });
    const response = await page.goto(scanned, { waitUntil: "load" });
    assert.equal(response.status(), 200);
    assert.equal(response.headers()["content-type"], "text/html; charset=utf-8");
    assert.equal(response.headers()["cache-control"], "no-store");
    const shown = await page.evaluate(() => ({
      open: document.getElementById("open").getAttribute("href"),
      openShown: getComputedStyle(document.getElementById("open")).display !== "none",
      blockedShown: getComputedStyle(document.getElementById("blocked")).display !== "none",
      addr: document.getElementById("addr").textContent,
      code: document.getElementById("code").textContent,
      link: document.getElementById("link").textContent,
      clipboard: typeof navigator.clipboard,
    }));
    const link = new URL(shown.open.replace(/^quillbook:/, "http:"));
    assert.equal(link.searchParams.get("h"), PC);
    assert.equal(link.searchParams.get("p"), String(PORT));
    assert.equal(link.searchParams.get("t"), tok);
    assert.deepEqual({ ...shown, open: undefined }, {
      open: undefined, openShown: true, blockedShown: false, addr: `${PC}:${PORT}`, code, link: scanned, clipboard: "undefined",
    });
    // The copy falls back to a selected text area: plain HTTP on a LAN address has no clipboard.
    await page.click('button[data-copy="addr"]');
    await page.waitForFunction(() => document.querySelector('button[data-copy="addr"]').textContent === "已复制", { timeout: 3000 });
    await sleep(900); // past the page's try to open the app
    assert.equal(page.url(), scanned, "the page stays when the app cannot be opened");
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    assert.ok(!console.some((t) => /Content Security Policy/i.test(t)), console.join("\n"));

    const wechat = await browser.newPage();
    await wechat.setUserAgent("Mozilla/5.0 (Linux; Android 13) AppleWebKit/537.36 Chrome/120 Mobile MicroMessenger/8.0.42");
    await wechat.goto(scanned, { waitUntil: "load" });
    assert.deepEqual(
      await wechat.evaluate(() => [document.getElementById("open").hidden, getComputedStyle(document.getElementById("open")).display, document.getElementById("blocked").hidden]),
      [true, "none", false],
    );
  });

  test("the dialog's code yields the token; five wrong codes close the window; Escape ends pairing", async () => {
    const tok = await token(app);
    const code = await dialogValue(app, "code");
    assert.deepEqual(JSON.parse((await get("/whoami")).body), { name: "我的电脑", port: PORT });
    const paired = await post("/pair", { code: ` ${code} ` });
    assert.equal(paired.status, 200);
    assert.deepEqual(JSON.parse(paired.body), { ok: true, token: tok, name: "我的电脑" });
    const wrong = code === "000000" ? "000001" : "000000";
    for (let i = 0; i < 5; i++) {
      const r = await post("/pair", { code: wrong });
      assert.equal(r.status, 202);
      assert.equal(r.body, "");
    }
    assert.equal((await post("/pair", { code })).status, 202, "the window is closed");
    assert.equal((await get("/whoami")).status, 404);

    await onPage(app, () => void window.__qbApp.openLanPairing());
    await app.page.waitForSelector(".qb-pair-dialog");
    codes.add(await dialogValue(app, "code"));
    assert.equal((await get("/whoami")).status, 200);
    await app.page.keyboard.press("Escape");
    await waitFor("the dialog to close", async () => !(await onPage(app, () => !!document.querySelector(".qb-pair-dialog"))), 3000);
    assert.equal((await get("/whoami")).status, 404);
  });

  test("an inbox post opens its tab; a markup name stays text; CRLF is saved as CRLF", async () => {
    const tok = await token(app);
    const name = "<b>x</b>.md";
    const r = await post(`/inbox/${tok}`, { name, text: "# One\r\ntwo\r\n", encoding: "utf-16le", eol: "crlf", mode: "plain" });
    assert.equal(r.status, 200);
    const answer = JSON.parse(r.body);
    assert.equal(answer.ok, true);
    const doc = await onPage(app, () => {
      const d = window.__qbApp.active();
      return { id: d.id, name: d.name, mode: d.mode, encoding: d.encoding, eol: d.eol, text: d.text, bold: !!document.querySelector("#tabbar b") };
    });
    assert.deepEqual(doc, { id: answer.id, name, mode: "plain", encoding: "utf-16le", eol: "crlf", text: "# One\ntwo\n", bold: false });
    assert.ok((await onPage(app, () => document.getElementById("tabbar").textContent)).includes(name));
    const target = join(home, "from-phone.txt");
    await onPage(app, async (path) => {
      window.__qbApp.active().path = path;
      await window.__qbApp.save();
    }, target);
    assert.deepEqual(readFileSync(target), Buffer.from("\ufeff# One\r\ntwo\r\n", "utf16le"));
    assert.deepEqual(JSON.parse((await post(`/inbox/${tok}`, "[]")).body), { ok: false, reason: "shape" });
  });

  test("send to phone: one take from the desktop, the next one empty", async () => {
    const tok = await token(app);
    await onPage(app, async () => {
      const qb = window.__qbApp;
      qb.activate(qb.createDocument({ name: "todo.md", text: "- milk\n" }));
      await qb.sendCurrentToPhone();
    });
    const first = await post(`/outbox/${tok}`, "{}");
    assert.deepEqual(JSON.parse(first.body), {
      ok: true,
      payload: { name: "todo.md", text: "- milk\n", encoding: "utf-8", eol: "lf", mode: "markdown", from: "desktop" },
    });
    assert.deepEqual(JSON.parse((await post(`/outbox/${tok}`, "{}")).body), { ok: false, reason: "empty" });
  });

  test("each Copy row of the dialog leaves exactly its value on the X clipboard", async () => {
    await onPage(app, () => void window.__qbApp.openLanPairing());
    await app.page.waitForSelector(".qb-pair-dialog");
    codes.add(await dialogValue(app, "code"));
    for (const row of ["address", "code", "page"]) {
      const value = await dialogValue(app, row);
      await app.page.click(`[data-copy-row="${row}"] button`);
      await waitFor(`the ${row} row on the X clipboard`, () => x.readSelection() === value, 5000);
    }
  });

  test("regenerating: the old token is refused, the new one served on the same port", async () => {
    const old = await token(app);
    await app.page.click('[data-pair="regenerate"]');
    const fresh = await token(app);
    assert.notEqual(fresh, old);
    codes.add(await dialogValue(app, "code"));
    await waitFor("the endpoint with the new token", async () => (await post(`/inbox/${fresh}`, "{")).status === 200, 10000);
    assert.equal((await post(`/inbox/${old}`, "{")).status, 404);
    assert.equal(await onPage(app, () => window.__qbApp.state.lan.port), PORT);
    await app.page.keyboard.press("Escape");
  });

  test("a restart brings the endpoint back; neither token nor code reaches the run log or stderr", async () => {
    const tok = await token(app);
    const runLog = await onPage(app, () => localStorage.getItem("quillbook.runLog") ?? "");
    await app.close();
    const stderr = app.stderr;
    app = await startApp({ home, env: x.env });
    await waitFor("the endpoint after the restart", () => onPage(app, () => window.__qbApp.state.lan.running), 10000);
    assert.equal(JSON.parse((await post(`/inbox/${tok}`, "{")).body).reason, "json");
    const texts = [runLog, stderr, app.stderr, await onPage(app, () => localStorage.getItem("quillbook.runLog") ?? "")];
    for (const text of texts) {
      assert.ok(!text.includes(tok), "the token is not written");
      for (const code of codes) assert.ok(!new RegExp(`(?<![0-9])${code}(?![0-9])`).test(text), `the code ${code} is not written`);
    }
  });
});
