import {beforeAll, describe, expect, test} from "vitest"
import {loadCodeLanguage, renderMarkdown, renderOptions, type RenderOptions} from "../../../web/src/markdown"
import {IncrementalRenderer, type BlockSplice} from "../../../web/src/markdown/incremental"
import {loadMathRenderer} from "../../../web/src/markdown/math"
import {SAMPLE} from "./sample"

beforeAll(async () => {
  await loadMathRenderer()
  await loadCodeLanguage("js")
})

/** A small seeded generator, so a failure replays. */
function random(seed: number) {
  return () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648
}

/** The blocks after a splice, as the page applies it: the replaced ones out, the new ones in, later ones moved. */
function apply(blocks: string[], splice: BlockSplice): string[] {
  const shifted = blocks.slice(splice.from + splice.removed).map((html) =>
    html.replace(/ data-line="(\d+)" data-line-end="(\d+)"/g, (_, a, b) => ` data-line="${Number(a) + splice.shift}" data-line-end="${Number(b) + splice.shift}"`))
  return [...blocks.slice(0, splice.from), ...splice.added, ...shifted]
}

// Pieces that change how the lines around them parse: openers and closers of every kind.
const PIECES = ["## Head", "", "plain words", "$$", "$$ x $$", "```", "~~~", "- item", "  - deeper", "> q", "| x | y |", "|---|---|",
  "===", "---", "$a$ b", "    code", "1. n", "2) m", "[ref]: https://r.example", "[ref] and [x][ref]", "│ │", "┌─┐", "  ", "\t- tab", "***"]

describe("rendering block by block", () => {
  test.for([
    {name: "breaks on, coloured code", options: {...renderOptions(true), colourCode: true}, seed: 42},
    {name: "breaks off", options: renderOptions(false), seed: 7},
    {name: "dark pictures, diagrams off", options: {...renderOptions(true, "dark"), diagrams: false}, seed: 99},
  ])("after every edit the blocks are exactly the whole render ($name)", ({options, seed}) => {
    const next = random(seed)
    const lines = [...SAMPLE.split("\n"), "", ...SAMPLE.split("\n")]
    const renderer = new IncrementalRenderer()
    const whole = (text: string) => renderMarkdown(text, options as RenderOptions)
    let blocks = apply([], renderer.render(lines.join("\n"), options))
    expect(blocks.join("")).toBe(whole(lines.join("\n")))
    let partial = 0
    for (let step = 0; step < 400; step++) {
      const at = Math.floor(next() * lines.length)
      const kind = Math.floor(next() * 6)
      const piece = PIECES[Math.floor(next() * PIECES.length)]!
      if (kind === 0) lines.splice(at, 0, piece)
      else if (kind === 1 && lines.length > 5) lines.splice(at, 1 + Math.floor(next() * 3))
      else if (kind === 2) lines[at] = (lines[at] ?? "") + (next() < 0.5 ? "x" : " *y*")
      else if (kind === 3) lines.splice(at, 0, "", piece, "")
      else if (kind === 4 && lines[at]) lines[at] = lines[at]!.slice(1)
      else lines[at] = piece
      const text = lines.join("\n")
      const splice = renderer.render(text, options)
      if (splice.from > 0 || splice.from + splice.removed < blocks.length) partial++
      blocks = apply(blocks, splice)
      const expected = whole(text)
      if (blocks.join("") !== expected) {
        throw new Error(`step ${step} (${kind} ${JSON.stringify(piece)} at ${at}) differs from a whole render:\n${text}`)
      }
    }
    // Most edits are rendered in part, or this proves nothing about the partial renders.
    expect(partial).toBeGreaterThan(200)
  })

  // Edits whose effect reaches back to the block before the edited one, or far ahead.
  test.for([
    {name: "a delimiter row taken out: the header row joins the paragraph before", before: "intro\n\npara\n| a | b |\n|---|---|\n| 1 | 2 |\n\nend", after: "intro\n\npara\n| a | b |\n| 1 | 2 |\n\nend"},
    {name: "a delimiter row put in: the paragraph ends before the table", before: "intro\n\npara\n| a | b |\n\nend", after: "intro\n\npara\n| a | b |\n|---|---|\n\nend"},
    {name: "a line after a quote joins it lazily", before: "x\n\n> q\n\nnext", after: "x\n\n> q\nnext"},
    {name: "an indented line after a blank joins the list item", before: "x\n\n- a\n\nb\n\nc", after: "x\n\n- a\n\n  b\n\nc"},
    {name: "an underline makes the paragraph a heading", before: "x\n\npara\n\nafter", after: "x\n\npara\n---\n\nafter"},
    {name: "an opened fence takes the rest", before: "a\n\nb\n\nc\n\nd", after: "a\n\n```\nb\n\nc\n\nd"},
    {name: "a closing fence taken out", before: "a\n\n```\nb\n```\n\nc\n\nd", after: "a\n\n```\nb\n\n\nc\n\nd"},
    {name: "a closing $$ far below an open one", before: "text\n$$ x\n\npara\n\nmore\n\nlast", after: "text\n$$ x\n\npara\n\nmore\n$$\n\nlast"},
    {name: "a reference defined below a use", before: "see [r]\n\npara\n\nend", after: "see [r]\n\npara\n\n[r]: https://r.example\n\nend"},
    {name: "the blank line between two paragraphs taken out", before: "a\n\nb\n\nc", after: "a\nb\n\nc"},
  ])("$name", ({before, after}) => {
    const renderer = new IncrementalRenderer()
    const blocks = apply(apply([], renderer.render(before)), renderer.render(after))
    expect(blocks.join("")).toBe(renderMarkdown(after))
  })

  test("typing on one line renders only its block; an inserted line moves the later blocks", () => {
    const renderer = new IncrementalRenderer()
    const text = (middle: string) => ["# A", "", "para a", "", middle, "", "para c", "", "para d"].join("\n")
    renderer.render(text("para b"))
    const typed = renderer.render(text("para bx"))
    // The block before is parsed again (it could have run on into the edited one) and comes out the same.
    expect(typed).toMatchObject({removed: typed.added.length, shift: 0})
    expect(typed.added.at(-1)).toBe('<p data-line="4" data-line-end="4">para bx</p>\n')
    expect(typed.from + typed.removed).toBeLessThanOrEqual(3)
    const entered = renderer.render(text("para bx\n\nnew"))
    expect(entered.shift).toBe(2)
    // The last block is not rendered again.
    expect(entered.from + entered.removed).toBeLessThanOrEqual(4)
  })

  test("in a document with link references a changed definition changes its uses far above", () => {
    const renderer = new IncrementalRenderer()
    const text = (target: string) => ["see [it]", "", "para", "", "more", "", `[it]: ${target}`].join("\n")
    let blocks = apply([], renderer.render(text("https://x.example")))
    blocks = apply(blocks, renderer.render(text("https://y.example")))
    expect(blocks.join("")).toBe(renderMarkdown(text("https://y.example")))
    expect(blocks[0]).toContain("https://y.example")
  })

  test("the same text again changes nothing", () => {
    const renderer = new IncrementalRenderer()
    renderer.render(SAMPLE)
    expect(renderer.render(SAMPLE)).toEqual({from: 0, removed: 0, added: [], shift: 0})
  })
})
