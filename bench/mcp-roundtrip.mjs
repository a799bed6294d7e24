// Round trip of one MCP tool call through the stdio bridge: 1,000 sequential tools/call of
// get_document on a 100 KB document, from the SDK's Client over StdioClientTransport to
// `quillbook mcp`, the loopback relay, the page and back. Beside it, in the same run, the same
// client calls a minimal stdio server written with the SDK (McpServer + StdioServerTransport)
// whose one get_document tool returns 100 KB. Also the same JSON-RPC request posted with plain
// node:http straight to the relay (no stdio bridge, no SDK client), which splits the time
// between `quillbook mcp` and the relay with the page. Prints p50, p99 and the mean of each, and the ratios of the medians to
// the baseline's (the aim is a p50 through the bridge within 2x). No assertions.
//
// Usage: node bench/mcp-roundtrip.mjs [calls]   (QUILLBOOK_BIN, default build/quillbook)
// Starts the application with a home of its own, or, with QUILLBOOK_MCP_HOME set, uses the
// endpoint that a running application published under that home. Needs the page side of the
// endpoint; without it only the baseline is measured.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { readFileSync } from "node:fs";
import { request } from "node:http";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const DOC_BYTES = 100 * 1024;
const BLOCK = 100; // calls per block; the two servers take turns block by block

function documentText() {
  const line = "- 第 N 行：Quillbook keeps Markdown as plain text, so a tool can read it whole.\n";
  let text = "# Benchmark document\n\n";
  for (let i = 0; Buffer.byteLength(text) < DOC_BYTES; i++) text += line.replace("N", String(i));
  return text;
}

if (process.argv[2] === "--serve-baseline") {
  // The baseline: the least an SDK stdio server does to answer the same call.
  const { McpServer } = await import("@modelcontextprotocol/sdk/server/mcp.js");
  const { StdioServerTransport } = await import("@modelcontextprotocol/sdk/server/stdio.js");
  const text = documentText();
  const server = new McpServer({ name: "baseline", version: "0.0.0" });
  server.registerTool("get_document", { title: "Read a document", description: "Returns 100 KB" }, async () => ({
    content: [
      {
        type: "text",
        text: JSON.stringify(
          { id: 1, name: "bench.md", saved: false, mode: "markdown", encoding: "utf-8", eol: "lf", viewMode: "edit", dirty: true, text },
          null,
          2,
        ),
      },
    ],
  }));
  await server.connect(new StdioServerTransport());
} else {
  await main();
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function summary(name, samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const mean = samples.reduce((a, b) => a + b, 0) / samples.length;
  return { name, n: samples.length, p50: percentile(sorted, 50), p99: percentile(sorted, 99), mean };
}

async function connect(command, args, env) {
  const client = new Client({ name: "bench", version: "0.0.0" });
  await client.connect(new StdioClientTransport({ command, args, env, stderr: "pipe" }));
  return client;
}

async function timeCalls(client, args, count, into) {
  for (let i = 0; i < count; i++) {
    const started = performance.now();
    const result = await client.callTool({ name: "get_document", arguments: args });
    into.push(performance.now() - started);
    if (result.isError) throw new Error(`get_document failed: ${JSON.stringify(result.content)}`);
  }
}

/** One tools/call POSTed to the relay as a client would; resolves with the answer's text. */
function post(endpoint, body) {
  return new Promise((resolve, reject) => {
    const req = request(
      { host: "127.0.0.1", port: endpoint.port, path: endpoint.path, method: "POST", headers: { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) } },
      (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => (res.statusCode === 200 ? resolve(Buffer.concat(chunks).toString("utf8")) : reject(new Error(`status ${res.statusCode}`))));
      },
    );
    req.on("error", reject);
    req.end(body);
  });
}

async function timePosts(endpoint, id, count, into) {
  const body = JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: "get_document", arguments: { id } } });
  for (let i = 0; i < count; i++) {
    const started = performance.now();
    const answer = JSON.parse(await post(endpoint, body));
    into.push(performance.now() - started);
    if (answer.error || answer.result?.isError) throw new Error(`get_document failed: ${JSON.stringify(answer).slice(0, 200)}`);
  }
}

async function waitForFile(path, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (existsSync(path)) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

async function main() {
  const calls = Number(process.argv[2] ?? 1000);
  const self = fileURLToPath(import.meta.url);
  const baseline = await connect(process.execPath, [self, "--serve-baseline"], { PATH: process.env.PATH });

  let app = null;
  let bridge = null;
  let http = null;
  let docId = null;
  try {
    const { startApp, BIN } = await import("../tests/e2e/harness.mjs");
    const home = process.env.QUILLBOOK_MCP_HOME ?? (app = await startApp()).home;
    if (!(await waitForFile(join(home, ".config/Quillbook/mcp.json"), 30000))) {
      console.log("the application published no endpoint (is the page side of MCP built?): baseline only");
    } else {
      // A client's usual environment: nothing but HOME and PATH.
      bridge = await connect(BIN, ["mcp"], { HOME: home, PATH: process.env.PATH });
      const { port, token } = JSON.parse(readFileSync(join(home, ".config/Quillbook/mcp.json"), "utf8"));
      http = { port, path: `/mcp/${token}` };
      const created = await bridge.callTool({ name: "create_document", arguments: { name: "bench.md", text: documentText() } });
      docId = JSON.parse(created.content[0].text).id;
    }
  } catch (e) {
    console.log(`the application side could not be measured: ${e.message.split("\n")[0]}`);
    bridge = null;
  }

  const base = [];
  const through = [];
  const direct = [];
  // Warm every path before measuring.
  await timeCalls(baseline, {}, 20, []);
  if (bridge) await timeCalls(bridge, { id: docId }, 20, []);
  if (http) await timePosts(http, docId, 20, []);
  for (let done = 0; done < calls; done += BLOCK) {
    const n = Math.min(BLOCK, calls - done);
    await timeCalls(baseline, {}, n, base);
    if (bridge) await timeCalls(bridge, { id: docId }, n, through);
    if (http) await timePosts(http, docId, n, direct);
  }

  const fmt = (s) => `${s.name.padEnd(28)} n=${s.n}  p50 ${s.p50.toFixed(3)} ms  p99 ${s.p99.toFixed(3)} ms  mean ${s.mean.toFixed(3)} ms`;
  const b = summary("baseline (SDK stdio server)", base);
  console.log(`get_document of ${DOC_BYTES / 1024} KB, ${calls} sequential calls each`);
  console.log(fmt(b));
  if (bridge) {
    const q = summary("quillbook mcp (bridge)", through);
    const h = summary("HTTP straight to the relay", direct);
    console.log(fmt(q));
    console.log(fmt(h));
    console.log(`p50 ratio through the bridge ${(q.p50 / b.p50).toFixed(2)}x (aim: within 2x); straight to the relay ${(h.p50 / b.p50).toFixed(2)}x`);
  }

  await baseline.close();
  if (bridge) await bridge.close();
  if (app) await app.close();
}
