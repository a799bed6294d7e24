// Renders a ~1 MB Markdown document with code and math through the page's Markdown pipeline
// and through plain markdown-it with the same options, and prints the figures side by side:
// the first render of each in a fresh process (nothing compiled, the pipeline's caches
// empty), several fresh processes of each taken in turn; then repeated renders in one
// process (KaTeX output is cached per formula). Figures only, no pass/fail.
//
//   node bench/render-node.mjs [runs]
import {build} from "esbuild"
import markdownIt from "markdown-it"
import {execFileSync} from "node:child_process"
import {mkdirSync, mkdtempSync, rmSync} from "node:fs"
import {tmpdir} from "node:os"
import {fileURLToPath, pathToFileURL} from "node:url"
import path from "node:path"

const self = fileURLToPath(import.meta.url)
const root = path.dirname(path.dirname(self))
const child = process.argv[2] === "--first" ? process.argv[3] : null
const runs = child ? 1 : Number(process.argv[2]) || 7

const outDir = child ? process.argv[4] : mkdtempSync(path.join(tmpdir(), "quillbook-bench-"))
const outFile = path.join(outDir, "markdown.mjs")
if (!child) {
  mkdirSync(outDir, {recursive: true})
  await build({
    entryPoints: [path.join(root, "web/src/markdown/index.ts")],
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    outfile: outFile,
    logLevel: "warning",
  })
}
const pipeline = await import(pathToFileURL(outFile).href)
// KaTeX loads on demand on the page; here it is in before any clock starts.
await pipeline.loadMathRenderer()

const FORMULAS = [
  String.raw`E = mc^2`, String.raw`\frac{a}{b} + \sqrt{x^2 + y^2}`, String.raw`\sum_{i=1}^{n} i = \frac{n(n+1)}{2}`,
  String.raw`\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt{\pi}}{2}`, String.raw`\alpha + \beta \le \gamma`,
  String.raw`\mathbf{A}\mathbf{x} = \mathbf{b}`, String.raw`\lim_{h \to 0} \frac{f(x+h) - f(x)}{h}`,
  String.raw`\binom{n}{k} = \frac{n!}{k!(n-k)!}`,
]

function section(i) {
  const f = FORMULAS[i % FORMULAS.length]
  return `## Section ${i}

Paragraph ${i} mentions $${f}$ and $x_{${i % 400}}$ inline, with **bold**, *emphasis*, \`code\`
and a link to https://example.org/page/${i}. It goes on for a while so that the
text outweighs the markup, as prose in real notes does; see also [the index](#s${i}).

$$
${FORMULAS[(i + 3) % FORMULAS.length]} \\quad (${i % 50})
$$

- item one of ${i}
- item two with $\\pi r^2$
  - nested item

| name | value | note |
|------|------:|------|
| a${i} | ${i * 3} | first |
| b${i} | ${i * 7} | second |

\`\`\`${i % 2 ? "python" : "js"}
def area_${i}(r):
    return 3.14159 * r * r  # circle ${i}
\`\`\`

> A quoted remark number ${i}, followed by a second line
> that continues it.

`
}

let doc = "# Benchmark document\n\n"
for (let i = 0; doc.length < 1_000_000; i++) doc += section(i)

const plain = markdownIt("default", {html: false, linkify: true, breaks: true, typographer: false})

function time(fn) {
  const start = performance.now()
  fn()
  return performance.now() - start
}
const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

if (child) {
  // One first render in this fresh process, printed for the parent.
  const render = child === "pipeline" ? () => pipeline.renderMarkdown(doc) : () => plain.render(doc)
  process.stdout.write(String(time(render)))
  process.exit(0)
}

// First renders, each in a fresh process, the two kinds in turn.
const firstPipeline = [], firstPlain = []
for (let r = 0; r < runs; r++) {
  for (const [kind, list] of [["pipeline", firstPipeline], ["markdown-it", firstPlain]]) {
    list.push(Number(execFileSync(process.execPath, [self, "--first", kind, outDir], {encoding: "utf8"})))
  }
}

const coldMs = time(() => pipeline.renderMarkdown(doc))
const pipelineMs = [], plainMs = []
time(() => plain.render(doc))
// Interleaved, so drift in the machine's speed hits both sides alike.
for (let r = 0; r < runs; r++) {
  pipelineMs.push(time(() => pipeline.renderMarkdown(doc)))
  plainMs.push(time(() => plain.render(doc)))
}
const outlineMs = time(() => pipeline.extractOutline(doc))

rmSync(outDir, {recursive: true, force: true})

const fmt = ms => ms.toFixed(1).padStart(8) + " ms"
const ratio = (a, b) => (a / b).toFixed(2).padStart(8) + "x"
console.log(`document: ${(doc.length / 1e6).toFixed(2)} M chars, ${runs} runs each`)
console.log(`first render in a fresh process, median: pipeline ${fmt(median(firstPipeline))}, markdown-it alone ${fmt(median(firstPlain))}`)
console.log(`ratio first pipeline / first markdown-it: ${ratio(median(firstPipeline), median(firstPlain))} (aim: within 1.5x)`)
console.log(`  the same first render beside markdown-it alone warm: ${ratio(median(firstPipeline), median(plainMs))}`)
console.log(`pipeline, first render here (caches empty):                       ${fmt(coldMs)}`)
console.log(`pipeline, median:                      ${fmt(median(pipelineMs))}`)
console.log(`markdown-it alone, median:             ${fmt(median(plainMs))}`)
console.log(`ratio pipeline / markdown-it:          ${ratio(median(pipelineMs), median(plainMs))}`)
console.log(`outline (one parse):                   ${fmt(outlineMs)}`)
