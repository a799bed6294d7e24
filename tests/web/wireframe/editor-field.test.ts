import { markdown } from "@codemirror/lang-markdown";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { describe, expect, test } from "vitest";
import { WIRE_TEMPLATE, wireEditorRenderer, wireframeEditorField, type WireDrawing } from "../../../web/src/wireframe";

const diagram = '{"w": 100, "h": 40, "root": {}}';

/** A state holding `doc` with the caret at the "|" mark (removed from the text). */
function stateOf(doc: string, render = wireEditorRenderer("light")): EditorState {
  const caret = doc.indexOf("|");
  return EditorState.create({
    doc: doc.replace("|", ""),
    selection: EditorSelection.cursor(Math.max(0, caret)),
    extensions: [markdown(), wireframeEditorField(render)],
  });
}

/** The replaced ranges as the lines they cover, e.g. "2-4". */
function drawn(state: EditorState): string[] {
  const out: string[] = [];
  for (const source of state.facet(EditorView.decorations)) {
    if (typeof source === "function") continue;
    source.between(0, state.doc.length, (from, to) => {
      out.push(`${state.doc.lineAt(from).number}-${state.doc.lineAt(to).number}`);
    });
  }
  return out;
}

describe("wireframeEditorField", () => {
  test.for([
    { name: "a diagram away from the caret", doc: `|top\n\`\`\`wire\n${diagram}\n\`\`\`\nnext`, lines: ["2-4"] },
    { name: "the caret inside shows the source", doc: `top\n\`\`\`wire\n${diagram}|\n\`\`\`\nnext`, lines: [] },
    { name: "the caret at the fence's line end counts as inside", doc: `top\n\`\`\`wire\n${diagram}\n\`\`\`|\nnext`, lines: [] },
    { name: "the caret on the next line leaves the drawing", doc: `top\n\`\`\`wire\n${diagram}\n\`\`\`\n|next`, lines: ["2-4"] },
    { name: "any case, tildes, a longer closing fence", doc: `|x\n~~~~WireFrame x\n${diagram}\n~~~~~~\n`, lines: ["2-4"] },
    { name: "another language stays source", doc: `|\`\`\`json\n${diagram}\n\`\`\``, lines: [] },
    { name: "a broken diagram stays source", doc: '|```wire\n{"w": 1}\n```', lines: [] },
    { name: "a fence behind a list marker stays source", doc: `|- \`\`\`wire\n  ${diagram}\n  \`\`\``, lines: [] },
    { name: "an unclosed fence to the end", doc: `|x\n\n\`\`\`wiredsl\n${diagram}`, lines: ["3-4"] },
    { name: "two diagrams, one touched", doc: `\`\`\`wire\n${diagram}\n\`\`\`\n\n\`\`\`wire\n${diagram}\n\`\`\`|`, lines: ["1-3"] },
  ])("$name", ({ doc, lines }) => {
    expect(drawn(stateOf(doc))).toEqual(lines);
  });

  test("a moving caret reuses the drawings; a changed body is drawn again", () => {
    const calls: string[] = [];
    const render = (text: string): WireDrawing | null => {
      calls.push(text);
      return wireEditorRenderer("light")(text);
    };
    let state = stateOf(`|a\n\`\`\`wire\n${WIRE_TEMPLATE}\n\`\`\`\nb`, render);
    expect(calls).toHaveLength(1);
    state = state.update({ selection: { anchor: 5 } }).state;
    expect(drawn(state)).toEqual([]);
    state = state.update({ selection: { anchor: 0 } }).state;
    expect(drawn(state)).toEqual(["2-21"]);
    state = state.update({ changes: { from: 0, insert: "z" } }).state;
    expect(calls).toHaveLength(1);
    const at = state.doc.toString().indexOf("720");
    state = state.update({ changes: { from: at, to: at + 3, insert: "640" } }).state;
    expect(calls).toHaveLength(2);
    expect(drawn(state)).toEqual(["2-21"]);
  });

  test("a renderer that throws leaves the editor working, with sources shown", () => {
    const state = stateOf(`|\`\`\`wire\n${diagram}\n\`\`\``, () => {
      throw new RangeError("boom");
    });
    expect(drawn(state)).toEqual([]);
    expect(state.update({ changes: { from: 0, insert: "x" } }).state.doc.line(1).text).toBe("x```wire");
  });
});
