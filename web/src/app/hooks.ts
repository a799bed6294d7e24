/** Shows a toast for a text key with its placeholder values. */
export type ToastHook = (key: string, params?: Record<string, string | number>) => void;

const noToast: ToastHook = () => {};
let toastHook: ToastHook = noToast;

/** Routes the shell's toasts (translated by the caller of this hook). Null restores the no-op default. */
export function setToastHook(fn: ToastHook | null): void {
  toastHook = fn ?? noToast;
}

/** @internal */
export function toast(key: string, params?: Record<string, string | number>): void {
  toastHook(key, params);
}
