// Print layout in the real web view: a Markdown document of about 1,000 A4 sheets (headings,
// CJK and Latin prose, lists, code, tables, quotes, formulas) and a plain text of 50,000 lines
// cut into sheets by the page's pagination, each beside one layout of the same HTML or text in
// the same measuring container, in the same run. Also the Markdown document at a tenth of the
// size, to show that the layout grows with the document, not faster.
// Aims: Markdown within 5x of its single layout, plain text within 10x, 1,000 sheets within
// 12x of 100. Figures only, no pass/fail.
// Usage: QUILLBOOK_BIN=build/quillbook node bench/print-layout.mjs [runs]
import { startApp } from "../tests/e2e/harness.mjs";
import { seededProse } from "./lib.mjs";

const RUNS = Number(process.argv[2] ?? 3);
const PLAIN_LINES = 50_000;

/** A deterministic Markdown document of `sections` sections, about one A4 sheet each. */
function markdownText(sections) {
  const { sentence, cjk } = seededProse(7);
  const out = [];
  for (let s = 0; s < sections; s++) {
    out.push(`## ${s + 1}. ${sentence(3)}`, "");
    out.push(`${sentence(40)} with **bold**, \`code\` and $x_${s % 50}^2$.`, "");
    out.push(cjk(180), "");
    out.push(`- ${sentence(8)}`, `- ${cjk(30)}`, `  - ${sentence(6)}`, "");
    out.push("```js", `function f${s}(a, b) {`, `  const c = a * ${s} + b; // ${sentence(3)}`, "  return c;", "}", "```", "");
    out.push("| key | value | note |", "|---|---|---|");
    for (let r = 0; r < 4; r++) out.push(`| ${s}.${r} | ${sentence(2)} | ${cjk(8)} |`);
    out.push("");
    out.push(`> ${sentence(18)}`, "");
    if (s % 3 === 0) out.push("$$", `\\sum_{i=1}^{${s + 1}} i^2 = \\frac{n(n+1)(2n+1)}{6}`, "$$", "");
  }
  return out.join("\n");
}

function plainText(lines) {
  let seed = 3;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const out = [];
  for (let i = 0; i < lines; i++) {
    const r = next() % 10;
    out.push(r === 0 ? "" : r < 7 ? `${i}: ${"text ".repeat(2 + (next() % 14))}` : `${i}: ${"文字".repeat(5 + (next() % 40))}`);
  }
  return out.join("\n");
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const app = await startApp();
try {
  await app.eval(() => window.__qbApp.printModule());
  const measure = (kind, text) =>
    app.eval(
      async (kind, text, runs) => {
        const print = await window.__qbApp.printModule();
        const host = document.getElementById("print-host");
        const settings = print.loadPrintSettings();
        const doc = { name: "bench", mode: kind, text };
        print.preparePrint(host, doc, { breaks: true, settings });
        const sheets = host.querySelectorAll(".print-page").length;
        // The rendered HTML, as the layout receives it.
        const pagination = [];
        const single = [];
        const html = kind === "markdown" ? print.printHtml(text, { breaks: true }) : "";
        for (let i = 0; i < runs; i++) {
          // The layout: the rendered document in the measuring host, cut into sheets.
          host.replaceChildren();
          const source = document.createElement(kind === "markdown" ? "div" : "pre");
          source.className = kind === "markdown" ? "markdown-body" : "print-text";
          if (kind === "markdown") source.innerHTML = html;
          else source.textContent = text;
          host.append(source);
          host.classList.add("print-measuring");
          await new Promise((r) => setTimeout(r, 0));
          const t0 = performance.now();
          print.paginatePrintHost(host, { docName: "bench", settings });
          pagination.push(performance.now() - t0);

          // The baseline: the same content laid out once, at the body's width, in the same host.
          host.replaceChildren();
          const body = document.createElement("div");
          body.className = "print-page-body";
          body.style.cssText = "width: 180mm; height: auto";
          if (kind === "markdown") {
            const content = document.createElement("div");
            content.className = "print-page-content";
            content.innerHTML = html;
            body.append(content);
          } else {
            const pre = document.createElement("pre");
            pre.className = "print-text";
            pre.textContent = text;
            body.append(pre);
          }
          await new Promise((r) => setTimeout(r, 0));
          const b0 = performance.now();
          host.append(body);
          void body.offsetHeight;
          single.push(performance.now() - b0);
          host.classList.remove("print-measuring");
        }
        host.replaceChildren();
        return { sheets, pagination, single };
      },
      kind,
      text,
      RUNS,
    );

  const report = (label, r, aim) => {
    const p = median(r.pagination);
    const s = median(r.single);
    console.log(
      `${label.padEnd(34)} ${String(r.sheets).padStart(5)} sheets  pagination ${p.toFixed(0).padStart(6)} ms` +
        `  one layout ${s.toFixed(0).padStart(5)} ms  ratio ${(p / s).toFixed(2)}x (aim ${aim}x)`,
    );
    return p;
  };
  const md1000 = await measure("markdown", markdownText(1500));
  const md100 = await measure("markdown", markdownText(150));
  const plain = await measure("plain", plainText(PLAIN_LINES));
  const big = report("Markdown, 1,500 sections", md1000, 5);
  const small = report("Markdown, 150 sections", md100, 5);
  report(`plain text, ${PLAIN_LINES} lines`, plain, 10);
  console.log(`growth: the larger document takes ${(big / small).toFixed(2)}x the time of the smaller (aim within 12x)`);
} finally {
  await app.close();
}
