import {beforeAll, describe, expect, test} from "vitest"
import {loadMathRenderer} from "../../../web/src/markdown/math"
import {
  createMarkdownRenderer,
  DEFAULT_MATH_LIMITS,
  registerFenceRenderer,
  renderMarkdown,
  renderOptions,
  type RenderOptions,
} from "../../../web/src/markdown"

beforeAll(() => loadMathRenderer())

// Formulas show as [I:tex] / [D:tex], so the table reads what the math rules
// hand to the math renderer rather than KaTeX's markup.
const fakeMath = (tex: string, display: boolean) => `[${display ? "D" : "I"}:${tex}]`
const withBreaks = createMarkdownRenderer(fakeMath, true)
const withoutBreaks = createMarkdownRenderer(fakeMath, false)

// Registered once for the whole file: the registry lives for the page's life.
registerFenceRenderer(language => {
  if (language === "boom") throw new Error("renderer bug")
  return null
})
registerFenceRenderer((language, content, line) =>
  language === "wire" ? `<figure class="wire" data-from="${line}">${content.length}</figure>\n` : null)
registerFenceRenderer(language => (language === "wire" ? "<p>never asked</p>" : null))

const p = (line: number, html: string, end = line) => `<p data-line="${line}" data-line-end="${end}">${html}</p>\n`

