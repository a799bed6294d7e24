import { Window } from "happy-dom";
import { expect, test } from "vitest";
import { escapeHtml, IN_APP_BROWSER_PATTERN, jsonForScript, renderPairPage } from "../../../web/src/lan";

const content = {
  deepLink: "quillbook://pair?v=1&h=192.168.1.23&p=47200&t=0123456789abcdef0123456789abcdef&n=Desk",
  address: "192.168.1.23:47200",
  code: "000123",
  name: "Desk",
};

/** The markup alone, its script not run. */
function parse(html: string) {
  const win = new Window({ settings: { disableJavaScriptEvaluation: true } });
  return new win.DOMParser().parseFromString(html, "text/html");
}

/** The page as a phone's browser shows it after its script ran at `url`. */
async function load(html: string, url: string, userAgent = "Mozilla/5.0 (Linux; Android 13) Chrome/120 Mobile") {
  const win = new Window({ url, settings: { navigator: { userAgent } } });
  win.document.write(html);
  const doc = win.document;
  const seen = {
    open: doc.getElementById("open")?.getAttribute("href"),
    openHidden: doc.getElementById("open")?.hasAttribute("hidden"),
    blockedHidden: doc.getElementById("blocked")?.hasAttribute("hidden"),
    link: doc.getElementById("link")?.textContent,
  };
  await win.happyDOM.close();
  return seen;
}

test("escaping for markup and for the script", () => {
  expect(escapeHtml(`a&b<c>"d'`)).toBe("a&amp;b&lt;c&gt;&quot;d'");
  expect(jsonForScript("</script><b>")).toBe('"\\u003c/script>\\u003cb>"');
  expect(JSON.parse(jsonForScript("</script>"))).toBe("</script>");
});

test("the page carries its values, a nonce-only policy and no referrer", () => {
  const html = renderPairPage(content, "abc123");
  const doc = parse(html);
  expect(doc.documentElement.lang).toBe("zh-CN");
  expect(doc.title).toBe("Quillbook 局域网配对");
  expect(doc.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute("content")).toBe(
    "default-src 'none'; script-src 'nonce-abc123'; style-src 'nonce-abc123'; base-uri 'none'; form-action 'none'",
  );
  expect(doc.querySelector('meta[name="referrer"]')?.getAttribute("content")).toBe("no-referrer");
  expect(doc.querySelector('meta[name="viewport"]')?.getAttribute("content")).toBe(
    "width=device-width,initial-scale=1,viewport-fit=cover",
  );
  expect(doc.querySelector("style")?.getAttribute("nonce")).toBe("abc123");
  expect(doc.querySelectorAll("script")).toHaveLength(1);
  expect(doc.querySelector("script")?.getAttribute("nonce")).toBe("abc123");
  expect(doc.getElementById("open")?.getAttribute("href")).toBe(content.deepLink);
  expect(doc.getElementById("blocked")?.hasAttribute("hidden")).toBe(true);
  expect(doc.getElementById("addr")?.textContent).toBe("192.168.1.23:47200");
  expect(doc.getElementById("code")?.textContent).toBe("000123");
  expect(doc.getElementById("link")?.textContent).toBe(content.deepLink);
  expect([...doc.querySelectorAll("button[data-copy]")].map((b) => b.getAttribute("data-copy"))).toEqual(["addr", "code", "link"]);
  expect(doc.body.textContent).toContain("这台电脑：Desk");
  // A hidden element stays hidden whatever display its own rule gives it.
  expect(doc.querySelector("style")?.textContent).toContain("[hidden]{display:none!important}");
  expect(html).not.toContain("style=");
  // Each answer has its own nonce.
  expect(renderPairPage(content)).not.toBe(renderPairPage(content));
});

test("outside values cannot become markup or leave the script", () => {
  const hostile = {
    deepLink: 'quillbook://pair?v=1&h=a&p=1&t=t&n=x</script><script>alert(1)</script>"><b>',
    address: '"><img src=x onerror=alert(1)>',
    code: "<i>1</i>",
    name: '"><script>alert(1)</script>',
  };
  const html = renderPairPage(hostile, "n0nce");
  const doc = parse(html);
  expect(doc.querySelectorAll("script")).toHaveLength(1);
  expect(doc.querySelectorAll("img, b#x, i")).toHaveLength(0);
  expect(doc.getElementById("addr")?.textContent).toBe(hostile.address);
  expect(doc.getElementById("code")?.textContent).toBe(hostile.code);
  expect(doc.body.textContent).toContain("这台电脑：" + hostile.name);
  expect(doc.getElementById("open")?.getAttribute("href")).toBe(hostile.deepLink);
  const script = doc.querySelector("script")?.textContent ?? "";
  expect(script).not.toContain("</script");
  expect(script).toContain(jsonForScript(hostile.deepLink));
});

test.for([
  { agent: "Mozilla/5.0 (iPhone) MicroMessenger/8.0.42", blocked: true },
  { agent: "Mozilla/5.0 (Linux; Android 13) QQ/9.0.0", blocked: true },
  { agent: "Mozilla/5.0 UCBrowser/13.4", blocked: true },
  { agent: "Mozilla/5.0 alipayclient/10.5", blocked: true },
  { agent: "Mozilla/5.0 (Linux; Android 13) Chrome/120 Mobile Safari/537.36", blocked: false },
  { agent: "Mozilla/5.0 (iPhone) Version/17.0 Mobile/15E148 Safari/604.1", blocked: false },
])("in-app browser: $agent", ({ agent, blocked }) => {
  expect(IN_APP_BROWSER_PATTERN.test(agent)).toBe(blocked);
});

test.for([
  {
    name: "the address the phone used goes into the link, whatever the computer put in",
    deepLink: "quillbook://pair?v=1&h=192.168.1.9&p=8000&t=tok&n=Desk",
    url: "http://192.168.1.20:47200/pair/tok",
    open: "quillbook://pair?v=1&h=192.168.1.20&p=47200&t=tok&n=Desk",
  },
  {
    name: "no LAN address on the computer: 127.0.0.1 is replaced",
    deepLink: "quillbook://pair?v=1&h=127.0.0.1&p=47200&t=tok&n=%E6%88%91",
    url: "http://10.1.2.3:47200/pair/tok",
    open: "quillbook://pair?v=1&h=10.1.2.3&p=47200&t=tok&n=%E6%88%91",
  },
  {
    name: "a location without a port leaves the link as given",
    deepLink: "quillbook://pair?v=1&h=192.168.1.9&p=47200&t=tok&n=Desk",
    url: "http://pc.lan/pair/tok",
    open: "quillbook://pair?v=1&h=192.168.1.9&p=47200&t=tok&n=Desk",
  },
])("script: $name", async ({ deepLink, url, open }) => {
  const seen = await load(renderPairPage({ ...content, deepLink }), url);
  expect(seen).toEqual({ open, openHidden: false, blockedHidden: true, link: url });
});

test("script: in a chat application's browser the open link hides and the note shows", async () => {
  const seen = await load(renderPairPage(content), "http://192.168.1.23:47200/pair/tok", "Mozilla/5.0 (iPhone) MicroMessenger/8.0");
  expect(seen).toMatchObject({ openHidden: true, blockedHidden: false });
});
