// MCP end to end: the official MCP client reaches the page's tools through the real relay,
// over HTTP and through `quillbook mcp` on standard input and output.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport, getDefaultEnvironment } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { BIN, agreedHome, eachLine, runCli, sleep, startApp, waitFor } from "./harness.mjs";

const BUILTIN_TOOLS = [
  "get_app_state", "get_document", "get_selection", "get_outline", "create_document", "open_document",
  "save_document", "export_docx", "export_pdf", "set_document_text", "insert_text", "apply_edits",
  "close_document", "set_view_mode", "insert_formula", "show_message", "share_document",
];

const discoveryPath = (home) => join(home, ".config", "Quillbook", "mcp.json");
const readDiscovery = (home) => JSON.parse(readFileSync(discoveryPath(home), "utf8"));

/** The tool's text, parsed as JSON when it is JSON. */
function toolValue(result) {
  const text = result.content[0].text;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

async function call(client, name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  return result.isError ? { error: result.content[0].text } : toolValue(result);
}

function newClient() {
  return new Client({ name: "quillbook-e2e", version: "1.0.0" });
}

/** A client connected over HTTP to the relay that the discovery file of `home` names. */
async function httpClient(home) {
  const { port, token } = readDiscovery(home);
  const client = newClient();
  await client.connect(new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp/${token}`)));
  return client;
}

/** A client connected through `quillbook mcp` run with HOME `home` and `env`. */
async function bridgeClient(home, env = {}) {
  const client = newClient();
  const transport = new StdioClientTransport({
    command: BIN,
    args: ["mcp"],
    env: { ...getDefaultEnvironment(), HOME: home, ...env },
    stderr: "pipe",
  });
  await client.connect(transport);
  return client;
}

/** What an editor that a bridge starts runs with. */
const STARTED_EDITOR_ENV = { QT_QPA_PLATFORM: "offscreen", QUILLBOOK_TEST_HOOKS: "1" };

/** The client's tools, checked to begin with the built-in ones in their order. */
async function listedTools(client) {
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name).slice(0, BUILTIN_TOOLS.length), BUILTIN_TOOLS);
  return tools;
}

// Whether this build's command line serves `quillbook mcp` (the stdio bridge). Asked with
// the running editor's home, so that a bridge finds its endpoint and starts nothing.
async function bridgeAvailable(home) {
  const r = await runCli(["mcp"], { home, input: "", timeoutMs: 15000 });
  return !/尚未提供/.test(r.stderr);
}
const NO_BRIDGE = "this build's command line does not serve `mcp` yet";
// Found by the first suite, which has a running editor to ask.
let bridge = false;

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Ends an editor that a bridge started: its page stops the first signal while the tools' documents are unsaved; the second quits. */
async function endEditor(pid) {
  for (const signal of ["SIGTERM", "SIGTERM", "SIGKILL"]) {
    if (!alive(pid)) return;
    process.kill(pid, signal);
    for (let i = 0; i < 20 && alive(pid); i++) await sleep(100);
  }
}

/** Ends the editor that a bridge started for `home`: `pid`, or the one the discovery file names when the test did not get that far. */
async function endStartedEditor(home, pid) {
  if (pid === null && existsSync(discoveryPath(home))) pid = readDiscovery(home).pid;
  if (pid !== null) await endEditor(pid);
}

// Whether this build's native side has the relay's commands; an unknown id is a harmless probe.
async function relayAvailable(app) {
  const probe = await app.invoke("mcp_respond", { id: "probe", payload: null });
  return probe.error !== "Command mcp_respond not found";
}
const NO_RELAY = "this build's native side has no MCP relay yet";

describe("a running editor", () => {
  let app;
  let dir;
  let relay = false;
  before(async () => {
    app = await startApp();
    dir = join(app.home, "notes");
    relay = await relayAvailable(app);
    if (!relay) return;
    await waitFor("the MCP endpoint", () => app.eval(() => window.__qbApp.state.mcp.running), 15000);
    bridge = await bridgeAvailable(app.home);
  });
  after(async () => app?.close());

  test("publishes its endpoint in the discovery file and the status bar", async (t) => {
    if (!relay) return t.skip(NO_RELAY);
    const found = readDiscovery(app.home);
    assert.equal(found.pid, app.child.pid);
    assert.match(found.token, /^[0-9a-f]{32}$/);
    const page = await app.eval(() => ({
      endpoint: window.__qbApp.state.mcp.endpoint,
      item: document.querySelector('#statusbar [data-sb="mcp"]')?.textContent,
    }));
    assert.equal(page.endpoint, `http://127.0.0.1:${found.port}/mcp/${found.token}`);
    assert.equal(page.item, `MCP :${found.port}`);
  });

  test("an HTTP MCP client lists and calls the tools through the relay", async (t) => {
    if (!relay) return t.skip(NO_RELAY);
    const client = await httpClient(app.home);
    try {
      assert.deepEqual(client.getServerVersion(), { name: "quillbook", version: "0.1.0" });
      await listedTools(client);
      const state = await call(client, "get_app_state");
      assert.ok(Array.isArray(state.documents));
      assert.deepEqual(await call(client, "get_document", { id: "1" }), {
        error: 'Invalid arguments for get_document: "id" must be a number, got string',
      });
    } finally {
      await client.close();
    }
  });

  test("text a client sends enters as LF text, so a save writes each break once in the file's ending", async (t) => {
    if (!relay) return t.skip(NO_RELAY);
    const path = join(dir, "sent.txt");
    mkdirSync(dir, { recursive: true });
    writeFileSync(path, "old\r\nlines\r\n");
    await app.eval((p) => window.__qbApp.openPath(p), path);
    const client = await httpClient(app.home);
    try {
      const { id: created } = await call(client, "create_document", { text: "a\r\nb\rc" });
      assert.equal((await call(client, "get_document", { id: created })).text, "a\nb\nc");
      await app.eval((p) => window.__qbApp.openPath(p), path);
      const { id } = await call(client, "get_document");
      assert.deepEqual(await call(client, "set_document_text", { id, text: "n1\r\nn2\rn3\n" }), { id, characters: 9 });
      assert.deepEqual(await call(client, "insert_text", { id, text: "\r\nn4", at: "end" }), { ok: true });
      assert.equal((await call(client, "get_document", { id })).text, "n1\nn2\nn3\n\nn4");
      assert.deepEqual(await call(client, "save_document", { id }), { id, saved: true });
      assert.equal(readFileSync(path, "utf8"), "n1\r\nn2\r\nn3\r\n\r\nn4");
      // Nothing unsaved may hold up the editor's quit at the end.
      await app.eval((c) => window.__qbApp.closeDocument(c, true), created);
    } finally {
      await client.close();
    }
  });

  // Both ways past the bridge's size for the channel: the request reaches the page through an
  // address of the program's scheme, the answer leaves it as held-back text.
  test("a large document reaches the page and comes back unchanged", async (t) => {
    if (!relay) return t.skip(NO_RELAY);
    const client = await httpClient(app.home);
    try {
      let text = "";
      for (let i = 0; text.length < 300000; i++) text += `- 第 ${i} 行 "quoted" \\back\\slash\t, ünïcödé 😀 </script>\n`;
      const { id } = await call(client, "create_document", { name: "large.md", text });
      assert.equal((await call(client, "get_document", { id })).text, text);
      await app.eval((c) => window.__qbApp.closeDocument(c, true), id);
    } finally {
      await client.close();
    }
  });

  test("quillbook mcp edits and saves a file the user opened, keeping its line endings", async (t) => {
    if (!relay) return t.skip(NO_RELAY);
    if (!bridge) return t.skip(NO_BRIDGE);
    const path = join(dir, "crlf.md");
    mkdirSync(dir, { recursive: true });
    writeFileSync(path, "# Title\r\n\r\nfirst line\r\nsecond line\r\n");

    const client = await bridgeClient(app.home);
    try {
      const tools = await listedTools(client);
      assert.equal(tools.find((t) => t.name === "get_document").annotations.readOnlyHint, true);

      // A new document: created, read, edited.
      const { id } = await call(client, "create_document", { name: "draft.md", text: "# Draft\n\nhello" });
      assert.equal(typeof id, "number");
      assert.deepEqual(await call(client, "apply_edits", { id, edits: [{ find: "hello", replace: "hello $& world" }] }), {
        id,
        applied: 1,
        skipped: [],
      });
      const created = await call(client, "get_document", { id });
      assert.equal(created.text, "# Draft\n\nhello $& world");
      assert.equal(created.dirty, true);
      assert.equal(created.saved, false);
      assert.deepEqual(await call(client, "save_document", { id }), {
        error: "Document has no path yet; save it once from the app before calling save_document",
      });

      // A file on disk: MCP may open it only once the user has.
      assert.match((await call(client, "open_document", { path })).error, /^Refused: /);
      await app.eval((p) => window.__qbApp.openPath(p), path);
      assert.deepEqual(await call(client, "open_document", { path }), { opened: true });
      const state = await call(client, "get_app_state");
      const opened = state.documents.find((d) => d.name === "crlf.md");
      assert.equal(opened.eol, "crlf");
      assert.equal(state.activeId, opened.id);
      assert.equal((await call(client, "get_document")).text, "# Title\n\nfirst line\nsecond line\n");
      assert.deepEqual(
        await call(client, "apply_edits", { edits: [{ find: "first", replace: "1st" }, { find: "third", replace: "x" }] }),
        { id: opened.id, applied: 1, skipped: ["third"] },
      );
      assert.deepEqual(await call(client, "save_document", { id: opened.id }), { id: opened.id, saved: true });
      assert.equal(readFileSync(path, "utf8"), "# Title\r\n\r\n1st line\r\nsecond line\r\n");
      assert.equal((await call(client, "get_document", { id: opened.id })).dirty, false);
    } finally {
      await client.close();
    }
  });
});

