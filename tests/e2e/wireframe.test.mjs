// Wireframe diagrams in the real web view: the preview's figures and their fallback, the
// drawings as the engine paints them, diagrams inside the editor, the insert dialog and the
// way back to box-drawing text, and the diagram tools through the official MCP client.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import * as esbuild from "esbuild";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { startApp, waitFor } from "./harness.mjs";

// The page's own texts module, so the test compares with exactly what the page holds.
const texts = await import(
  "data:text/javascript," +
    encodeURIComponent(
      esbuild.buildSync({ entryPoints: ["web/src/wireframe/texts.ts"], bundle: true, format: "esm", write: false, logLevel: "error" })
        .outputFiles[0].text,
    )
);
const { WIRE_TEMPLATE, WIRE_PROMPT } = texts;
const LIGHT = { bg: "#fbf8f1", card: "#fffdf8", band: "#f3eddf", ink: "#1a1a1a" };
const DARK_CARD = "#232629";

let app;

/** Opens `text` as a new Markdown tab in the split view and renders its preview at once. */
async function showSplit(text) {
  await app.eval((t) => {
    const a = window.__qbApp;
    a.createDocument({ name: "diagram.md", text: t });
    a.setViewMode("split");
    a.flushPreviewRender();
    // The preview renders in a worker: its blocks come a moment later.
    return a.previewSettled();
  }, text);
  await frames();
}

const frames = () =>
  app.eval(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)))));

const fence = (body) => "```wire\n" + body + "\n```";

/** Paints SVG text in the page through an image into a canvas and counts pixels near the given colours. */
function probe(svg, colours) {
  return app.eval(
    async (text, wanted) => {
      const url = URL.createObjectURL(new Blob([text], { type: "image/svg+xml" }));
      try {
        const img = new Image();
        img.src = url;
        await img.decode();
        const canvas = document.createElement("canvas");
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        const ctx = canvas.getContext("2d");
        ctx.drawImage(img, 0, 0);
        const { data } = ctx.getImageData(0, 0, canvas.width, canvas.height);
        const rgb = Object.fromEntries(Object.entries(wanted).map(([k, hex]) => [k, [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16))]));
        const counts = Object.fromEntries(Object.keys(wanted).map((k) => [k, 0]));
        counts.dark = 0;
        counts.text = 0;
        counts.opaque = 0;
        for (let i = 0; i < data.length; i += 4) {
          if (data[i + 3] < 250) continue;
          counts.opaque++;
          if (data[i] < 64 && data[i + 1] < 64 && data[i + 2] < 64) counts.dark++;
          if (data[i] < 150 && data[i + 1] < 150 && data[i + 2] < 150) counts.text++;
          for (const [k, c] of Object.entries(rgb)) if (c.every((v, j) => Math.abs(data[i + j] - v) <= 3)) counts[k]++;
        }
        return { width: canvas.width, height: canvas.height, ...counts };
      } finally {
        URL.revokeObjectURL(url);
      }
    },
    svg,
    colours,
  );
}

/** Run-log entries of the diagram renderer (errors are stored at once). */
const wireLog = () =>
  app.eval(() => JSON.parse(localStorage.getItem("quillbook.runLog") ?? "[]").filter((e) => e.scope === "wireframe"));

const lastToast = () => app.eval(() => [...document.querySelectorAll(".qb-toast")].pop()?.textContent ?? null);

