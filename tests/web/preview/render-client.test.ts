// @vitest-environment happy-dom
import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { renderMarkdown, renderOptions } from "../../../web/src/markdown";
import { IncrementalRenderer, type BlockSplice } from "../../../web/src/markdown/incremental";
import { loadMathRenderer } from "../../../web/src/markdown/math";
import { WorkerPreviewRenderer } from "../../../web/src/preview/render-client";
import { InlinePreviewRenderer } from "../../../web/src/preview/render-inline";
import type { RenderAnswer, RenderRequest } from "../../../web/src/preview/render-protocol";
import { applyBlockSplice } from "../../../web/src/preview/splice";

/**
 * A worker that keeps the requests until the test answers them, rendering as the real
 * worker does; `arrive` sends a render after an arrival, `fail` fails the worker.
 */
class FakeWorker {
  static last: FakeWorker;
  readonly requests: RenderRequest[] = [];
  private readonly listeners = new Map<string, ((event: unknown) => void)[]>();
  private readonly renderer = new IncrementalRenderer();
  terminated = false;
  constructor(readonly url: string, readonly options: WorkerOptions) {
    FakeWorker.last = this;
  }
  addEventListener(type: string, fn: (event: unknown) => void): void {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), fn]);
  }
  postMessage(request: RenderRequest): void {
    this.requests.push(request);
  }
  terminate(): void {
    this.terminated = true;
  }
  /** Answers the oldest request; `complete` false: something it lacked is still loading. */
  answer(complete = true): void {
    const request = this.requests.shift()!;
    if (request.reset) this.renderer.reset();
    const splice = this.renderer.render(request.text, request.options);
    this.send({ type: "rendered", seq: request.seq, splice, whole: request.reset, complete });
  }
  /** A render sent on its own, as after KaTeX arrives. */
  arrive(splice: BlockSplice, complete = true): void {
    this.send({ type: "rendered", seq: null, splice, whole: false, complete });
  }
  send(answer: RenderAnswer): void {
    for (const fn of this.listeners.get("message") ?? []) fn({ data: answer });
  }
  fail(): void {
    for (const fn of this.listeners.get("error") ?? []) fn({ message: "boom" });
  }
}

beforeAll(() => loadMathRenderer());
afterEach(() => vi.unstubAllGlobals());

const OPTIONS = renderOptions(true);

function setUp() {
  vi.stubGlobal("Worker", FakeWorker);
  const preview = document.createElement("article");
  const shown: { splice: BlockSplice; whole: boolean }[] = [];
  const renderer = new WorkerPreviewRenderer("./render-worker.js", (splice, whole) => {
    shown.push({ splice, whole });
    applyBlockSplice(preview, splice, whole);
  });
  return { preview, shown, renderer, worker: FakeWorker.last };
}

describe("the preview's worker", () => {
  test("is a module worker; one render is on its way at a time, and of the texts asked for meanwhile only the latest follows", async () => {
    const { preview, renderer, worker } = setUp();
    expect(worker.options).toMatchObject({ type: "module" });
    renderer.render("# one", OPTIONS);
    renderer.render("# two", OPTIONS);
    renderer.render("# three", OPTIONS);
    expect(worker.requests.map((r) => [r.text, r.reset])).toEqual([["# one", true]]);
    let settled = false;
    void renderer.settled().then(() => (settled = true));
    worker.answer();
    expect(worker.requests.map((r) => [r.text, r.reset])).toEqual([["# three", false]]);
    worker.answer();
    await Promise.resolve();
    expect(settled).toBe(true);
    expect(preview.innerHTML).toBe(renderMarkdown("# three"));
  });

  test("after a reset, answers and arrivals of before it are dropped, and the next answer replaces everything", () => {
    const { preview, shown, renderer, worker } = setUp();
    renderer.render("a\n\nb", OPTIONS);
    worker.answer();
    renderer.render("a\n\nbc", OPTIONS);
    // The preview shows something else now (a plain-text document, say).
    preview.replaceChildren(document.createElement("div"));
    renderer.reset();
    worker.arrive({ from: 0, removed: 1, added: ["<p>stale</p>\n"], shift: 0 });
    renderer.render("x\n\ny", OPTIONS);
    worker.answer();
    expect(worker.requests.map((r) => [r.text, r.reset])).toEqual([["x\n\ny", true]]);
    worker.answer();
    expect(shown.map((s) => s.whole)).toEqual([true, true]);
    expect(preview.innerHTML).toBe(renderMarkdown("x\n\ny"));
    // Arrivals after the answer that came with every block go in.
    worker.arrive({ from: 1, removed: 1, added: ['<p data-line="2" data-line-end="2">z</p>\n'], shift: 0 });
    expect(preview.innerHTML).toBe(renderMarkdown("x\n\nz"));
  });

  test("is settled only once what the last render lacked has arrived", async () => {
    const { renderer, worker } = setUp();
    let settled = false;
    renderer.render("$x$", OPTIONS);
    void renderer.settled().then(() => (settled = true));
    worker.answer(false);
    await Promise.resolve();
    expect(settled).toBe(false);
    worker.send({ type: "complete" });
    await Promise.resolve();
    expect(settled).toBe(true);
  });

  test("a worker that fails hands over to the page's own thread, which renders the last text whole", async () => {
    const { preview, renderer, worker } = setUp();
    renderer.render("# one", OPTIONS);
    const settled = renderer.settled();
    worker.fail();
    await settled;
    expect(worker.terminated).toBe(true);
    expect(preview.innerHTML).toBe(renderMarkdown("# one"));
    renderer.render("# two", OPTIONS);
    expect(preview.innerHTML).toBe(renderMarkdown("# two"));
  });
});

describe("rendering on the page's own thread", () => {
  test("answers at once, the first time and after a reset with every block", () => {
    const preview = document.createElement("article");
    const wholes: boolean[] = [];
    const renderer = new InlinePreviewRenderer((splice, whole) => {
      wholes.push(whole);
      applyBlockSplice(preview, splice, whole);
    });
    renderer.render("a\n\nb", OPTIONS);
    renderer.render("a\n\nbc", OPTIONS);
    preview.replaceChildren();
    renderer.reset();
    renderer.render("a\n\nbcd", OPTIONS);
    expect(wholes).toEqual([true, false, true]);
    expect(preview.innerHTML).toBe(renderMarkdown("a\n\nbcd"));
  });
});
