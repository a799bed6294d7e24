import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { RangeSetBuilder, StateField, type EditorState, type Extension } from "@codemirror/state";
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view";
import { isWireLanguage, parseWireframe } from "./model";
import { renderWireframeSvg, type WirePaletteName } from "./svg";

/** How long one update may parse the document for diagrams, in ms. */
export const WIRE_PARSE_BUDGET_MS = 80;

/** A drawn diagram: its SVG text and its canvas size in pixels. */
export interface WireDrawing {
  svg: string;
  w: number;
  h: number;
}

/** Draws a fence's body, or answers null when it is no diagram. Must not throw. */
export type WireEditorRenderer = (text: string) => WireDrawing | null;

/** The renderer the editor shows diagrams with, in the given palette; a failure of any kind is null. */
export function wireEditorRenderer(palette: WirePaletteName): WireEditorRenderer {
  return (text) => {
    try {
      const spec = parseWireframe(text);
      return { svg: renderWireframeSvg(spec, { theme: palette }), w: spec.w, h: spec.h };
    } catch {
      return null;
    }
  };
}

/** Parsed figures kept for cloning, by SVG text; the oldest goes first. */
const DRAWN_FIGURES_KEPT = 64;
const drawnFigures = new Map<string, HTMLElement>();

/** A diagram shown in place of its fence. Clicking it puts the caret into the block, which then shows its source. */
export class WireframeWidget extends WidgetType {
  constructor(
    readonly svg: string,
    readonly canvasHeight: number,
  ) {
    super();
  }

  /** The figure's height: the canvas height and 8 px. */
  get height(): number {
    return Math.round(this.canvasHeight) + 8;
  }

  override eq(other: WireframeWidget): boolean {
    return other.svg === this.svg;
  }

  override toDOM(): HTMLElement {
    // The drawing is parsed once; every time it scrolls into view again it is cloned,
    // which costs far less than parsing the SVG text anew.
    let template = drawnFigures.get(this.svg);
    if (!template) {
      template = document.createElement("figure");
      template.className = "wireframe wireframe--editor";
      // Built here from escaped parts only: no outside text becomes markup.
      template.innerHTML = this.svg;
      if (drawnFigures.size >= DRAWN_FIGURES_KEPT) drawnFigures.delete(drawnFigures.keys().next().value as string);
      drawnFigures.set(this.svg, template);
    }
    const figure = template.cloneNode(true) as HTMLElement;
    figure.style.height = `${this.height}px`;
    return figure;
  }

  override get estimatedHeight(): number {
    return this.height;
  }

  override ignoreEvent(): boolean {
    return false;
  }
}

interface WireFence {
  /** Start of the fence's first line and end of its last line. */
  from: number;
  to: number;
  widget: WireframeWidget | null;
}

interface WireFieldValue {
  fences: WireFence[];
  /** Which fences are drawn, one flag each. */
  shown: boolean[];
  decorations: DecorationSet;
  /** Drawings by body text, so that unchanged fences are not parsed again. */
  drawings: Map<string, WireframeWidget | null>;
}

// Only these can hold a fenced block; everything else is skipped whole.
const CONTAINERS = new Set(["Document", "Blockquote", "BulletList", "OrderedList", "ListItem"]);

function findFences(state: EditorState, render: WireEditorRenderer, previous: Map<string, WireframeWidget | null>) {
  const tree = ensureSyntaxTree(state, state.doc.length, WIRE_PARSE_BUDGET_MS) ?? syntaxTree(state);
  const fences: WireFence[] = [];
  const drawings = new Map<string, WireframeWidget | null>();
  tree.iterate({
    enter: (node) => {
      if (node.name === "FencedCode") {
        const fence = readFence(state, node.from, node.to);
        if (fence) {
          let widget = drawings.get(fence.body) ?? previous.get(fence.body);
          if (widget === undefined) {
            const drawing = render(fence.body);
            widget = drawing ? new WireframeWidget(drawing.svg, drawing.h) : null;
          }
          drawings.set(fence.body, widget);
          if (widget) fences.push({ from: fence.from, to: fence.to, widget });
        }
        return false;
      }
      return CONTAINERS.has(node.name);
    },
  });
  return { fences, drawings };
}