before(async () => {
  app = await startApp();
  await app.eval(() => {
    window.__qbApp.setLanguage("en");
    window.__cspViolations = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
});

after(async () => {
  await app?.close();
});

describe("the preview", () => {
  test("a wire fence renders a figure the engine paints in the light palette", async () => {
    await showSplit(`# Plan\n\n${fence(WIRE_TEMPLATE)}\n\nafter`);
    const figure = await app.eval(() => {
      const f = document.querySelector("#preview figure.wireframe");
      return f && { line: f.dataset.line, end: f.dataset.lineEnd, svg: f.querySelector("svg").outerHTML, width: f.getBoundingClientRect().width };
    });
    assert.ok(figure, "the figure is there");
    assert.deepEqual([figure.line, figure.end], ["2", "21"]);
    assert.ok(figure.width > 200);
    const painted = await probe(figure.svg, LIGHT);
    assert.deepEqual([painted.width, painted.height], [740, 280]);
    // The root panel covers the canvas but for its rounded corners.
    assert.ok(painted.bg > 0, JSON.stringify(painted));
    for (const key of ["card", "band"]) assert.ok(painted[key] > 5000, `${key}: ${JSON.stringify(painted)}`);
    assert.ok(painted.ink > 0 && painted.dark > 0, "text is drawn");
    assert.ok(painted.dark < painted.opaque / 20);
    assert.deepEqual(await app.eval(() => window.__cspViolations), []);
  });

  test("in the dark theme the next render paints diagrams dark", async () => {
    await app.eval(() => (document.documentElement.dataset.theme = "dark"));
    try {
      await showSplit(fence(WIRE_TEMPLATE));
      const svg = await app.eval(() => document.querySelector("#preview figure.wireframe svg").outerHTML);
      const painted = await probe(svg, { card: DARK_CARD });
      assert.ok(painted.card > 50000, JSON.stringify(painted));
      assert.ok(painted.dark > painted.opaque / 2, JSON.stringify(painted));
    } finally {
      await app.eval(() => (document.documentElement.dataset.theme = window.__qbApp.state.resolvedTheme));
    }
  });

  test("a broken diagram shows as a code block, logged once however often the preview renders", async () => {
    const before = (await wireLog()).length;
    await showSplit(fence('{"w": 300, "root": {}}'));
    for (let i = 0; i < 10; i++) {
      await app.eval(() => {
        window.__qbApp.rerenderPreview();
        return window.__qbApp.previewSettled();
      });
    }
    const shown = await app.eval(() => ({
      figures: document.querySelectorAll("#preview figure").length,
      code: document.querySelector('#preview pre[data-lang="wire"] code')?.textContent,
    }));
    assert.deepEqual(shown, { figures: 0, code: '{"w": 300, "root": {}}\n' });
    const entries = (await wireLog()).slice(before);
    assert.equal(entries.length, 1);
    assert.equal(entries[0].level, "error");
    assert.equal(entries[0].message, "DSL 渲染失败，已回退为代码块");
    assert.match(JSON.stringify(entries[0]), /h must be a finite number/);
  });

  test("Render Wireframes off shows every diagram as code at once", async () => {
    await showSplit(fence(WIRE_TEMPLATE));
    const toggle = () =>
      app.eval(() => {
        window.__qbApp.toggleWireframe();
        return window.__qbApp.previewSettled();
      });
    await toggle();
    assert.equal(await app.eval(() => document.querySelectorAll("#preview figure").length), 0);
    await toggle();
    assert.equal(await app.eval(() => document.querySelectorAll("#preview figure").length), 1);
  });

  test("every diagram of the conversion table paints, through the conversion tool", async () => {
    const blocks = JSON.parse(readFileSync("tests/web/wireframe/box-blocks.json", "utf8"));
    let painted = 0;
    for (const [name, block] of Object.entries(blocks)) {
      const result = await app.eval((b) => window.__qbApp.invokeAction("convert_ascii_block", { block: b, mode: "diagram" }), block);
      if (!result.ok) continue;
      await showSplit(fence(result.dsl));
      const svg = await app.eval(() => document.querySelector("#preview figure.wireframe svg")?.outerHTML);
      assert.ok(svg, name);
      const counts = await probe(svg, LIGHT);
      assert.ok(counts.card + counts.bg > counts.opaque / 2, `${name}: ${JSON.stringify(counts)}`);
      if (result.dsl.includes('"lines"')) assert.ok(counts.text > 0, `${name}: the text is drawn: ${JSON.stringify(counts)}`);
      painted++;
    }
    assert.ok(painted >= 8, `painted ${painted}`);
  });
});

describe("diagrams in the editor", () => {
  test("the caret in shows the source, the caret out the drawing, which covers no other line", async () => {
    const text = `first\n${fence(WIRE_TEMPLATE)}\nnext line\nlast`;
    await app.eval((t) => {
      const a = window.__qbApp;
      a.createDocument({ name: "edit.md", text: t });
      a.setViewMode("edit");
      if (!a.state.wireframeEdit) a.toggleWireframeEdit();
      a.editor.selectRange(0, 0);
      a.editor.focus();
    }, text);
    await frames();
    const layout = () =>
      app.eval(() => {
        const fig = document.querySelector("#editor .cm-content figure.wireframe--editor");
        const lines = [...document.querySelectorAll("#editor .cm-line")];
        const next = lines.find((l) => l.textContent === "next line");
        return {
          figure: fig && fig.getBoundingClientRect().toJSON(),
          svg: fig?.querySelector("svg")?.getBoundingClientRect().toJSON(),
          next: next?.getBoundingClientRect().toJSON(),
          sourceShown: lines.some((l) => l.textContent.startsWith("```wire")),
        };
      });
    const out = await layout();
    assert.ok(out.figure, "the drawing is shown");
    assert.equal(out.sourceShown, false);
    assert.equal(Math.round(out.figure.height), 268);
    assert.ok(out.svg.bottom <= out.figure.bottom + 0.5, "the drawing stays in its box");
    assert.ok(out.next.top >= out.figure.bottom - 0.5, `the next line is not covered: ${JSON.stringify(out)}`);

    // A click on the drawing puts the caret into the block, which then shows its source.
    await app.page.mouse.click(out.figure.left + out.figure.width / 2, out.figure.top + out.figure.height / 2);
    await frames();
    const inside = await layout();
    assert.equal(inside.figure, null);
    assert.equal(inside.sourceShown, true);

    await app.eval(() => window.__qbApp.editor.selectRange(0, 0));
    await frames();
    assert.ok((await layout()).figure);
    await app.eval(() => window.__qbApp.toggleWireframeEdit());
    await frames();
    assert.equal((await layout()).figure, null);
  });
});

describe("the insert dialog and the way back", () => {
  test("the dialog inserts the template (6 nodes) and Turn Diagram Back into Text rebuilds it as text", async () => {
    await app.eval(() => {
      const a = window.__qbApp;
      a.createDocument({ name: "dialog.md", text: "" });
      a.setViewMode("edit");
      a.insertWireframe();
    });
    const area = await app.eval(() => document.querySelector("#dialog-host textarea")?.value);
    assert.equal(area, WIRE_TEMPLATE);
    await app.eval(() => [...document.querySelectorAll("#dialog-host .qb-dialog-actions button")].pop().click());
    assert.equal(await lastToast(), "Wireframe inserted (6 nodes)");
    const inserted = await app.eval(() => window.__qbApp.editor.getValue());
    assert.match(inserted, /^```wire\n\{\n  "version": 1,\n  "w": 720,[\s\S]*\n```\n$/);

    await app.eval(() => {
      const a = window.__qbApp;
      a.editor.selectRange(20, 20);
      a.wireframeToText();
    });
    assert.equal(await lastToast(), "Rebuilt as a plain text block — edit it freely and paste it back to the AI.");
    const ascii = (await app.eval(() => window.__qbApp.editor.getValue())).replace(/\n$/, "").split("\n");
    assert.equal(ascii.length, 15);
    assert.ok(Math.max(...ascii.map((l) => [...l].length)) <= 91);
    assert.match(ascii[0], /^┌─+┬─+┬─+┐$/);
    assert.match(ascii.join("\n"), /文件列表/);
  });
});

// Whether this build's native side has the relay's commands; an unknown id is a harmless probe.
async function relayAvailable() {
  const probeReply = await app.invoke("mcp_respond", { id: "probe", payload: null });
  return probeReply.error !== "Command mcp_respond not found";
}

describe("the diagram tools through the MCP client", () => {
  let client;
  before(async () => {
    if (!(await relayAvailable())) return;
    await waitFor("the MCP endpoint", () => app.eval(() => window.__qbApp.state.mcp.running), 15000);
    const { port, token } = JSON.parse(readFileSync(join(app.home, ".config", "Quillbook", "mcp.json"), "utf8"));
    client = new Client({ name: "quillbook-e2e", version: "1.0.0" });
    await client.connect(new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp/${token}`)));
  });
  after(async () => client?.close());

  const call = async (name, args = {}) => {
    const result = await client.callTool({ name, arguments: args });
    const text = result.content[0].text;
    return result.isError ? { error: text } : JSON.parse(text);
  };

  test("20 tools, ending with the three diagram tools", async (t) => {
    if (!client) return t.skip("this build's native side has no MCP relay yet");
    const { tools } = await client.listTools();
    assert.equal(tools.length, 20);
    assert.deepEqual(
      tools.slice(17).map((x) => [x.name, x.title, x.annotations?.readOnlyHint ?? false]),
      [
        ["insert_wireframe", "Insert a wireframe diagram", false],
        ["convert_ascii_block", "Convert an ASCII box block", false],
        ["get_wireframe_prompt", "Get the wireframe authoring rules", true],
      ],
    );
    assert.deepEqual(tools[17].inputSchema.required, ["dsl"]);
    assert.deepEqual(tools[18].inputSchema.properties.mode.enum, ["auto", "table", "diagram"]);
  });

  test("insert_wireframe puts the fence at the cursor and the preview draws it", async (t) => {
    if (!client) return t.skip("this build's native side has no MCP relay yet");
    await showSplit("top\n\nbottom");
    await app.eval(() => window.__qbApp.editor.selectRange(5, 5));
    assert.deepEqual(await call("insert_wireframe", { dsl: WIRE_TEMPLATE, title: "Files" }), {
      inserted: true,
      nodes: 6,
      canvas: { w: 720, h: 260 },
    });
    const text = await app.eval(() => window.__qbApp.editor.getValue());
    assert.match(text, /^top\n\n```wire\n[\s\S]*"title": "Files"[\s\S]*\n```\nbottom$/);
    await app.eval(() => {
      window.__qbApp.flushPreviewRender();
      return window.__qbApp.previewSettled();
    });
    assert.equal(await app.eval(() => document.querySelector("#preview figure.wireframe figcaption")?.textContent), "Files");

    assert.deepEqual(await call("insert_wireframe", { dsl: " " }), { error: "dsl is empty" });
    assert.deepEqual(await call("insert_wireframe", { dsl: '{"w": 10, "h": 10, "root": {"dir": "down"}}' }), {
      error: 'root.dir must be "row" or "col"',
    });
  });

  test("convert_ascii_block in its modes, and the authoring rules", async (t) => {
    if (!client) return t.skip("this build's native side has no MCP relay yet");
    const table = "┌───┬───┐\n│ a │ b │\n├───┼───┤\n│ 1 │ 2 │\n└───┴───┘";
    assert.deepEqual(await call("convert_ascii_block", { block: table }), {
      kind: "table",
      ok: true,
      reason: "2 columns × 2 rows",
      markdown: "| a | b |\n| --- | --- |\n| 1 | 2 |",
    });
    const diagram = await call("convert_ascii_block", { block: table, mode: "diagram" });
    assert.equal(diagram.kind, "wireframe");
    assert.equal(diagram.ok, true);
    assert.equal(typeof diagram.dsl, "string");
    assert.deepEqual(await call("convert_ascii_block", { block: "│ one row │", mode: "table" }), {
      kind: "table",
      ok: false,
      reason: "no header separator row",
      markdown: null,
    });
    assert.deepEqual(await call("convert_ascii_block", { block: "" }), { error: "block is empty" });
    assert.deepEqual(await call("get_wireframe_prompt"), { version: 1, prompt: WIRE_PROMPT });
  });

  test("with no tab open, insert_wireframe says so", async (t) => {
    if (!client) return t.skip("this build's native side has no MCP relay yet");
    await app.eval(async () => {
      const a = window.__qbApp;
      for (const d of [...a.state.docs]) await a.closeDocument(d.id, true);
    });
    assert.deepEqual(await call("insert_wireframe", { dsl: WIRE_TEMPLATE }), { error: "No active document" });
  });
});
