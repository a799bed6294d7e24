// The print styles are part of the page from the start (a print the web view starts by
// itself must find them); the print code loads on first use.
import "./print.css";
import { renderersReady } from "../markdown/ready";
import { onDemand } from "../util/on-demand";

type PrintModule = typeof import("./index");

const printModule = onDemand(() => Promise.all([import("./index"), renderersReady()]).then(([module]): PrintModule => module));

/**
 * The print module, loaded on first use together with the renderers it lays out with (KaTeX
 * and the fence renderers load after the start): paper shows formulas, never their placeholders.
 */
export function loadPrint(): Promise<PrintModule> {
  return printModule.load();
}

/** The print module (and its renderers) when it has loaded, else null. */
export function loadedPrint(): PrintModule | null {
  return printModule.value;
}
