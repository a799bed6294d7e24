// The preview's renderer, off the page's thread: markdown-it, KaTeX, code colouring and
// the diagram fences run here, and the page only puts the changed blocks in place. The
// pipeline is the page's own module; everything it depends on comes with each text.
import { loadCodeLanguage } from "../markdown/code-languages";
import { IncrementalRenderer } from "../markdown/incremental";
import { loadMathRenderer } from "../markdown/math";
import { installWireframeFences, setWireframeFailureLog } from "../wireframe/fence";
import type { RenderAnswer, RenderRequest } from "./render-protocol";

const scope = self as unknown as {
  postMessage(message: RenderAnswer): void;
  addEventListener(type: "message", listener: (event: MessageEvent<RenderRequest>) => void): void;
};

const post = (answer: RenderAnswer) => scope.postMessage(answer);

// Diagrams that fail go to the page's run log, which a worker cannot reach itself.
setWireframeFailureLog((logScope, message, error) =>
  post({ type: "log", scope: logScope, message, detail: error instanceof Error ? error.message : String(error) }),
);
installWireframeFences();

const renderer = new IncrementalRenderer();
/** Code languages asked for already (each loads once; one that never loads is not asked again). */
const languages = new Set<string>();
let mathAsked = false;
/** Loads on their way after which a render may change. */
let loading = 0;

/** Loads what the renders lacked; once each has arrived, renders again and sends what changed. */
function fetchMissing(): void {
  const missing = renderer.missing;
  if (missing.math && !mathAsked) {
    mathAsked = true;
    arrival(loadMathRenderer());
  }
  for (const language of missing.languages) {
    if (languages.has(language)) continue;
    languages.add(language);
    arrival(loadCodeLanguage(language));
  }
}

function arrival(load: Promise<unknown>): void {
  loading++;
  void load
    .catch(() => {})
    .then(() => {
      loading--;
      const splice = renderer.refresh();
      fetchMissing();
      if (splice) post({ type: "rendered", seq: null, splice, whole: false, complete: loading === 0 });
      else if (loading === 0) post({ type: "complete" });
    });
}

scope.addEventListener("message", (event) => {
  const request = event.data;
  if (request.type !== "render") return;
  if (request.reset) renderer.reset();
  const splice = renderer.render(request.text, request.options);
  fetchMissing();
  post({ type: "rendered", seq: request.seq, splice, whole: request.reset, complete: loading === 0 });
});

// KaTeX is wanted by nearly every document: it loads at once, beside the first render.
mathAsked = true;
arrival(loadMathRenderer());
