import { cutPrintBlock } from "./recut";
import { fillPrintTemplate, printDate, type PrintSettings } from "./settings";
import { createPrintSheet, sheetBodyHeight, type PrintSheet } from "./sheet";

/** What a layout needs besides the blocks. */
export interface PrintLayoutContext {
  /** The document's name, extension included: the `{title}` of the templates. */
  docName: string;
  settings: PrintSettings;
  /** The `{date}` of the templates; today's local date unless given. */
  date?: string;
}

/** The class of the rendered Markdown put into the host before the layout. */
export const PRINT_MARKDOWN_CLASS = "markdown-body";
/** The class of a plain-text document's `pre` before the layout, and of its chunks after. */
export const PRINT_TEXT_CLASS = "print-text";

// A sheet counts as full a little before its body's edge, so that rounding and late font
// metrics do not push the last line under the footer.
const OVERFLOW_ALLOWANCE_PX = 8;
// Measured line heights that leave less room than this are checked by laying the run out.
const HEIGHT_SLACK_PX = 1.5;
// Lines measured in one layout.
const LINE_BATCH = 2000;
// The rebalancing moves at most this many elements off one sheet.
const REBALANCE_LIMIT = 200;

function borderBoxHeight(el: Element): number {
  return el instanceof HTMLElement ? el.offsetHeight : el.getBoundingClientRect().height;
}

/**
 * The heights of a plain text's lines as the text's own `pre` lays them out, measured a
 * batch at a time in the current sheet's content: each line in a block of its own, an empty
 * line as a line break (the one empty line box it takes inside the text).
 */
class LineHeights {
  private readonly values: number[] = [];

  constructor(
    private readonly lines: readonly string[],
    private readonly template: Element,
    private readonly where: () => HTMLElement,
  ) {}

  at(index: number): number {
    while (index >= this.values.length) this.measure();
    return this.values[index]!;
  }

  private measure(): void {
    const from = this.values.length;
    const to = Math.min(this.lines.length, from + LINE_BATCH);
    const doc = this.template.ownerDocument;
    const box = this.template.cloneNode(false) as HTMLElement;
    const rows: HTMLElement[] = [];
    for (let i = from; i < to; i++) {
      const row = doc.createElement("div");
      const line = this.lines[i]!;
      if (line === "") row.append(doc.createElement("br"));
      else row.textContent = line;
      rows.push(row);
    }
    box.append(...rows);
    const where = this.where();
    where.append(box);
    for (const row of rows) this.values.push(row.getBoundingClientRect().height);
    box.remove();
  }
}

/** The sheets of one layout, the current one last. */
class SheetRun {
  readonly sheets: PrintSheet[] = [];
  private bodyHeight = 0;
  private placing = true;

  constructor(private readonly host: HTMLElement) {
    this.newSheet();
  }

  get current(): PrintSheet {
    return this.sheets[this.sheets.length - 1]!;
  }

  /**
   * Ends the placing: the last sheet is rebalanced like the others were, and every sheet
   * goes back into the host, in order.
   */
  finish(): void {
    let last: PrintSheet;
    do {
      last = this.current;
      this.rebalance(last, null);
    } while (this.current !== last);
    this.placing = false;
    this.host.replaceChildren(...this.sheets.map((s) => s.page));
  }

  newSheet(): PrintSheet {
    const previous: PrintSheet | undefined = this.sheets[this.sheets.length - 1];
    // A sheet is done once the next one starts: read it while its layout is still clean.
    const unbalanced = !!previous && this.placing && this.tooFull(previous);
    const sheet = createPrintSheet(this.host.ownerDocument);
    this.host.append(sheet.page);
    this.sheets.push(sheet);
    // Every sheet has the same geometry: measure the first once it is laid out.
    if (this.sheets.length === 1) this.bodyHeight = sheetBodyHeight(sheet);
    if (previous && this.placing) {
      if (unbalanced) this.rebalance(previous, sheet);
      // Out of the document until the end, so that each measurement lays out one sheet only.
      previous.page.remove();
    }
    return sheet;
  }

  /** More than one element, and taller than the body (without the allowance). */
  private tooFull(sheet: PrintSheet): boolean {
    return sheet.content.childElementCount > 1 && sheet.content.offsetHeight > this.bodyHeight;
  }

  /**
   * While `sheet` is taller than its body (without the allowance) and holds more than one
   * element, moves its last element to the start of `next` (a new sheet when null), at
   * most 200 of them. Placing never leaves a sheet so full; this catches what measured
   * differently than it lays out.
   */
  private rebalance(sheet: PrintSheet, next: PrintSheet | null): void {
    let moved = 0;
    while (moved < REBALANCE_LIMIT && this.tooFull(sheet)) {
      next ??= this.newSheet();
      next.content.prepend(sheet.content.lastElementChild!);
      moved++;
    }
  }

  overflows(sheet: PrintSheet = this.current): boolean {
    return sheet.content.offsetHeight > this.bodyHeight - OVERFLOW_ALLOWANCE_PX;
  }

  /** Whether `candidate` fits alone on the current sheet, which must be empty. */
  readonly fitsAlone = (candidate: Element): boolean => {
    const content = this.current.content;
    content.append(candidate);
    const fits = !this.overflows();
    candidate.remove();
    return fits;
  };

