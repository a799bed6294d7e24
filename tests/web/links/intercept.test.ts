// @vitest-environment happy-dom
import { afterEach, describe, expect, test, vi } from "vitest";
import { copyLinkForManualOpen, EXTERNAL_LINK_RE, interceptLinks } from "../../../web/src/links";

let remove: (() => void) | null = null;
afterEach(() => {
  remove?.();
  remove = null;
  document.body.replaceChildren();
});

/** Lets the promise callbacks of a click run. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function setup(answer: boolean | "throws" = true) {
  const opened: string[] = [];
  const fallbacks: string[] = [];
  remove = interceptLinks({
    openExternal: async (url) => {
      opened.push(url);
      if (answer === "throws") throw new Error("bridge gone");
      return answer;
    },
    onFallback: (url) => fallbacks.push(url),
  });
  return { opened, fallbacks };
}

function link(html: string): HTMLElement {
  const host = document.createElement("div");
  host.innerHTML = html;
  document.body.append(host);
  return host;
}

function click(target: Element, init: MouseEventInit = {}, type = "click"): MouseEvent {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

describe("link clicks", () => {
  test.for([
    { name: "a web address", href: "https://example.com/a?b#c", opens: true },
    { name: "plain http in capitals", href: "HTTP://EXAMPLE.COM", opens: true },
    { name: "a mail address", href: "mailto:someone@example.com", opens: true },
    { name: "a heading anchor", href: "#section", opens: false },
    { name: "a relative file name", href: "notes/other.md", opens: false },
    { name: "a local file", href: "file:///etc/passwd", opens: false },
    { name: "script", href: "javascript:alert(1)", opens: false },
    { name: "the page's own origin", href: "quillbook-app://local/index.html", opens: false },
    { name: "a scheme-relative address", href: "//example.com/", opens: false },
    { name: "an address with a leading blank, as written", href: " https://example.com", opens: false },
    { name: "an empty href", href: "", opens: false },
  ])("$name: never followed; opened outside: $opens", async ({ href, opens }) => {
    const { opened } = setup();
    const a = link(`<a><span>text</span></a>`).querySelector("a")!;
    a.setAttribute("href", href);
    const event = click(a.querySelector("span")!);
    await settle();
    expect(event.defaultPrevented).toBe(true);
    expect(opened).toEqual(opens ? [href] : []);
  });

  test("the attribute as written is handed on, not the resolved address", async () => {
    const { opened } = setup();
    click(link('<a href="https://example.com/a/../b">x</a>').querySelector("a")!);
    await settle();
    expect(opened).toEqual(["https://example.com/a/../b"]);
  });

  test("runs before handlers of the page, whatever they do", async () => {
    const { opened } = setup();
    const host = link('<a href="https://example.com/">x</a>');
    const order: string[] = [];
    host.addEventListener("click", (e) => {
      order.push(`page saw defaultPrevented=${e.defaultPrevented}`);
      e.stopPropagation();
    }, true);
    click(host.querySelector("a")!);
    await settle();
    expect(order).toEqual(["page saw defaultPrevented=true"]);
    expect(opened).toEqual(["https://example.com/"]);
  });

  test.for([
    { name: "middle click", type: "auxclick", button: 1, handled: true },
    { name: "right click (context menu)", type: "auxclick", button: 2, handled: false },
    { name: "ctrl+click", type: "click", button: 0, ctrlKey: true, handled: true },
    { name: "shift+click", type: "click", button: 0, shiftKey: true, handled: true },
  ])("$name", async ({ type, button, ctrlKey, shiftKey, handled }) => {
    const { opened } = setup();
    const event = click(link('<a href="https://example.com/">x</a>').querySelector("a")!, { button, ctrlKey, shiftKey }, type);
    await settle();
    expect(event.defaultPrevented).toBe(handled);
    expect(opened).toEqual(handled ? ["https://example.com/"] : []);
  });

  test("clicks outside links are left alone", () => {
    setup();
    const event = click(link("<p>text <a>no href</a></p>").querySelector("a")!);
    expect(event.defaultPrevented).toBe(false);
  });

  test("links inside SVG count too", async () => {
    const { opened } = setup();
    const host = link('<svg><a href="https://example.com/svg"><text>t</text></a></svg>');
    click(host.querySelector("text")!);
    await settle();
    expect(opened).toEqual(["https://example.com/svg"]);
  });

  test.for([
    { name: "answered false", answer: false, fallback: true },
    { name: "failed", answer: "throws", fallback: true },
    { name: "opened", answer: true, fallback: false },
  ] as const)("the fallback runs when opening $name", async ({ answer, fallback }) => {
    const { fallbacks } = setup(answer);
    click(link('<a href="mailto:a@b.c">x</a>').querySelector("a")!);
    await settle();
    expect(fallbacks).toEqual(fallback ? ["mailto:a@b.c"] : []);
  });

  test("a custom target and allow list", async () => {
    const opened: string[] = [];
    const area = link('<a href="https://x.test/">in</a>');
    const outside = link('<a href="https://y.test/">out</a>');
    remove = interceptLinks({ target: area, allow: /^https:\/\/x\.test\//g, openExternal: async (url) => (opened.push(url), true) });
    for (let i = 0; i < 2; i++) click(area.querySelector("a")!);
    const out = click(outside.querySelector("a")!);
    await settle();
    // A global pattern keeps its position between tests; every click must still match.
    expect(opened).toEqual(["https://x.test/", "https://x.test/"]);
    expect(out.defaultPrevented).toBe(false);
  });

  test("removing the handler restores plain clicks", () => {
    setup();
    remove?.();
    remove = null;
    expect(click(link('<a href="https://example.com/">x</a>').querySelector("a")!).defaultPrevented).toBe(false);
  });

  test("EXTERNAL_LINK_RE is the rule that open_external applies", () => {
    expect(["http:", "HTTPS://x", "mailto:", "MailTo:x"].every((t) => EXTERNAL_LINK_RE.test(t))).toBe(true);
    expect(["https", "ftp://x", "http-x:", " http:"].some((t) => EXTERNAL_LINK_RE.test(t))).toBe(false);
  });
});

describe("the fallback when no browser opens", () => {
  test("copies the address and says it was copied", async () => {
    const writes: string[] = [];
    const toast = vi.fn();
    await copyLinkForManualOpen("https://example.com/", toast, { writeText: async (t) => void writes.push(t) });
    expect(writes).toEqual(["https://example.com/"]);
    expect(toast.mock.calls).toEqual([["link.openFailed"]]);
  });

  test.for([
    { name: "a clipboard that refuses", clipboard: { writeText: () => Promise.reject(new Error("denied")) } },
    { name: "no clipboard", clipboard: null },
  ])("never claims a copy with $name: the toast shows the address", async ({ clipboard }) => {
    const toast = vi.fn();
    await copyLinkForManualOpen("https://example.com/", toast, clipboard);
    expect(toast.mock.calls).toEqual([["link.copyFailed", { url: "https://example.com/" }]]);
  });
});
