// Documents from a phone through the LAN relay against the same documents through the MCP relay,
// in one run of the application: 200 inbox POSTs of a 10 KB document, each followed by the same
// text as an MCP tools/call of create_document, then one document of 6,291,456 characters each
// way. Both go over loopback (127.0.0.1 is a private peer for the LAN relay) through the same
// relay core and the same page. Prints p50, p99 and the mean of each, the large one of each, and
// the ratios LAN/MCP (aim: p50 and the large one within 1.5x). No assertions.
//
// Usage: node bench/lan-inbox.mjs [count]   (QUILLBOOK_BIN, default build/quillbook)
// The LAN relay is started on a free port of the system's choice, never on the real port 47200
// outside a network namespace of one's own.
import { request } from "node:http";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { freePort, startApp, waitFor } from "../tests/e2e/harness.mjs";

const COUNT = Number(process.argv[2] ?? 200);
const SMALL_BYTES = 10 * 1024;
const LARGE_CHARS = 6_291_456;

function smallText() {
  const line = "- 第 N 行：a line of a note sent from the phone.\n";
  let text = "# Inbox\n\n";
  for (let i = 0; Buffer.byteLength(text) < SMALL_BYTES; i++) text += line.replace("N", String(i));
  return text;
}

function largeText() {
  const line = "Plain text from the phone, line after line, to fill six mebibytes.\n";
  return line.repeat(Math.ceil(LARGE_CHARS / line.length)).slice(0, LARGE_CHARS);
}

/** One POST on a connection of its own; answers the milliseconds and the body. */
function post(port, path, body) {
  const data = Buffer.from(body);
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const req = request(
      { host: "127.0.0.1", port, path, method: "POST", agent: false, headers: { "Content-Type": "application/json", "Content-Length": data.length } },
      (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => {
          const text = Buffer.concat(chunks).toString("utf8");
          if (res.statusCode !== 200) reject(new Error(`${path.split("/")[1]} answered ${res.statusCode}`));
          else resolve({ ms: performance.now() - started, text });
        });
      },
    );
    req.on("error", reject);
    req.end(data);
  });
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  return { p50: percentile(sorted, 50), p99: percentile(sorted, 99), mean: samples.reduce((a, b) => a + b, 0) / samples.length };
}

let rpcId = 0;
const createCall = (text) =>
  JSON.stringify({ jsonrpc: "2.0", id: ++rpcId, method: "tools/call", params: { name: "create_document", arguments: { name: "bench.md", text } } });
const inboxBody = (text) => JSON.stringify({ name: "bench.md", text, mode: "markdown" });

/** Closes every tab but the first, so the next batch starts from the same editor. */
const closeTabs = (app) =>
  app.eval(() => {
    const qb = window.__qbApp;
    qb.state.docs.splice(1);
    qb.activate(qb.state.docs[0].id);
  });

const app = await startApp();
try {
  const discovery = join(app.home, ".config/Quillbook/mcp.json");
  await waitFor("the MCP endpoint", () => app.eval(() => window.__qbApp.state.mcp.running), 30000);
  const mcp = JSON.parse(readFileSync(discovery, "utf8"));
  const token = await app.eval(() => window.__qbApp.lanTokenValue);
  const lanPort = await freePort();
  const started = await app.invoke("start_lan_inbox", { port: lanPort, token });
  if (!started.ok) throw new Error(`start_lan_inbox: ${started.error}`);
  const lan = (body) => post(lanPort, `/inbox/${token}`, body);
  const rpc = (body) => post(mcp.port, `/mcp/${mcp.token}`, body);

  const small = smallText();
  for (let i = 0; i < 10; i++) {
    await lan(inboxBody(small));
    await rpc(createCall(small));
  }
  await closeTabs(app);
  const lanTimes = [];
  const mcpTimes = [];
  for (let i = 0; i < COUNT; i++) {
    const l = await lan(inboxBody(small));
    if (!JSON.parse(l.text).ok) throw new Error(`the inbox refused the document: ${l.text}`);
    lanTimes.push(l.ms);
    const m = await rpc(createCall(small));
    if (JSON.parse(m.text).result?.isError) throw new Error(`create_document failed: ${m.text}`);
    mcpTimes.push(m.ms);
    if ((i + 1) % 50 === 0) await closeTabs(app);
  }
  await closeTabs(app);
  const large = largeText();
  const lanLarge = (await lan(inboxBody(large))).ms;
  await closeTabs(app);
  const mcpLarge = (await rpc(createCall(large))).ms;

  const l = summary(lanTimes);
  const m = summary(mcpTimes);
  const fmt = (name, s) => `${name.padEnd(26)} n=${COUNT}  p50 ${s.p50.toFixed(2)} ms  p99 ${s.p99.toFixed(2)} ms  mean ${s.mean.toFixed(2)} ms`;
  console.log(`new tabs from ${SMALL_BYTES / 1024} KB documents, LAN inbox and MCP create_document alternating`);
  console.log(fmt("LAN inbox POST", l));
  console.log(fmt("MCP create_document", m));
  console.log(`p50 ratio LAN/MCP ${(l.p50 / m.p50).toFixed(2)}x (aim: within 1.5x)`);
  console.log(`one document of ${LARGE_CHARS} characters: LAN ${lanLarge.toFixed(0)} ms, MCP ${mcpLarge.toFixed(0)} ms, ratio ${(lanLarge / mcpLarge).toFixed(2)}x (aim: within 1.5x)`);
} finally {
  await app.close();
}
