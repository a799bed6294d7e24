import type { MathfieldElement } from "mathlive";

/** What the formula panel uses of MathLive once it has loaded. */
export interface MathLive {
  MathfieldElement: typeof MathfieldElement;
}

/** What `loadMathLive` is given. */
export interface MathLiveOptions {
  /** Opens an address that a link in a formula points to, outside the program. */
  openUrl(href: string): void;
}

let pending: Promise<MathLive> | null = null;

/**
 * Loads MathLive (a chunk of its own) once; every call shares the same load, and a
 * failed one is tried again at the next call. MathLive gets no fonts directory and
 * no sounds directory: the field uses the KaTeX faces that the page already declares
 * and plays nothing, so it asks for no file of its own. Its font style sheet is not
 * loaded either, as it only declares those faces again. Links go to `openUrl` instead
 * of a window of the web view.
 */
export function loadMathLive(options: MathLiveOptions): Promise<MathLive> {
  pending ??= import("mathlive").then(
    (module) => {
      const element = module.MathfieldElement;
      element.fontsDirectory = null;
      element.soundsDirectory = null;
      element.openUrl = (href: string) => options.openUrl(href);
      return { MathfieldElement: element };
    },
    (error: unknown) => {
      pending = null;
      throw error;
    },
  );
  return pending;
}
