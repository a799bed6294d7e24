import { loadCodeLanguage } from "../markdown/code-languages";
import { IncrementalRenderer, type BlockSplice } from "../markdown/incremental";
import { loadMathRenderer } from "../markdown/math";
import type { RenderOptions } from "../markdown/options";
import { logError, logWarn } from "../shell/log";
import type { RenderAnswer, RenderRequest } from "./render-protocol";

/** Receives what changed in the preview, in order; `whole`: the blocks replace everything shown. */
export type OnRendered = (splice: BlockSplice, whole: boolean) => void;

/** Renders the preview's text and hands on what changed, block by block. */
export interface PreviewRenderer {
  /** Renders `text`; the answer comes at once or later. While a render runs, only the latest text asked for follows it. */
  render(text: string, options: RenderOptions): void;
  /** The preview no longer shows what was handed on: answers still on their way are dropped, and the next one holds every block. */
  reset(): void;
  /** Resolves once the last text asked for has been handed on, with every formula and code language it needed. */
  settled(): Promise<void>;
}

/**
 * Renders on the page's own thread, at once: where no worker can run. A formula or a code
 * language that was missing is loaded, and the blocks that lacked it follow once it is in.
 */
export class InlinePreviewRenderer implements PreviewRenderer {
  private readonly renderer = new IncrementalRenderer();
  private whole = true;
  private mathAsked = false;
  private readonly languages = new Set<string>();
  private loading = 0;
  waiting: (() => void)[] = [];

  constructor(private readonly onRendered: OnRendered) {}

  render(text: string, options: RenderOptions): void {
    if (this.whole) this.renderer.reset();
    const whole = this.whole;
    this.whole = false;
    this.onRendered(this.renderer.render(text, options), whole);
    this.fetchMissing();
  }

  reset(): void {
    this.whole = true;
  }

  settled(): Promise<void> {
    if (this.loading === 0) return Promise.resolve();
    return new Promise((resolve) => this.waiting.push(resolve));
  }

  private fetchMissing(): void {
    const missing = this.renderer.missing;
    if (missing.math && !this.mathAsked) {
      this.mathAsked = true;
      this.arrival(loadMathRenderer());
    }
    for (const language of missing.languages) {
      if (this.languages.has(language)) continue;
      this.languages.add(language);
      this.arrival(loadCodeLanguage(language));
    }
  }

  private arrival(load: Promise<unknown>): void {
    this.loading++;
    void load
      .catch(() => {})
      .then(() => {
        this.loading--;
        // Dropped while the preview shows something else; the next render brings it in anyway.
        const splice = this.whole ? null : this.renderer.refresh();
        if (splice) this.onRendered(splice, false);
        this.fetchMissing();
        if (this.loading === 0) wake(this);
      });
  }
}

function wake(renderer: { waiting: (() => void)[] }): void {
  const waiting = renderer.waiting;
  renderer.waiting = [];
  for (const resolve of waiting) resolve();
}

/**
 * Renders in a worker, so that no render holds up the page. One render is on its way at a
 * time; texts asked for meanwhile wait, and only the latest of them is sent next. A worker
 * that cannot start or fails hands over to an `InlinePreviewRenderer`.
 */
export class WorkerPreviewRenderer implements PreviewRenderer {
  private worker: Worker | null;
  private fallback: InlinePreviewRenderer | null = null;
  private seq = 0;
  private inFlight: number | null = null;
  private pending: { text: string; options: RenderOptions } | null = null;
  private last: { text: string; options: RenderOptions } | null = null;
  private resetNext = true;
  /** After a reset every answer is dropped until the one to the first request sent after it. */
  private dropBelow = 1;
  private awaitingWhole = true;
  /** The worker still loads something a render lacked: a render after its arrival will follow. */
  private incomplete = false;
  waiting: (() => void)[] = [];

  constructor(url: string, private readonly onRendered: OnRendered) {
    let worker: Worker | null = null;
    try {
      worker = new Worker(url, { type: "module", name: "preview" });
      worker.addEventListener("message", (event: MessageEvent<RenderAnswer>) => this.received(event.data));
      worker.addEventListener("error", (event) => this.failed(event.message || "worker error"));
      worker.addEventListener("messageerror", () => this.failed("unreadable message"));
    } catch (error) {
      logWarn("preview", "预览渲染线程无法启动", error);
      worker = null;
    }
    this.worker = worker;
    if (!worker) this.fallback = new InlinePreviewRenderer(onRendered);
  }

  render(text: string, options: RenderOptions): void {
    this.last = { text, options };
    if (this.fallback) {
      this.fallback.render(text, options);
      return;
    }
    this.pending = { text, options };
    this.send();
  }

  reset(): void {
    if (this.fallback) {
      this.fallback.reset();
      return;
    }
    // An answer that replaces everything is on its way or about to be asked for already.
    if (this.awaitingWhole) return;
    this.resetNext = true;
    this.dropBelow = this.seq + 1;
    this.awaitingWhole = true;
  }

  settled(): Promise<void> {
    if (this.fallback) return this.fallback.settled();
    if (this.idle()) return Promise.resolve();
    return new Promise((resolve) => this.waiting.push(resolve));
  }

  private idle(): boolean {
    return this.inFlight === null && this.pending === null && !this.incomplete;
  }

  private send(): void {
    if (!this.worker || this.inFlight !== null || !this.pending) return;
    const { text, options } = this.pending;
    this.pending = null;
    const seq = ++this.seq;
    this.inFlight = seq;
    const request: RenderRequest = { type: "render", seq, text, options, reset: this.resetNext };
    this.resetNext = false;
    this.worker.postMessage(request);
  }

  private received(answer: RenderAnswer): void {
    if (answer.type === "log") {
      logError(answer.scope, answer.message, answer.detail);
      return;
    }
    if (answer.type === "complete") {
      this.incomplete = false;
      if (this.idle()) wake(this);
      return;
    }
    this.incomplete = !answer.complete;
    let dropped: boolean;
    if (answer.seq === null) {
      // A render after an arrival, of what the worker rendered before.
      dropped = this.awaitingWhole;
    } else {
      dropped = answer.seq < this.dropBelow;
      if (!dropped) this.awaitingWhole = false;
      if (answer.seq === this.inFlight) this.inFlight = null;
    }
    if (!dropped) this.onRendered(answer.splice, answer.whole);
    this.send();
    if (this.idle()) wake(this);
  }

  private failed(why: string): void {
    if (this.fallback) return;
    logWarn("preview", "预览渲染线程出错，改在页面中渲染", why);
    this.worker?.terminate();
    this.worker = null;
    this.fallback = new InlinePreviewRenderer(this.onRendered);
    this.inFlight = null;
    this.pending = null;
    this.incomplete = false;
    // The page shows what the worker handed on so far; the fallback starts over with every block.
    if (this.last) this.fallback.render(this.last.text, this.last.options);
    void this.fallback.settled().then(() => wake(this));
  }
}
