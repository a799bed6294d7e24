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

/** Once what a render lacked has arrived, renders again and sends what changed. */
function fetchMissing(): void {
  const missing = renderer.missing;
  if (missing.math && !mathAsked) {
    mathAsked = true;
    void loadMathRenderer().then(refresh, () => {});
  }
  for (const language of missing.languages) {
    if (languages.has(language)) continue;
    languages.add(language);
    void loadCodeLanguage(language).then((support) => {
      if (support) refresh();
    });
  }
}

function refresh(): void {
  const splice = renderer.refresh();
  if (splice) post({ type: "rendered", seq: null, splice, whole: false });
  fetchMissing();
}

scope.addEventListener("message", (event) => {
  const request = event.data;
  if (request.type !== "render") return;
  if (request.reset) renderer.reset();
  const splice = renderer.render(request.text, request.options);
  post({ type: "rendered", seq: request.seq, splice, whole: request.reset });
  fetchMissing();
});

// KaTeX is wanted by nearly every document: it loads at once, beside the first render.
void loadMathRenderer().catch(() => {});
