// @vitest-environment happy-dom
import {expect, test} from "vitest"
import {highlightCode, highlightCodeBlocks, loadCodeLanguage, renderMarkdown} from "../../../web/src/markdown"

const pythonCode = 'def f(x):\n    return x < 1 and "a&b"  # </code><script>alert(1)</script>\n'

function preview(markdown: string): HTMLElement {
  const element = document.createElement("div")
  element.innerHTML = renderMarkdown(markdown)
  return element
}

test("a block in a known language gets classed spans and keeps its exact text", async () => {
  const element = preview("```py\n" + pythonCode + "```\n\n```text\nplain <b>\n```\n\n```nosuchlang\nx = 1\n```\n\n    def indented(): pass\n")
  await highlightCodeBlocks(element)
  const [python, text, unknown, indented] = Array.from(element.querySelectorAll("pre"), pre => pre.firstElementChild!)

  expect(python.textContent).toBe(pythonCode)
  const classed = Array.from(python.querySelectorAll("span"), span => [span.className, span.textContent])
  expect(classed).toEqual(expect.arrayContaining([
    ["tok-keyword", "def"], ["tok-func", "f"], ["tok-keyword", "return"], ["tok-number", "1"],
    ["tok-string", '"a&b"'], ["tok-comment", "# </code><script>alert(1)</script>"],
  ]))
  expect(element.querySelector("script")).toBeNull()

  for (const plain of [text, unknown, indented]) expect(plain.children).toHaveLength(0)
  expect(text.textContent).toBe("plain <b>\n")
  expect(element.querySelectorAll("pre[data-lang]")).toHaveLength(3)
})

test("highlightCode waits for its language to load", async () => {
  expect(highlightCode("fn main() {}", "rs")).toBeNull()
  expect(await loadCodeLanguage("RS")).not.toBeNull()
  expect(highlightCode("fn main() {}", "Rs")).toContain('<span class="tok-keyword">fn</span>')
  expect(await loadCodeLanguage("plaintext")).toBeNull()
  expect(highlightCode("fn", "plaintext")).toBeNull()
})

test("every block of a language is coloured once it has loaded", async () => {
  const element = preview("```JSON\n[1]\n```\n\n```json\n{\"a\": true}\n```")
  await highlightCodeBlocks(element)
  expect(Array.from(element.querySelectorAll("code"), code => code.querySelectorAll("span.tok-number").length)).toEqual([1, 1])
})