describe("an editor that is not running", () => {
  let home;
  let pid = null;
  before(async () => {
    home = await agreedHome("qb-mcp-cold-");
  });
  after(async () => {
    await endStartedEditor(home, pid);
    rmSync(home, { recursive: true, force: true });
  });

  test("quillbook mcp starts it, and the client gets its normal answers", async (t) => {
    if (!bridge) return t.skip(NO_BRIDGE);
    const client = await bridgeClient(home, STARTED_EDITOR_ENV);
    try {
      pid = readDiscovery(home).pid;
      assert.ok(alive(pid), "the started editor runs");
      await listedTools(client);
      const { id } = await call(client, "create_document", { text: "from the cold start" });
      assert.equal((await call(client, "get_document", { id })).text, "from the cold start");
    } finally {
      await client.close();
    }
  });
});

// A listener that is not the editor, on a port of its own: as another user through util-linux's
// setpriv (root only), or as a second program of ours. It counts the bytes it is sent.
function startForeignListener(asOtherUser) {
  const script = `
    const net = require("node:net");
    let received = 0;
    const server = net.createServer((s) => s.on("data", (d) => (received += d.length)).on("error", () => {}));
    server.listen(0, "127.0.0.1", () => console.log(server.address().port));
    process.stdin.on("data", () => {});
    process.stdin.on("end", () => { console.log(received); process.exit(0); });`;
  const [command, args] = asOtherUser
    ? ["setpriv", ["--reuid=65534", "--regid=65534", "--clear-groups", process.execPath, "-e", script]]
    : [process.execPath, ["-e", script]];
  const child = spawn(command, args, { stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  eachLine(child.stdout, (line) => lines.push(line));
  const ended = new Promise((res) => child.on("close", res));
  return {
    port: waitFor("the foreign listener", () => lines.length > 0 && Number(lines[0]), 10000),
    /** Ends it; the number of bytes it was sent. */
    async finish() {
      child.stdin.end();
      await ended;
      return Number(lines[1]);
    },
  };
}

describe("a stale discovery file whose port another program holds", () => {
  const cases = [
    { name: "another user's listener", asOtherUser: true },
    { name: "another program of ours", asOtherUser: false },
  ];
  for (const c of cases) {
    test(`${c.name}: quillbook mcp starts the editor and never sends the token there`, async (t) => {
      if (!bridge) return t.skip(NO_BRIDGE);
      if (c.asOtherUser && process.getuid() !== 0) return t.skip("running a listener as another user needs root");
      const home = await agreedHome("qb-mcp-stale-");
      const listener = startForeignListener(c.asOtherUser);
      let pid = null;
      try {
        const stalePort = await listener.port;
        // Left behind by an editor that has quit; its process is long gone.
        mkdirSync(join(home, ".config", "Quillbook"), { recursive: true, mode: 0o700 });
        writeFileSync(
          discoveryPath(home),
          JSON.stringify({ pid: 2 ** 22 + 17, port: stalePort, token: "0123456789abcdef0123456789abcdef", updatedAt: 1 }),
          { mode: 0o600 },
        );
        const client = await bridgeClient(home, STARTED_EDITOR_ENV);
        try {
          const found = readDiscovery(home);
          pid = found.pid;
          assert.ok(alive(pid), "the started editor runs");
          assert.notEqual(found.port, stalePort);
          await listedTools(client);
        } finally {
          await client.close();
        }
      } finally {
        const received = await listener.finish();
        // An editor started for this home names itself in the file, also when the test failed.
        await endStartedEditor(home, pid);
        rmSync(home, { recursive: true, force: true });
        assert.equal(received, 0, "nothing was sent to the port's holder");
      }
    });
  }
});