describe("rendering", () => {
  test.for([
    // math inline
    {name: "inline formula", md: "a $x$ b", html: p(0, "a [I:x] b")},
    {name: "space after opening dollar", md: "$ x$", html: p(0, "$ x$")},
    {name: "escaped opening dollar", md: String.raw`\$x$`, html: p(0, "$x$")},
    {name: "escaped closing dollar is skipped", md: String.raw`$a\$b$ c`, html: p(0, String.raw`[I:a\$b] c`)},
    {name: "even backslashes do not escape", md: String.raw`\\$x$`, html: p(0, "\\[I:x]")},
    {name: "unclosed dollar", md: "costs $5", html: p(0, "costs $5")},
    {name: "closing dollar on the next line", md: "$a\nb$", html: p(0, "$a<br>\nb$", 1)},
    {name: "blank formula", md: "$ $ and $  $", html: p(0, "$ $ and $  $")},
    {name: "closing dollar after a space", md: "$a $ b", html: p(0, "[I:a ] b")},
    {name: "closing dollar first of a pair", md: "$a$$b$", html: p(0, "[I:a][I:b]")},
    {name: "double dollars inside a sentence stay text", md: "so $$x$$ here", html: p(0, "so $$x$$ here")},
    {name: "code span hides dollars", md: "`$x$` $y$", html: p(0, "<code>$x$</code> [I:y]")},
    {name: "formula in a table cell", md: "|$a$|\n|-|\n|$b$|", html:
      '<div class="table-wrap" data-line="0" data-line-end="2"><table>\n' +
      '<thead data-line="0" data-line-end="0">\n<tr data-line="0" data-line-end="0">\n<th>[I:a]</th>\n</tr>\n</thead>\n' +
      '<tbody data-line="2" data-line-end="2">\n<tr data-line="2" data-line-end="2">\n<td>[I:b]</td>\n</tr>\n</tbody>\n' +
      "</table></div>\n"},

    // math block
    {name: "one-line display formula", md: "$$x^2$$", html: '<p class="math-block" data-line="0" data-line-end="0">[D:x^2]</p>\n'},
    {name: "one-line formula closes at the last pair", md: "$$ a $$ b $$", html: '<p class="math-block" data-line="0" data-line-end="0">[D:a $$ b]</p>\n'},
    {name: "multi-line formula drops text after the close", md: "$$ a\nb\nc $$ gone\nnext", html:
      '<p class="math-block" data-line="0" data-line-end="2">[D:a\nb\nc]</p>\n' + p(3, "next")},
    {name: "formula interrupts a paragraph", md: "text\n$$\nx\n$$", html: p(0, "text") + '<p class="math-block" data-line="1" data-line-end="3">[D:x]</p>\n'},
    {name: "unclosed block stays text", md: "$$\na\n\nb", html: p(0, "$$<br>\na", 1) + p(3, "b")},
    {name: "formula inside a block quote", md: "> $$\n> x\n> $$\n\nafter", html:
      '<blockquote data-line="0" data-line-end="2">\n<p class="math-block" data-line="0" data-line-end="2">[D:x]</p>\n</blockquote>\n' + p(4, "after")},
    {name: "block quote end leaves the formula unclosed", md: "> $$\n> x\n\n$$", html:
      '<blockquote data-line="0" data-line-end="1">\n' + p(0, "$$<br>\nx", 1) + "</blockquote>\n" + p(3, "$$")},
    {name: "leaving a list item leaves the formula unclosed", md: "- $$\n  x\n\nend $$", html:
      '<ul data-line="0" data-line-end="2">\n<li data-line="0" data-line-end="2">$$<br>\nx</li>\n</ul>\n' + p(3, "end $$")},
    {name: "four-space indent does not open a formula", md: "text\n    $$x$$", html: p(0, "text<br>\n$$x$$", 1)},

    // line attributes
    {name: "nested list after a hidden paragraph", md: "- a\n  - b", html:
      '<ul data-line="0" data-line-end="1">\n<li data-line="0" data-line-end="1">a\n' +
      '<ul data-line="1" data-line-end="1">\n<li data-line="1" data-line-end="1">b</li>\n</ul>\n</li>\n</ul>\n'},
    {name: "heading, rule and quote", md: "# T\n\n---\n> q", html:
      '<h1 data-line="0" data-line-end="0">T</h1>\n<hr data-line="2" data-line-end="2">\n' +
      '<blockquote data-line="3" data-line-end="3">\n' + p(3, "q") + "</blockquote>\n"},
    {name: "inline tags get none", md: "**b** [l](https://x.org)", html: p(0, '<strong>b</strong> <a href="https://x.org">l</a>')},

    // fences
    {name: "fence with a language", md: '```py title="x"\na < "b" & c\n```', html:
      '<pre data-line="0" data-line-end="2" data-lang="py"><code class="language-py">a &lt; &quot;b&quot; &amp; c\n</code></pre>\n'},
    {name: "fence language is escaped", md: '```a"><b\nx\n```', html:
      '<pre data-line="0" data-line-end="2" data-lang="a&quot;&gt;&lt;b"><code class="language-a&quot;&gt;&lt;b">x\n</code></pre>\n'},
    {name: "fence without a language", md: "```\nx\n```", html: '<pre data-line="0" data-line-end="2"><code>x\n</code></pre>\n'},
    {name: "registered renderer answers", md: "text\n\n```wire\n{}\n```", html: p(0, "text") + '<figure class="wire" data-from="2">3</figure>\n'},
    {name: "failing renderer falls back", md: "```boom\nx\n```", html: '<pre data-line="0" data-line-end="2" data-lang="boom"><code class="language-boom">x\n</code></pre>\n'},
    {name: "indented code has no language", md: "    a <b>\n", html: '<pre data-line="0" data-line-end="0"><code>a &lt;b&gt;\n</code></pre>\n'},

    // box-drawing paragraphs
    {name: "two of three lines drawn", md: "┌─┐\n│a│ <x>\nend", html: '<pre data-line="0" data-line-end="2"><code>┌─┐\n│a│ &lt;x&gt;\nend</code></pre>\n'},
    {name: "one drawn line stays a paragraph", md: "a ─ b\nc", html: p(0, "a ─ b<br>\nc", 1)},
    {name: "two of five lines suffice", md: "┌\na\nb\nc\n└", html: '<pre data-line="0" data-line-end="4"><code>┌\na\nb\nc\n└</code></pre>\n'},
    {name: "first line keeps its indentation", md: "  ┌─┐\n  └─┘", html: '<pre data-line="0" data-line-end="1"><code>  ┌─┐\n  └─┘</code></pre>\n'},
    {name: "sketch inside a list item", md: "- ┌─┐\n  └─┘", html:
      '<ul data-line="0" data-line-end="1">\n<li data-line="0" data-line-end="1">\n<pre data-line="0" data-line-end="1"><code>┌─┐\n└─┘</code></pre>\n</li>\n</ul>\n'},
    {name: "sketch inside a block quote", md: "> ╔╗\n> ╚╝", html:
      '<blockquote data-line="0" data-line-end="1">\n<pre data-line="0" data-line-end="1"><code>╔╗\n╚╝</code></pre>\n</blockquote>\n'},

    // tables and breaks
    {name: "table is wrapped", md: "a|b\n-|-", html:
      '<div class="table-wrap" data-line="0" data-line-end="1"><table>\n<thead data-line="0" data-line-end="0">\n' +
      '<tr data-line="0" data-line-end="0">\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n</table></div>\n'},
    {name: "breaks off joins lines", md: "a\nb", breaks: false, html: p(0, "a\nb", 1)},
    {name: "line breaks in table cells", md: "a<br>b|c<br/>d\n-|-\ne<br />f|`g<br>` \\<br> h<br >i<BR>j", html:
      '<div class="table-wrap" data-line="0" data-line-end="2"><table>\n<thead data-line="0" data-line-end="0">\n' +
      '<tr data-line="0" data-line-end="0">\n<th>a<br>\nb</th>\n<th>c<br>\nd</th>\n</tr>\n</thead>\n' +
      '<tbody data-line="2" data-line-end="2">\n<tr data-line="2" data-line-end="2">\n<td>e<br>\nf</td>\n' +
      "<td><code>g&lt;br&gt;</code> &lt;br&gt; h&lt;br &gt;i&lt;BR&gt;j</td>\n</tr>\n</tbody>\n</table></div>\n"},
    {name: "outside tables a break tag stays text", md: "a<br>b\n\n- c<br/>", html:
      p(0, "a&lt;br&gt;b") + '<ul data-line="2" data-line-end="2">\n<li data-line="2" data-line-end="2">c&lt;br/&gt;</li>\n</ul>\n'},

    // safety of the configuration
    {name: "raw HTML is text", md: "<script>x</script> <img src=x onerror=y>", html:
      p(0, "&lt;script&gt;x&lt;/script&gt; &lt;img src=x onerror=y&gt;")},
    {name: "script link targets are refused", md: "[a](javascript:alert(1))", html: p(0, "[a](javascript:alert(1))")},
    {name: "URLs are linked", md: "see https://x.org", html: p(0, 'see <a href="https://x.org">https://x.org</a>')},
  ])("$name", ({md, html, breaks}) => {
    expect((breaks === false ? withoutBreaks : withBreaks).render(md)).toBe(html)
  })
})

