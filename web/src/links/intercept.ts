/**
 * Addresses that leave the program: web and mail links. Tested against the link's
 * attribute text as written, ignoring case.
 */
export const EXTERNAL_LINK_RE = /^(?:https?|mailto):/i;

/** Options of {@link interceptLinks}. */
export interface InterceptLinksOptions {
  /** Where clicks are watched. Defaults to the whole document. */
  target?: EventTarget;
  /** Which link texts are handed to `openExternal`. Defaults to {@link EXTERNAL_LINK_RE}. */
  allow?: RegExp;
  /** Opens an address outside the program; true when it was opened. */
  openExternal(url: string): Promise<boolean>;
  /** Called with the address when `openExternal` answered false or failed. */
  onFallback?(url: string): void;
}

/** The middle mouse button: browsers open its link clicks in a new tab. */
const MIDDLE_BUTTON = 1;

/**
 * Cancels every link click under `target`, so the window never follows a link, and
 * hands links whose text matches `allow` to `openExternal`. Other links (fragments,
 * relative paths, other schemes) do nothing at all. Listens in the capture phase, so
 * it runs before any other handler. Middle clicks are treated like plain clicks.
 * Returns a function that removes the listeners.
 */
export function interceptLinks(options: InterceptLinksOptions): () => void {
  const target = options.target ?? document;
  const allow = options.allow ?? EXTERNAL_LINK_RE;
  const onClick = (event: Event): void => {
    if (event.type === "auxclick" && (event as MouseEvent).button !== MIDDLE_BUTTON) return;
    const link = linkOf(event.target);
    if (!link) return;
    event.preventDefault();
    const href = link.getAttribute("href") ?? "";
    allow.lastIndex = 0;
    if (!allow.test(href)) return;
    void options.openExternal(href).then(
      (opened) => {
        if (!opened) options.onFallback?.(href);
      },
      () => options.onFallback?.(href),
    );
  };
  target.addEventListener("click", onClick, true);
  target.addEventListener("auxclick", onClick, true);
  return () => {
    target.removeEventListener("click", onClick, true);
    target.removeEventListener("auxclick", onClick, true);
  };
}

/** The nearest `a` element with an `href` around an event's target (SVG links included). */
function linkOf(node: EventTarget | null): Element | null {
  const start = isElement(node) ? node : isNode(node) ? node.parentElement : null;
  return start?.closest("a[href]") ?? null;
}

function isNode(value: EventTarget | null): value is Node {
  return typeof Node !== "undefined" && value instanceof Node;
}

function isElement(value: EventTarget | null): value is Element {
  return typeof Element !== "undefined" && value instanceof Element;
}
