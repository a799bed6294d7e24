// Wireframe commands against the real X clipboard: the program on xcb under Xvfb with
// openbox (the page needs the focus for clipboard access), xclip owning or reading the
// CLIPBOARD selection. xclip -quiet stays in the foreground while it owns the selection.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import * as esbuild from "esbuild";
import { sleep, startApp, waitFor } from "./harness.mjs";
import { startXSession, xSessionUnavailable } from "./xsession.mjs";

const { WIRE_PROMPT } = await import(
  "data:text/javascript," +
    encodeURIComponent(
      esbuild.buildSync({ entryPoints: ["web/src/wireframe/texts.ts"], bundle: true, format: "esm", write: false, logLevel: "error" })
        .outputFiles[0].text,
    )
);

const TABLE = "┌───┬───┐\n│ a │ b │\n├───┼───┤\n│ 1 │ 2 │\n└───┴───┘";
const LAYOUT = "┌─ Board ──┬──────┐\n│ todo     │ done │\n│ a        │ b    │\n│          │      │\n└──────────┴──────┘";

describe("the X clipboard", { skip: xSessionUnavailable(["Xvfb", "openbox", "xclip", "xprop"]) }, () => {
  let x;
  let app;

  /** Makes xclip own CLIPBOARD with `text`, as another program's copy would. */
  const own = (text) => x.writeSelection(text);

  const lastToast = () => app.eval(() => [...document.querySelectorAll(".qb-toast")].pop()?.textContent ?? null);
  const value = () => app.eval(() => window.__qbApp.editor.getValue());

  /** Clicks through the menu bar as a user would: the top menu, then each entry by its label. */
  async function clickMenu(...labels) {
    for (const [i, label] of labels.entries()) {
      const at = await app.eval(
        (text, top) => {
          const candidates = top
            ? [...document.querySelectorAll("#menubar .qb-menu > button")]
            : [...document.querySelectorAll("#menubar .qb-menu-item")].filter((b) => b.offsetParent !== null);
          const el = candidates.find((b) => (top ? b.textContent : b.querySelector(".qb-menu-label")?.textContent) === text);
          if (!el) return null;
          const r = el.getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
        },
        label,
        i === 0,
      );
      assert.ok(at, `menu entry ${label}`);
      await app.page.mouse.click(at.x, at.y);
    }
  }

  before(async () => {
    x = await startXSession();
    app = await startApp({ env: x.env });
    await app.eval(() => window.__qbApp.setLanguage("en"));
    // The page reaches the clipboard only while its window has the focus.
    await waitFor("the window's focus", () => app.eval(() => document.hasFocus()), 10000);
  });

  after(async () => {
    await app?.close();
    await x?.close();
  });

  test("Copy Instructions for AI leaves exactly the rules on the X clipboard", async () => {
    await own("something else");
    await clickMenu("Tools(T)", "Diagram", "Copy Instructions for AI");
    await waitFor("the copy's toast", async () => (await lastToast()) !== null, 5000);
    assert.equal(await lastToast(), "Copied — paste it into the AI rules file or the start of a chat.");
    assert.equal(x.readSelection(), WIRE_PROMPT);
  });

  test("the menu's convert inserts a table, a diagram, or says why not", async () => {
    await app.eval(() => {
      const a = window.__qbApp;
      a.createDocument({ name: "convert.md", text: "" });
      a.setViewMode("edit");
    });
    await own(TABLE);
    await clickMenu("Tools(T)", "Diagram", "Convert Box Block from Clipboard");
    await waitFor("the table", async () => (await value()).includes("| a | b |"), 5000);
    assert.equal(await value(), "\n| a | b |\n| --- | --- |\n| 1 | 2 |\n");
    assert.equal(await lastToast(), "Converted the box block into a Markdown table.");

    await own(LAYOUT);
    await clickMenu("Tools(T)", "Diagram", "Convert Box Block from Clipboard");
    await waitFor("the diagram", async () => (await value()).includes("```wire"), 5000);
    assert.equal(await lastToast(), "Rebuilt the layout as a wireframe (DSL stays editable).");

    await own("│ only one row │");
    await clickMenu("Tools(T)", "Diagram", "Convert Box Block from Clipboard");
    await waitFor("the toast", async () => (await lastToast())?.startsWith("This layout could not"), 5000);
  });

  test("Ctrl+V with diagrams in the editor converts, and Ctrl+Z gives the text back", async () => {
    await app.eval(() => {
      const a = window.__qbApp;
      a.createDocument({ name: "paste.md", text: "before\n" });
      a.setViewMode("edit");
      if (!a.state.wireframeEdit) a.toggleWireframeEdit();
      a.editor.selectRange(7, 7);
      a.editor.focus();
    });
    await own(TABLE);
    await app.page.keyboard.down("Control");
    await app.page.keyboard.press("v");
    await app.page.keyboard.up("Control");
    await waitFor("the pasted table", async () => (await value()) !== "before\n", 5000);
    assert.equal(await value(), "before\n| a | b |\n| --- | --- |\n| 1 | 2 |");
    assert.equal(await lastToast(), "Converted the pasted box block into a table (Ctrl+Z to undo)");
    await app.page.keyboard.down("Control");
    await app.page.keyboard.press("z");
    await app.page.keyboard.up("Control");
    await sleep(100);
    assert.equal(await value(), "before\n");
  });
});
