// The print styles are part of the page from the start (a print the web view starts by
// itself must find them); the print code loads on first use.
import "./print.css";

type PrintModule = typeof import("./index");

let loaded: PrintModule | null = null;
let loading: Promise<PrintModule> | null = null;

/** The print module, loaded on first use. */
export function loadPrint(): Promise<PrintModule> {
  loading ??= import("./index").then((module) => (loaded = module));
  return loading;
}

/** The print module when it has loaded, else null. */
export function loadedPrint(): PrintModule | null {
  return loaded;
}
