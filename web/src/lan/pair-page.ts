/// Browsers built into chat and payment applications, which do not let a page open another
/// application.
export const IN_APP_BROWSER_PATTERN = /MicroMessenger|QQ\/|QQBrowser|AlipayClient|DingTalk|Weibo|UCBrowser/i;

/// What the pairing page shows.
export interface PairPageContent {
  deepLink: string;
  /// "host:port", or empty without a LAN address.
  address: string;
  /// The pairing code while the window is open, else empty.
  code: string;
  name: string;
}

/// `text` safe inside markup and double-quoted attributes.
export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

/// `value` as JSON that cannot end the script element it stands in.
export function jsonForScript(value: unknown): string {
  return JSON.stringify(value).replace(/</g, "\\u003c");
}

/// A fresh nonce for the page's one style and one script element.
export function pairPageNonce(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

const STYLE = `
[hidden]{display:none!important}
body{margin:0;padding:24px 18px 40px;font:16px/1.6 -apple-system,BlinkMacSystemFont,"Segoe UI","PingFang SC","Microsoft YaHei",sans-serif;background:#faf6ec;color:#2b2620}
main{max-width:460px;margin:0 auto}
h1{font-size:20px;margin:0 0 4px}
.sub,.hint,.pc{font-size:13px;color:#665f50}
.en{color:#8a8272}
#open{display:block;margin:18px 0;padding:14px;text-align:center;font-weight:600;color:#fff;background:#2f6fd0;border-radius:8px;text-decoration:none}
#open:active{opacity:.85}
#blocked{font-size:13px;background:#fdf3dc;border:1px solid #e6c98c;border-radius:8px;padding:10px 12px;margin:18px 0}
#blocked b{display:block;font-size:14px;color:#3d3011}
.card{background:#fffefa;border:1px solid #ded4c0;border-radius:8px;padding:4px 12px;margin:18px 0}
.row{display:flex;gap:8px;align-items:center;padding:8px 0;border-top:1px solid #eee5d2}
.row:first-child{border-top:0}
.label{flex:none;font-size:13px;color:#665f50}
.value{flex:1;font-size:15px;word-break:break-all}
.copy{flex:none;font-size:13px;background:#fffdf6;color:inherit;border:1px solid #ded4c0;border-radius:6px;padding:4px 10px}
ol{padding-left:20px;margin:6px 0}
@media (prefers-color-scheme:dark){
body{background:#1b1d19;color:#f8f8f2}
.sub,.hint,.pc,.label,.en{color:#90908a}
.card{background:#272822;border-color:#3a3a3a}
.row{border-top-color:#3a3a3a}
.copy{background:#2f3028;border-color:#3a3a3a}
#blocked{background:#3a3116;border-color:#6a5a2a;color:#e8d9a8}
#blocked b{color:#f6e9bd}
}`;

// Runs on the phone. Plain HTTP on a LAN address is no secure context, so the clipboard
// interface is missing there: copying falls back to a selected text area.
const SCRIPT = `(function(){
var link=DEEP_LINK;
if(location.hostname&&location.port){
link=link.replace(/([?&]h=)[^&]*/,"$1"+encodeURIComponent(location.hostname)).replace(/([?&]p=)[^&]*/,"$1"+location.port);
}
var open=document.getElementById("open");
open.setAttribute("href",link);
document.getElementById("link").textContent=location.href;
try{if(IN_APP.test(navigator.userAgent)){open.hidden=true;document.getElementById("blocked").hidden=false;}}catch(e){}
function copyText(text){
if(navigator.clipboard&&navigator.clipboard.writeText){return navigator.clipboard.writeText(text).then(function(){return true},function(){return fallback(text)});}
return Promise.resolve(fallback(text));
}
function fallback(text){
try{var area=document.createElement("textarea");area.value=text;area.setAttribute("readonly","");
document.body.appendChild(area);area.select();var ok=document.execCommand("copy");area.remove();return ok;}catch(e){return false}
}
Array.prototype.forEach.call(document.querySelectorAll("button[data-copy]"),function(button){
button.addEventListener("click",function(){
var source=document.getElementById(button.getAttribute("data-copy"));
copyText(source?source.textContent:"").then(function(ok){
if(!ok)return;button.textContent="已复制";setTimeout(function(){button.textContent="复制"},1200);
});
});
});
setTimeout(function(){try{location.href=link}catch(e){}},800);
})();`;

function row(label: string, id: string, value: string): string {
  return `<div class="row"><span class="label">${label}</span><span class="value" id="${id}">${escapeHtml(value)}</span><button type="button" class="copy" data-copy="${id}">复制</button></div>`;
}

/// The whole pairing page that the phone's browser opens from the QR code. Only the one style
/// and the one script with `nonce` may run.
export function renderPairPage(content: PairPageContent, nonce: string = pairPageNonce()): string {
  const csp = `default-src 'none'; script-src 'nonce-${nonce}'; style-src 'nonce-${nonce}'; base-uri 'none'; form-action 'none'`;
  // Replaced through functions, so that no "$" in a value is read as a pattern.
  const script = SCRIPT.replace("DEEP_LINK", () => jsonForScript(content.deepLink)).replace(
    "IN_APP",
    () => IN_APP_BROWSER_PATTERN.toString(),
  );
  return [
    "<!doctype html>",
    '<html lang="zh-CN"><head><meta charset="utf-8">',
    `<meta http-equiv="Content-Security-Policy" content="${csp}">`,
    '<meta name="referrer" content="no-referrer">',
    '<meta name="viewport" content="width=device-width,initial-scale=1,viewport-fit=cover">',
    '<meta name="color-scheme" content="light dark">',
    "<title>Quillbook 局域网配对</title>",
    `<style nonce="${nonce}">${STYLE}</style></head><body><main>`,
    "<h1>Quillbook</h1>",
    '<p class="sub">局域网配对 · LAN pairing</p>',
    `<a id="open" href="${escapeHtml(content.deepLink)}">打开 Quillbook · Open app</a>`,
    '<div id="blocked" hidden><b>请在浏览器中打开此页面，然后点击蓝色按钮</b>',
    "<p>微信不允许网页直接打开其它应用，所以这里的按钮点了不会有反应。请点右上角「⋯」→「在浏览器打开」，回到本页就会出现蓝色按钮。</p>",
    '<p class="en">Please open this page in a browser first (⋯ → Open in browser) — then tap the blue button.</p>',
    '<p class="en">WeChat blocks web pages from launching other apps.</p></div>',
    '<div class="card">',
    row("地址", "addr", content.address),
    row("配对码", "code", content.code),
    row("配对链接", "link", content.deepLink),
    "</div>",
    '<p class="hint">手动配对（不经过浏览器，最稳）：</p>',
    '<ol class="hint"><li>打开手机上的 Quillbook</li><li>菜单「工具 → 局域网配对」</li>',
    "<li>把上面的<b>配对链接</b>整条粘进地址框（或填<b>地址 + 配对码</b>），点「完成配对」</li></ol>",
    '<p class="hint en">Manual pairing: open Quillbook on the phone → Tools → LAN pairing → paste the pairing link (or enter the address and code) → Pair.</p>',
    `<p class="pc">这台电脑：${escapeHtml(content.name)}</p>`,
    `</main><script nonce="${nonce}">${script}</script></body></html>`,
  ].join("\n");
}
