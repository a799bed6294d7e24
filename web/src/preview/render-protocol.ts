import type { BlockSplice } from "../markdown/incremental";
import type { RenderOptions } from "../markdown/options";

// Messages between the page and the worker that renders the preview.

/** The page's requests. */
export type RenderRequest =
  /**
   * Render `text` with `options`; answered with "rendered" and the same `seq`. With
   * `reset` the page holds nothing the worker rendered, and the answer puts in every block.
   */
  { type: "render"; seq: number; text: string; options: RenderOptions; reset: boolean };

/** The worker's messages. */
export type RenderAnswer =
  /**
   * What changed in the preview: for the request `seq`, or (`seq` null) after a renderer
   * that a render lacked has arrived. `whole`: the blocks replace everything shown.
   * `complete`: nothing it lacked is still loading.
   */
  | { type: "rendered"; seq: number | null; splice: BlockSplice; whole: boolean; complete: boolean }
  /** Nothing a render lacked is still loading: no render after an arrival will follow. */
  | { type: "complete" }
  /** A failure to go to the page's run log. */
  | { type: "log"; scope: string; message: string; detail: string };