/** A wire fence's whole lines and body, or null when the node is no wire fence that can stand alone on its lines. */
function readFence(state: EditorState, from: number, to: number): { from: number; to: number; body: string } | null {
  const doc = state.doc;
  const first = doc.lineAt(from);
  // A fence after a list or quote marker shares its line: it keeps showing its source.
  if (state.sliceDoc(first.from, from).trim() !== "") return null;
  const opening = state.sliceDoc(from, first.to);
  const fence = /^\s*([`~]{3,})/.exec(opening)?.[1] ?? "```";
  const info = opening.trimStart().replace(/^[`~]+/, "").trim().split(/\s/, 1)[0] ?? "";
  if (!isWireLanguage(info)) return null;
  const last = doc.lineAt(Math.max(from, to));
  const lines: string[] = [];
  for (let n = first.number + 1; n <= last.number; n++) lines.push(doc.line(n).text);
  if (lines.length > 0 && last.number > first.number) {
    const closing = lines[lines.length - 1]!.trim();
    const ch = fence[0]!;
    if (closing.length >= fence.length && closing === ch.repeat(closing.length)) lines.pop();
  }
  return { from: first.from, to: last.to, body: lines.join("\n") };
}

function touched(state: EditorState, fence: WireFence): boolean {
  return state.selection.ranges.some((range) => range.from <= fence.to && range.to >= fence.from);
}

function decorate(fences: readonly WireFence[], shown: readonly boolean[]): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  fences.forEach((fence, i) => {
    if (shown[i]) builder.add(fence.from, fence.to, Decoration.replace({ widget: fence.widget!, block: true }));
  });
  return builder.finish();
}

function build(state: EditorState, render: WireEditorRenderer, previous: WireFieldValue | null): WireFieldValue {
  try {
    const { fences, drawings } = findFences(state, render, previous?.drawings ?? new Map());
    const shown = fences.map((fence) => !touched(state, fence));
    return { fences, shown, decorations: decorate(fences, shown), drawings };
  } catch {
    // A throwing state field would break the editor: show sources instead.
    return { fences: [], shown: [], decorations: Decoration.none, drawings: new Map() };
  }
}

function reselect(value: WireFieldValue, state: EditorState): WireFieldValue {
  const shown = value.fences.map((fence) => !touched(state, fence));
  if (shown.every((flag, i) => flag === value.shown[i])) return value;
  return { ...value, shown, decorations: decorate(value.fences, shown) };
}

/**
 * Diagrams in the editor: every wire fence that no selection range touches is shown as
 * its drawing, in place of its lines. Recomputed when the document, its syntax tree or
 * the selection changes; a caret that only moves reuses the drawings.
 */
export function wireframeEditorField(render: WireEditorRenderer): Extension {
  const field = StateField.define<WireFieldValue>({
    create: (state) => build(state, render, null),
    update: (value, tr) => {
      if (tr.docChanged || syntaxTree(tr.state) !== syntaxTree(tr.startState)) return build(tr.state, render, value);
      if (tr.selection) return reselect(value, tr.state);
      return value;
    },
    provide: (field) => EditorView.decorations.from(field, (value) => value.decorations),
  });
  return [field, wireWidgetTheme];
}

// The drawing shrinks into the widget's box, so it never covers the line below.
const wireWidgetTheme = EditorView.baseTheme({
  ".wireframe--editor": { margin: "0", padding: "4px 0", boxSizing: "border-box", overflow: "hidden", cursor: "pointer" },
  ".wireframe--editor svg": { display: "block", height: "100%", width: "auto", maxWidth: "100%" },
});