describe("default renderer", () => {
  test("formulas go through KaTeX", () => {
    expect(renderMarkdown("$x$")).toMatch(/^<p data-line="0" data-line-end="0"><span class="katex">/)
    expect(renderMarkdown("$$x$$")).toMatch(/^<p class="math-block" data-line="0" data-line-end="0"><span class="katex-display">/)
  })

  test("a bad formula shows its escaped source in an error span", () => {
    const html = renderMarkdown(String.raw`$\frac{<img src=x onerror=alert(1)>$`)
    expect(html).toContain('class="katex-error"')
    expect(html).toContain(String.raw`>\frac{&lt;img src=x onerror=alert(1)&gt;</span>`)
    expect(html).not.toContain("<img")
  })

  test("untrusted KaTeX commands do not become links", () => {
    expect(renderMarkdown(String.raw`$\href{javascript:alert(1)}{x}$`)).not.toContain("<a")
  })

  test("the breaks setting comes with each text: nothing is left behind for the next render", () => {
    expect(renderMarkdown("a\nb")).toContain("a<br>\nb")
    expect(renderMarkdown("a\nb", renderOptions(false))).toContain("<p data-line=\"0\" data-line-end=\"1\">a\nb</p>")
    expect(renderMarkdown("a\nb", renderOptions(true))).toContain("a<br>\nb")
    expect(renderMarkdown("a\nb")).toContain("a<br>\nb")
  })
})

