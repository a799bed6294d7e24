import { toast } from "../app/hooks";
import { isValidToken } from "../app/token";
import type { Document, LanUiState } from "../app/types";
import type { Platform } from "../platform";
import type { LanRoute } from "../platform/types";
import { translate } from "../shell/i18n/translate";
import { logError, logInfo } from "../shell/log";
import {
  LAN_PORT,
  LAN_TEXT_MAX_CHARS,
  outboxReply,
  parseInboxPayload,
  type LanPayload,
} from "./payload";
import { checkPairCode, buildPairingLink, pairCodeWindowOpen, type PairCodeWindow } from "./pairing";
import { renderPairPage } from "./pair-page";

/// What the LAN routes need of the `App`.
export interface LanHost {
  readonly platform: Pick<Platform, "kind" | "startLanInbox" | "stopLanInbox" | "respondLanInbox" | "lanAddresses" | "setPref">;
  readonly state: { lan: LanUiState; platformKind: string };
  lanName: string;
  lanTokenValue: string;
  lanPairCode: PairCodeWindow | null;
  lanOutbox: LanPayload | null;
  randomToken(): string;
  active(): Document | null;
  createDocument(args: { name?: string | null; text?: string | null }): number;
  resolveDoc(id?: number | null): Document;
  renderText(): void;
  renderStatusbar(): void;
  startLanInbox(): Promise<void>;
  /// Milliseconds since 1970; the tests' clock.
  now?(): number;
}

const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const nowOf = (host: LanHost) => (host.now ? host.now() : Date.now());

/// The computer's name as phones see it.
export function lanDisplayName(host: Pick<LanHost, "lanName">): string {
  return host.lanName || translate("pair.defaultPcName");
}

function respond(host: LanHost, id: string, payload: string | null): void {
  host.platform.respondLanInbox?.(id, payload);
}

/// The subscriber of "lan-inbox": each route gets its answer through `respondLanInbox`.
export function handleLanRequest(host: LanHost, id: string, body: string, route: LanRoute): void {
  try {
    switch (route) {
      case "pair":
        return respondPairPage(host, id);
      case "pair-code":
        return respondPairCode(host, id, body);
      case "whoami":
        return respondWhoami(host, id);
      case "outbox":
        return respondOutbox(host, id);
      default:
        return handleLanInbox(host, id, body);
    }
  } catch (error) {
    // The phone gets the route's "nothing" answer rather than waiting out the relay's limit.
    logError("lan", "局域网请求处理失败", error);
    respond(host, id, null);
  }
}

/// A document from the phone: a new tab, or the reason it could not be read.
export function handleLanInbox(host: LanHost, id: string, body: string): void {
  const parsed = parseInboxPayload(body);
  if (!parsed.ok) {
    respond(host, id, JSON.stringify({ ok: false, reason: parsed.reason }));
    toast("recv.failed", { reason: parsed.reason });
    return;
  }
  const docId = adoptIncoming(host, parsed.payload);
  respond(host, id, JSON.stringify({ ok: true, id: docId }));
  toast("recv.ok", { name: parsed.payload.name });
}

/// Opens `payload` as a new unsaved tab with the sender's encoding, line ending and mode. The
/// text enters through `createDocument`, which turns the sender's line ends into LF: the
/// record holds LF text and the line ending goes back on at save.
export function adoptIncoming(host: LanHost, payload: LanPayload): number {
  const id = host.createDocument({ name: payload.name, text: payload.text });
  const doc = host.resolveDoc(id);
  doc.encoding = payload.encoding;
  doc.eol = payload.eol;
  doc.mode = payload.mode;
  doc.auto = false;
  host.renderText();
  return id;
}

/// Hands the outbox's document over once.
export function respondOutbox(host: LanHost, id: string): void {
  const payload = host.lanOutbox;
  respond(host, id, outboxReply(payload));
  if (!payload) return;
  host.lanOutbox = null;
  host.state.lan.outbox = null;
  toast("outbox.taken", { name: payload.name });
  host.renderStatusbar();
}

/// The computer's name while the pairing window is open; else null (404 at the phone).
export function respondWhoami(host: LanHost, id: string): void {
  if (!pairCodeWindowOpen(host.lanPairCode, nowOf(host))) return respond(host, id, null);
  respond(host, id, JSON.stringify({ name: lanDisplayName(host), port: LAN_PORT }));
}