  /**
   * Places blocks in order: each goes on the current sheet, or on a new one when it does
   * not fit there; one that does not fit on an empty sheet either is cut, and its pieces
   * are placed the same way (cut again when needed). What cannot be cut stays on its sheet
   * and is clipped at the sheet's bottom edge.
   */
  place(blocks: readonly Element[]): void {
    const pending = blocks.slice().reverse();
    while (pending.length > 0) {
      const block = pending.pop()!;
      const content = this.current.content;
      content.append(block);
      if (!this.overflows()) continue;
      if (content.childElementCount > 1) {
        // Taller than a whole body already: the next sheet will not hold it either.
        const tooTall = borderBoxHeight(block) > this.bodyHeight - OVERFLOW_ALLOWANCE_PX;
        block.remove();
        const next = this.newSheet();
        if (!tooTall) {
          next.content.append(block);
          if (!this.overflows()) continue;
          block.remove();
        }
      } else {
        block.remove();
      }
      const pieces = cutPrintBlock(block, this.fitsAlone);
      if (!pieces) {
        this.current.content.append(block);
        continue;
      }
      for (let i = pieces.length - 1; i >= 0; i--) pending.push(pieces[i]!);
    }
  }

  /**
   * A plain text line by line: each chunk holds as many lines as fit on the current sheet
   * (what adding one line at a time until the sheet overflows gives), and blank lines that
   * would open a chunk are dropped. The lines' heights are measured in batches first, so a
   * chunk's length is known before it is laid out; laying it out then confirms it.
   */
  placeLines(text: string, template: Element): void {
    const lines = text.split("\n");
    const heights = new LineHeights(lines, template, () => this.current.content);
    const limit = this.bodyHeight - OVERFLOW_ALLOWANCE_PX;
    const chunkOf = (from: number, to: number) => {
      const chunk = template.cloneNode(false) as HTMLElement;
      chunk.textContent = lines.slice(from, to).join("\n");
      return chunk;
    };
    // Lays the chunk out where it goes; keeps it when the sheet still fits.
    const tryChunk = (from: number, to: number): HTMLElement | null => {
      const chunk = chunkOf(from, to);
      this.current.content.append(chunk);
      if (!this.overflows()) return chunk;
      chunk.remove();
      return null;
    };
    let i = 0;
    while (i < lines.length) {
      if (lines[i] === "") {
        i++;
        continue;
      }
      const content = this.current.content;
      const base = content.childElementCount > 0 ? content.getBoundingClientRect().height : 0;
      // The longest run the measured heights allow, and whether one more line comes close.
      let k = 0;
      let height = base;
      while (i + k < lines.length && height + heights.at(i + k) <= limit) height += heights.at(i + k++);
      const close = i + k < lines.length && height + heights.at(i + k) <= limit + HEIGHT_SLACK_PX;
      let placed = k > 0 ? tryChunk(i, i + k) : null;
      if (placed && close) {
        // Measured heights add up to within a pixel of the edge: let the layout decide.
        placed.remove();
        placed = tryChunk(i, i + k + 1) ?? tryChunk(i, i + k);
        if (placed && placed.textContent!.split("\n").length > k) k++;
      }
      if (!placed && k > 0) {
        // The sum promised more than the layout gives: find the run by bisection.
        let good = 0;
        let bad = k;
        while (bad - good > 1) {
          const mid = (good + bad) >> 1;
          const probe = tryChunk(i, i + mid);
          if (probe) {
            probe.remove();
            good = mid;
          } else {
            bad = mid;
          }
        }
        k = good;
        if (k > 0) placed = tryChunk(i, i + k);
      }
      if (!placed) {
        // Not even one line fits here: that line goes on as a block (a new sheet, or cut).
        this.place([chunkOf(i, i + 1)]);
        i += 1;
        continue;
      }
      i += k;
    }
  }

  /** Drops empty sheets from the end; one sheet always stays. */
  trim(): void {
    while (this.sheets.length > 1 && this.current.content.childElementCount === 0) {
      this.sheets.pop()!.page.remove();
    }
  }

  /** Header, page number and footer of every sheet. */
  fill(context: PrintLayoutContext): void {
    const { settings } = context;
    const date = context.date ?? printDate();
    const pages = this.sheets.length;
    this.sheets.forEach((sheet, i) => {
      const values = { title: context.docName, date, page: i + 1, pages };
      const name = settings.header ? fillPrintTemplate(settings.headerText, values).trim() : "";
      const pageNo = settings.pageNumber ? fillPrintTemplate(settings.pageNumberFormat, values).trim() : "";
      const foot = settings.footer ? fillPrintTemplate(settings.footerText, values).trim() : "";
      sheet.name.textContent = name;
      sheet.name.hidden = name === "";
      sheet.pageNo.textContent = pageNo;
      sheet.pageNo.hidden = pageNo === "";
      sheet.head.hidden = name === "" && pageNo === "";
      sheet.foot.textContent = foot;
      sheet.foot.hidden = foot === "";
    });
  }
}

/**
 * Replaces the host's rendered document (its `markdown-body` or `print-text` element) by
 * A4 sheets. Measures with layout reads, so the host must be displayed while it runs (the
 * `print-measuring` class does that off screen). Without a rendered document it does nothing.
 */
export function paginatePrintHost(host: HTMLElement, context: PrintLayoutContext): void {
  const source = host.querySelector(`.${PRINT_MARKDOWN_CLASS}, .${PRINT_TEXT_CLASS}`);
  if (!source) return;
  const plain = source.classList.contains(PRINT_TEXT_CLASS);
  const blocks = plain ? [] : Array.from(source.children);
  const text = plain ? source.textContent ?? "" : "";
  host.replaceChildren();
  host.style.setProperty("--pp-margin", `${context.settings.margin}mm`);
  const run = new SheetRun(host);
  if (plain) run.placeLines(text, source);
  else run.place(blocks);
  run.finish();
  run.trim();
  run.fill(context);
}
