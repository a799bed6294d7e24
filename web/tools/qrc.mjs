// Writes a Qt resource collection listing every file of a built front end, so that the
// executable embeds exactly what the build produced.
import { readdirSync, statSync, writeFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";

const [root, out] = process.argv.slice(2);
if (!root || !out) {
  console.error("usage: node web/tools/qrc.mjs <distDir> <out.qrc>");
  process.exit(2);
}
const base = resolve(root);
const files = [];
(function walk(dir) {
  for (const name of readdirSync(dir).sort()) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) walk(full);
    else files.push(relative(base, full).split("\\").join("/"));
  }
})(base);
if (!files.includes("index.html")) {
  console.error(`${root} holds no index.html`);
  process.exit(1);
}
const esc = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
const lines = files.map((f) => `    <file alias="${esc(f)}">${esc(join(base, f))}</file>`);
writeFileSync(out, `<!DOCTYPE RCC><RCC version="1.0">\n  <qresource prefix="/web">\n${lines.join("\n")}\n  </qresource>\n</RCC>\n`);