describe("formula limits", () => {
  // The sizes in KaTeX's inline styles, in em.
  const sizes = (html: string) =>
    [...html.matchAll(/(?:height|top|margin-right|border-(?:top|right)-width):\s*(-?[\d.]+)em/g)].map(m => Math.abs(Number(m[1])))
  const largest = (html: string) => Math.max(0, ...sizes(html))
  // Twenty rows per \r, a hundred \r per \t: a short formula asking for tens of thousands of rows.
  const rows = String.raw`\[1em]`.repeat(20)
  const multiplied = String.raw`\def\r{${rows}}\def\s{\r\r\r\r\r\r\r\r\r\r}\def\t{\s\s\s\s\s\s\s\s\s\s}` +
    String.raw`\begin{matrix}\t\t\t\t\t\t\t\t\t\end{matrix}`

  test.for([
    {name: "a rule", tex: String.raw`\rule{1em}{100000em}`},
    {name: "a row gap", tex: String.raw`\begin{matrix}a\\[50000cm]b\end{matrix}`},
    {name: "a raised box", tex: String.raw`\raisebox{90000em}{x}`},
    {name: "a kern", tex: String.raw`a\kern80000em b`},
  ])("sizes written in a formula are capped: $name", ({tex}) => {
    const html = renderMarkdown(`$$${tex}$$`)
    expect(html).toContain('class="katex-display"')
    // A few em of the formula's own boxes come on top of the capped size.
    expect(largest(html)).toBeLessThan(30)
  })

  test.for([
    {name: "an endless macro", tex: String.raw`\def\a{\a}\a`},
    {name: "a macro doubling itself", tex: String.raw`\def\a{xx}\def\b{\a\a}\def\c{\b\b}\def\d{\c\c}\def\e{\d\d}\def\f{\e\e}\def\g{\f\f}\def\h{\g\g}\def\i{\h\h}\def\j{\i\i}\def\k{\j\j}\k`},
    {name: "macros multiplying rows", tex: multiplied},
  ])("a formula that would expand without bound shows as its source: $name", ({tex}) => {
    const html = renderMarkdown(`$$${tex}$$`)
    expect(html).toMatch(/^<p class="math-block" data-line="0" data-line-end="0"><span class="katex-error"/)
    expect(html.length).toBeLessThan(4 * tex.length + 200)
  })

  test.for([
    {name: "a 30 by 30 matrix", tex: String.raw`\begin{bmatrix}` +
      Array.from({length: 30}, (_, i) => Array.from({length: 30}, (_, j) => `a_{${i}${j}}`).join("&")).join(String.raw`\\`) + String.raw`\end{bmatrix}`},
    {name: "sixty fractions of roots", tex: Array.from({length: 60}, (_, i) => String.raw`\frac{\sqrt{a_${i}}}{\sqrt[3]{b_${i}}}`).join("+")},
    {name: "thirty nested roots", tex: "\\sqrt{".repeat(30) + "x" + "}".repeat(30)},
    {name: "a macro used a few times", tex: String.raw`\def\R{\mathbb{R}}\R^n\times\R^m\to\R`},
    {name: "modest spacing", tex: String.raw`\begin{aligned}a&=b\\[2em]c&=d\end{aligned}\rule{0pt}{3em}\hspace{5em}`},
  ])("real formulas render in full: $name", ({tex}) => {
    const html = renderMarkdown(`$$${tex}$$`)
    expect(html).toContain('class="katex-display"')
    expect(html).not.toContain("katex-error")
  })

  test("the limits come with each text", () => {
    const tight: RenderOptions = {breaks: true, math: {...DEFAULT_MATH_LIMITS, maxSize: 2}}
    const tex = String.raw`$\rule{1em}{7em}$`
    expect(sizes(renderMarkdown(tex))).toContain(7)
    expect(sizes(renderMarkdown(tex, tight))).not.toContain(7)
    expect(sizes(renderMarkdown(tex, tight))).toContain(2)
    expect(sizes(renderMarkdown(tex))).toContain(7)
  })
})
