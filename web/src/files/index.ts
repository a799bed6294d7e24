export { doOpenFile, openPath, openBytes, looksLikePdf, pdfSignatureOffset, PDF_SIGNATURE_WINDOW } from "./open";
export {
  persist, persistDoc, saveAll, saveDocument, saveNameFor, silentSaveRefusal, writeModified, writeInPlace,
  type QuietWrite, SAVE_NEEDS_PATH,
  SAVE_NEEDS_CONSENT, SAVE_NEEDS_CONSENT_CHANGED,
} from "./save";
export { lossPrompt, toastLoss } from "./loss";
export { confirmCloseDoc, removeDoc, exitAfterLastTabClosed, confirmCloseAll, closeDocument } from "./close";
export { quitApp } from "./quit";
export { reopenWithEncoding } from "./reopen";
export { failureMessage, failureText, reportFailure, type FailureMessage } from "./report";
