export {
  LAN_PORT,
  LAN_TEXT_MAX_CHARS,
  LAN_BODY_MAX_CHARS,
  LAN_DEFAULT_NAME,
  validateLanPayload,
  parseInboxPayload,
  outboxReply,
  type LanPayload,
  type LanFailureReason,
  type LanPayloadResult,
} from "./payload";
export {
  PAIR_CODE_TTL_MS,
  PAIR_CODE_MAX_ATTEMPTS,
  HOST_PATTERN,
  generatePairCode,
  openPairCodeWindow,
  pairCodeWindowOpen,
  parsePairCodeRequest,
  checkPairCode,
  equalConstantTime,
  buildPairingLink,
  pairPageUrl,
  parseHostPort,
  type PairCodeWindow,
  type PairCodeVerdict,
  type PairingTarget,
} from "./pairing";
export { IN_APP_BROWSER_PATTERN, escapeHtml, jsonForScript, renderPairPage, type PairPageContent } from "./pair-page";
export { QR_BYTE_CAPACITY, QR_QUIET_ZONE, chooseQrVersion, encodeQr, qrPenalty, qrToSvg, type QrSymbol, type QrSvgOptions } from "./qr";
export {
  handleLanRequest,
  handleLanInbox,
  adoptIncoming,
  respondOutbox,
  respondWhoami,
  respondPairCode,
  respondPairPage,
  startLanInbox,
  restartLanInbox,
  refreshLanAddresses,
  sendCurrentToPhone,
  armOutbox,
  clearOutbox,
  lanDisplayName,
  type LanHost,
} from "./inbox";
export { showLanPairingDialog, LAN_NAME_MAX_INPUT, type LanPairingOptions } from "./pair-dialog";
export { openLanPairing, type LanPairingHost } from "./open-pairing";
