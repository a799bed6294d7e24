import { expect, test } from "vitest";
import { tags } from "@lezer/highlight";
import { editorHighlightStyle } from "../../../web/src/editor";

// A tag takes the style of one rule only; strong text must still come out bold and italic.
test.for([
  { tag: "strong", css: ["font-weight: 700", "font-style: italic"] },
  { tag: "emphasis", css: ["font-style: italic"] },
  { tag: "heading", css: ["font-weight: 600", "color: var(--syn-heading)"] },
  { tag: "lineComment", css: ["font-style: italic", "color: var(--syn-comment)"] },
] as const)("$tag is styled $css", ({ tag, css }) => {
  const cls = editorHighlightStyle.style([tags[tag]]);
  expect(cls).toBeTruthy();
  const rules = editorHighlightStyle.module!.getRules();
  const rule = rules.split("\n").find((r) => r.startsWith(`.${cls} `) || r.startsWith(`.${cls}{`)) ?? "";
  for (const part of css) expect(rule.replace(/\s+/g, " ")).toContain(part);
});
