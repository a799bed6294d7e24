export { htmlToPlainText, markdownToPlainText } from "./plain-text";
export { buildSharePayload, shareSource, shareTitle, UNTITLED_SHARE_TITLE, type SharePayload } from "./payload";
export {
  copyDocumentAs,
  detectShareCapabilities,
  shareDocument,
  shareViaPlatform,
  type ShareApp,
  type ShareDeps,
  type ShareOutcome,
} from "./share";
