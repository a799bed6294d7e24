import { loadCodeLanguage } from "../markdown/code-languages";
import { IncrementalRenderer } from "../markdown/incremental";
import { loadMathRenderer } from "../markdown/math";
import type { RenderOptions } from "../markdown/options";
import type { OnRendered, PreviewRenderer } from "./render-client";
import { wake } from "./waiting";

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
