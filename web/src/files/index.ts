export { doOpenFile, openPath, openBytes, looksLikePdf, pdfSignatureOffset, PDF_SIGNATURE_WINDOW } from "./open";
export {
  persist, persistDoc, saveAll, saveDocument, saveNameFor, writeModified, SAVE_NEEDS_PATH, SAVE_NEEDS_CONSENT,
} from "./save";
export { confirmCloseDoc, removeDoc, exitAfterLastTabClosed, confirmCloseAll, closeDocument } from "./close";
export { quitApp, type QuitTrigger } from "./quit";
export { reopenWithEncoding } from "./reopen";
export { failureText, reportFailure } from "./report";
