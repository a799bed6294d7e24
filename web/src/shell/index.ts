export * from "./prefs";
export * from "./i18n/index";
export { DIALOG_HOST_ID, openModal, closeDialog, isDialogOpen, type ModalOptions } from "./modal";
export { trapFocus, watchEscape, focusableElements } from "./focus-trap";
export {
  createDialog, dialogHead, dialogBody, dialogNote, dialogButton, dialogActions, closeIcon, type DialogFrameOptions,
} from "./dialog-parts";
export {
  confirmDialog, saveChoiceDialog, messageDialog, formDialog,
  type ConfirmOptions, type SaveChoiceOptions, type SaveChoice, type MessageOptions,
  type FormField, type FormAction, type FormOptions,
} from "./dialogs";
export { showToast, notify, TOAST_MS, TOAST_HOST_ID } from "./toast";
export {
  RunLog, runLog, logError, logWarn, logInfo, logAction, attachLogStore, installErrorHooks, logEntries,
  countLogEntries, clearLog, parseStoredLog, LOG_PREF_KEY, LOG_MAX_ENTRIES, LOG_SAVE_DELAY_MS,
  type LogStore, type RunLogOptions, type ErrorHookTargets,
} from "./log";
export {
  maskLogText, detailText, clipDetail, formatLogEntries, TOKEN_MASK, LOG_DETAIL_MAX, LOG_LEVELS,
  type RunLogEntry, type LogLevel,
} from "./log-text";
export { logEnvironment, type EnvironmentSnapshot, type CjkFamilies, type FontCheck } from "./log-env";
export { showLogDialog, saveLogText, type LogDialogOptions, type SavedFile } from "./log-dialog";
