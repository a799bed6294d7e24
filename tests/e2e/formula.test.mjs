// The formula panel in the real view: MathLive's field, the KaTeX preview, the symbol
// palette and the insert, which an MCP client's insert_formula does the same way.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { startApp, waitFor } from "./harness.mjs";

let app;
let page;
const requests = [];
const consoleLines = [];

const panelShown = () => app.eval(() => !document.getElementById("formula-panel").hidden);
const fieldValue = () => app.eval(() => document.querySelector("#formula-panel math-field").getValue("latex-expanded"));
const previewText = () => app.eval(() => document.querySelector("#formula-panel .formula-preview").textContent);

/** A new Markdown document in the edit view with the caret at the end of `text`. */
async function open(text) {
  await app.eval((t) => {
    const a = window.__qbApp;
    a.createDocument({ name: "formula.md", text: t });
    a.setViewMode("edit");
    a.editor.selectRange(t.length, t.length);
    a.editor.focus();
  }, text);
}

async function pressCtrlM() {
  await page.keyboard.down("Control");
  await page.keyboard.press("m");
  await page.keyboard.up("Control");
}

before(async () => {
  app = await startApp();
  page = app.page;
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  cdp.on("Network.requestWillBeSent", (event) => requests.push(event.request.url));
  page.on("console", (message) => consoleLines.push(message.text()));
  await app.eval(() => window.__qbApp.setLanguage("en"));
});

after(async () => {
  await app?.close();
});

describe("the formula panel", () => {
  test("Ctrl+M opens it with the preview of E = mc², the field focused", async () => {
    await open("");
    await pressCtrlM();
    await waitFor("the panel", panelShown, 15000);
    await waitFor("the preview", async () => (await previewText()) === "E=mc2", 5000);
    assert.equal(await fieldValue(), "E=mc^2");
    const seen = await app.eval(() => {
      const panel = document.getElementById("formula-panel");
      return {
        parts: [...panel.children].map((c) => c.className),
        symbols: panel.querySelectorAll(".formula-symbols button").length,
        actions: [...panel.querySelectorAll(".formula-actions button")].map((b) => [b.className, b.textContent]),
        katex: Boolean(panel.querySelector(".formula-preview .katex")),
      };
    });
    assert.deepEqual(seen.parts, ["formula-head", "formula-body", "formula-actions"]);
    // MathLive moves the focus into its field a moment after the call.
    await waitFor("the field's focus", () => app.eval(() => document.activeElement?.tagName === "MATH-FIELD"), 5000);
    assert.equal(seen.symbols, 55);
    assert.deepEqual(seen.actions, [["btn qb-btn", "Insert Inline"], ["btn primary qb-btn qb-primary", "Insert Block"]]);
    assert.ok(seen.katex);
  });

  test("∑ goes in at the field's caret and the preview follows at once", async () => {
    await app.eval(() => {
      const field = document.querySelector("#formula-panel math-field");
      field.value = "x";
      field.position = field.lastOffset;
    });
    await app.eval(() => [...document.querySelectorAll("#formula-panel .formula-symbols button")].find((b) => b.textContent === "∑").click());
    assert.equal(await fieldValue(), "x\\sum_{i=1}^{n}");
    assert.match(await previewText(), /^x∑i=1n\u200b?$/);
  });

  test("closing keeps the formula; Insert Block writes it between $$ lines and the preview shows a display formula", async () => {
    await app.eval(() => document.querySelector("#formula-panel .formula-head .close").click());
    assert.equal(await panelShown(), false);
    await open("Text");
    await app.eval(() => window.__qbApp.openFormula());
    await waitFor("the panel", panelShown, 5000);
    assert.equal(await fieldValue(), "x\\sum_{i=1}^{n}");
    await app.eval(() => document.querySelector("#formula-panel .formula-actions .primary").click());
    await waitFor("the insert", async () => (await app.eval(() => window.__qbApp.editor.getValue())) !== "Text", 5000);
    assert.equal(await app.eval(() => window.__qbApp.editor.getValue()), "Text\n$$\nx\\sum_{i=1}^{n}\n$$\n");
    assert.equal(await panelShown(), false);
    await app.eval(() => window.__qbApp.setViewMode("split"));
    await page.waitForFunction(() => document.querySelector("#preview .katex-display"), { polling: 50, timeout: 5000 });
  });

  test("Insert without a document shows a toast and leaves the panel open", async () => {
    await app.eval(async () => {
      const a = window.__qbApp;
      for (const doc of [...a.state.docs]) await a.closeDocument(doc.id, true);
    });
    await app.eval(() => window.__qbApp.openFormula());
    await waitFor("the panel", panelShown, 5000);
    await app.eval(() => document.querySelector("#formula-panel .formula-actions .btn").click());
    await page.waitForFunction(() => [...document.querySelectorAll("#toast-host *")].some((t) => t.textContent === "No document open"), {
      polling: 50,
      timeout: 5000,
    });
    assert.equal(await panelShown(), true);
    await app.eval(() => document.querySelector("#formula-panel .formula-head .close").click());
  });

  test("MathLive asked for no font or sound of its own, and the page's policy refused nothing", () => {
    assert.ok(requests.some((url) => /\/assets\/mathlive[^/]*\.js$/.test(url)), "MathLive is a chunk of its own");
    assert.deepEqual(requests.filter((url) => /\/(fonts|sounds)\//.test(url)), []);
    assert.deepEqual(consoleLines.filter((line) => /Content Security Policy|Refused to/.test(line)), []);
  });
});

describe("insert_formula from an MCP client", () => {
  test("writes what the panel writes", async (t) => {
    const running = await waitFor("the MCP endpoint", () => app.eval(() => window.__qbApp.state.mcp.running), 15000).catch(() => false);
    if (!running) return t.skip("no MCP relay in this build");
    await open("Text");
    const endpoint = await app.eval(() => window.__qbApp.state.mcp.endpoint);
    const client = new Client({ name: "quillbook-e2e", version: "1.0.0" });
    await client.connect(new StreamableHTTPClientTransport(new URL(endpoint)));
    try {
      const result = await client.callTool({ name: "insert_formula", arguments: { latex: " x\\sum_{i=1}^{n} ", display: "block" } });
      assert.equal(result.isError, undefined);
      assert.equal(await app.eval(() => window.__qbApp.editor.getValue()), "Text\n$$\nx\\sum_{i=1}^{n}\n$$\n");
    } finally {
      await client.close();
    }
  });
});
