import type { BlockSplice } from "../markdown/incremental";
import type { RenderOptions } from "../markdown/options";
import { logError, logWarn } from "../shell/log";
import type { RenderAnswer, RenderRequest } from "./render-protocol";
import { onDemand } from "../util/on-demand";
import { wake } from "./waiting";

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

type InlineModule = typeof import("./render-inline");
const inline = onDemand((): Promise<InlineModule> => import("./render-inline"));

/**
 * Loads the renderer of the page's own thread (the Markdown pipeline itself, no part of the
 * start), once; a failed load is tried again at the next call.
 */
export function loadInlineRenderer(): Promise<InlineModule> {
  return inline.load();
}

/**
 * Renders on the page's own thread: where no worker can run, or after the worker failed.
 * Until the pipeline has loaded the latest text waits; then, and from then on, renders are
 * handed on at once.
 */
export class PagePreviewRenderer implements PreviewRenderer {
  private inner: PreviewRenderer | null = null;
  private pending: { text: string; options: RenderOptions } | null = null;
  private resetPending = false;
  private readonly load: Promise<void>;

  constructor(onRendered: OnRendered) {
    const start = (loaded: InlineModule) => {
      this.inner = new loaded.InlinePreviewRenderer(onRendered);
      if (this.resetPending) this.inner.reset();
      if (this.pending) this.inner.render(this.pending.text, this.pending.options);
      this.pending = null;
    };
    if (inline.value) {
      start(inline.value);
      this.load = Promise.resolve();
    } else {
      this.load = loadInlineRenderer().then(start, (error: unknown) => logError("preview", "预览渲染无法加载", error));
    }
  }

  render(text: string, options: RenderOptions): void {
    if (this.inner) this.inner.render(text, options);
    else this.pending = { text, options };
  }

  reset(): void {
    if (this.inner) this.inner.reset();
    else this.resetPending = true;
  }

  settled(): Promise<void> {
    return this.inner ? this.inner.settled() : this.load.then(() => this.inner?.settled());
  }
}

/**
 * Renders in a worker, so that no render holds up the page. One render is on its way at a
 * time; texts asked for meanwhile wait, and only the latest of them is sent next. A worker
 * that cannot start or fails hands over to an `InlinePreviewRenderer`.
 */
export class WorkerPreviewRenderer implements PreviewRenderer {
  private worker: Worker | null;
  private fallback: PagePreviewRenderer | null = null;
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
    if (!worker) this.fallback = new PagePreviewRenderer(onRendered);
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
    this.fallback = new PagePreviewRenderer(this.onRendered);
    this.inFlight = null;
    this.pending = null;
    this.incomplete = false;
    // The page shows what the worker handed on so far; the fallback starts over with every block.
    if (this.last) this.fallback.render(this.last.text, this.last.options);
    void this.fallback.settled().then(() => wake(this));
  }
}