/// The token for the right code while the window is open; every other try counts against it.
export function respondPairCode(host: LanHost, id: string, body: string): void {
  const verdict = checkPairCode(host.lanPairCode, body, nowOf(host));
  if (verdict.accepted) {
    respond(host, id, JSON.stringify({ ok: true, token: host.lanTokenValue, name: lanDisplayName(host) }));
    return;
  }
  host.lanPairCode = verdict.window;
  respond(host, id, null);
}

/// The pairing page, for the first LAN address (127.0.0.1 without one: the page's script puts in
/// the address the phone used).
export function respondPairPage(host: LanHost, id: string): void {
  const name = lanDisplayName(host);
  const address = host.state.lan.addresses[0] ?? "";
  const deepLink = buildPairingLink({ host: address || "127.0.0.1", port: LAN_PORT, token: host.lanTokenValue, name });
  const window = host.lanPairCode;
  respond(
    host,
    id,
    renderPairPage({
      deepLink,
      address: address ? `${address}:${LAN_PORT}` : "",
      code: pairCodeWindowOpen(window, nowOf(host)) ? window.code : "",
      name,
    }),
  );
}

/// Starts the endpoint (and keeps it starting at every later launch); a failure is shown as
/// the native side wrote it.
export async function startLanInbox(host: LanHost): Promise<void> {
  const platform = host.platform;
  const lan = host.state.lan;
  // Without the native side there is no endpoint to start; the status item is disabled then.
  if (!platform.startLanInbox) return;
  try {
    await platform.setPref?.("lanOn", "1");
    if (!isValidToken(host.lanTokenValue)) {
      host.lanTokenValue = host.randomToken();
      await platform.setPref?.("lanToken", host.lanTokenValue);
    }
    const info = await platform.startLanInbox({ port: LAN_PORT, token: host.lanTokenValue });
    lan.running = true;
    lan.port = typeof info?.port === "number" ? info.port : LAN_PORT;
    logInfo("lan", "局域网收件端点已启动", `port=${lan.port}`);
    await refreshLanAddresses(host);
  } catch (error) {
    lan.running = false;
    lan.port = null;
    logError("lan", "局域网收件端点启动失败", error);
    toast(failureText(error));
  }
  host.renderStatusbar();
}

/// Stop, then start again: the way a new token takes effect.
export async function restartLanInbox(host: LanHost): Promise<void> {
  try {
    await host.platform.stopLanInbox?.();
  } catch (error) {
    logError("lan", "局域网收件端点停止失败", error);
  }
  host.state.lan.running = false;
  host.state.lan.port = null;
  await host.startLanInbox();
}

/// The machine's private IPv4 addresses, as the native side finds them.
export async function refreshLanAddresses(host: LanHost): Promise<void> {
  try {
    const answer = host.platform.lanAddresses ? await host.platform.lanAddresses() : [];
    host.state.lan.addresses = Array.isArray(answer) ? answer.filter((a): a is string => typeof a === "string") : [];
  } catch (error) {
    logError("lan", "局域网地址读取失败", error);
    host.state.lan.addresses = [];
  }
}

/// Tools > LAN > Send to phone: the active document into the outbox.
export async function sendCurrentToPhone(host: LanHost): Promise<void> {
  const doc = host.active();
  if (!doc) return toast("send.noDoc");
  if (doc.text.length > LAN_TEXT_MAX_CHARS) return toast("sendToPhone.tooLarge");
  await armOutbox(host, doc);
}

/// Puts `doc` in the outbox, in place of any document there, starting the endpoint if needed.
export async function armOutbox(host: LanHost, doc: Document): Promise<void> {
  if (!host.state.lan.running) await host.startLanInbox();
  host.lanOutbox = {
    name: doc.name,
    text: doc.text,
    encoding: doc.encoding,
    eol: doc.eol,
    mode: doc.mode,
    from: host.state.platformKind,
  };
  host.state.lan.outbox = { name: doc.name, at: nowOf(host) };
  toast("sendToPhone.armed", { name: doc.name });
  host.renderStatusbar();
}

/// Empties the outbox.
export function clearOutbox(host: LanHost): void {
  host.lanOutbox = null;
  host.state.lan.outbox = null;
  host.renderStatusbar();
}
