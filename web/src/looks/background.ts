import { toast } from "../app/hooks";
import type { BgFit } from "../app/types";
import { BG_DIM_MAX } from "../shell/prefs";
import { logError } from "../shell/log";
import { rootElement, type LooksHost } from "./host";

// The editor background: one picture under the editor's text with a veil over it. The
// picture itself stays in the page's IndexedDB; its name, veil and fit are preferences.

/** The image store. */
export const ASSET_DB_NAME = "quillbook-assets";
export const ASSET_DB_VERSION = 1;
const BACKGROUND_STORE = "background";
const BACKGROUND_KEY = "editor";

/** The longest side an image keeps, in pixels. */
export const BACKGROUND_MAX_SIDE = 1920;
/** The encoder's quality for WebP and, where WebP is not available, JPEG. */
export const BACKGROUND_QUALITY = 0.85;

/** Error texts of the image store and the downscaling. */
export const IDB_OPEN_FAILED = "indexedDB open failed";
export const IDB_REQUEST_FAILED = "indexedDB request failed";
export const IMAGE_DECODE_FAILED = "image decode failed";
export const IMAGE_NO_SIZE = "image has no size";
export const CANVAS_UNAVAILABLE = "canvas 2d unavailable";
export const IMAGE_ENCODE_FAILED = "image encode failed";

function openAssets(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const idb = globalThis.indexedDB;
    if (!idb) return reject(new Error(IDB_OPEN_FAILED));
    const req = idb.open(ASSET_DB_NAME, ASSET_DB_VERSION);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(BACKGROUND_STORE)) req.result.createObjectStore(BACKGROUND_STORE);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error(IDB_OPEN_FAILED));
    req.onblocked = () => reject(new Error(IDB_OPEN_FAILED));
  });
}

// One request in one transaction; the database is closed afterwards.
async function withStore<T>(mode: IDBTransactionMode, run: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const db = await openAssets();
  try {
    return await new Promise<T>((resolve, reject) => {
      const tx = db.transaction(BACKGROUND_STORE, mode);
      const req = run(tx.objectStore(BACKGROUND_STORE));
      let result: T;
      req.onsuccess = () => (result = req.result);
      req.onerror = () => reject(new Error(IDB_REQUEST_FAILED));
      tx.oncomplete = () => resolve(result);
      tx.onabort = () => reject(new Error(IDB_REQUEST_FAILED));
    });
  } finally {
    db.close();
  }
}

/** The stored background image, or null when there is none. */
export async function loadBackgroundImage(): Promise<Blob | null> {
  const value = await withStore<unknown>("readonly", (store) => store.get(BACKGROUND_KEY));
  return value instanceof Blob ? value : null;
}

export async function storeBackgroundImage(blob: Blob): Promise<void> {
  await withStore("readwrite", (store) => store.put(blob, BACKGROUND_KEY));
}

export async function deleteBackgroundImage(): Promise<void> {
  await withStore("readwrite", (store) => store.delete(BACKGROUND_KEY));
}

function canvasBlob(canvas: HTMLCanvasElement, type: string): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob), type, BACKGROUND_QUALITY));
}

/**
 * An image file made ready to store: decoded, scaled so that its longer side is at most
 * 1920 px, and encoded as WebP (JPEG where WebP cannot be written). Rejects with one of the
 * error texts above.
 */
export async function downscaleBackground(file: Blob): Promise<Blob> {
  const url = URL.createObjectURL(file);
  try {
    const image = new Image();
    image.src = url;
    try {
      await image.decode();
    } catch {
      throw new Error(IMAGE_DECODE_FAILED);
    }
    const width = image.naturalWidth;
    const height = image.naturalHeight;
    if (!width || !height) throw new Error(IMAGE_NO_SIZE);
    const scale = Math.min(1, BACKGROUND_MAX_SIDE / Math.max(width, height));
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(1, Math.round(width * scale));
    canvas.height = Math.max(1, Math.round(height * scale));
    const context = canvas.getContext("2d");
    if (!context) throw new Error(CANVAS_UNAVAILABLE);
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    let blob = await canvasBlob(canvas, "image/webp");
    if (!blob || blob.type !== "image/webp") blob = await canvasBlob(canvas, "image/jpeg");
    if (!blob) throw new Error(IMAGE_ENCODE_FAILED);
    return blob;
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** Whether the palette in force is a dark one. */
function darkTheme(host: LooksHost): boolean {
  return host.state.resolvedTheme === "dark" || host.state.resolvedTheme === "blue";
}

/** The veil's colour: black over the dark palettes, white over the light ones, as opaque as the dim. */
export function scrimColor(dark: boolean, dim: number): string {
  return dark ? `rgba(0, 0, 0, ${dim})` : `rgba(255, 255, 255, ${dim})`;
}

export function applyBackgroundScrim(host: LooksHost): void {
  rootElement().style.setProperty("--editor-bg-scrim", scrimColor(darkTheme(host), host.state.background.dim));
}

/** Shows `blob` as the picture (releasing the one shown before), or none. */
export function setBackgroundImage(host: LooksHost, blob: Blob | null): void {
  if (host.backgroundUrl) URL.revokeObjectURL(host.backgroundUrl);
  host.backgroundUrl = null;
  const root = rootElement();
  if (!blob) {
    root.style.removeProperty("--editor-bg-image");
    return;
  }
  host.backgroundUrl = URL.createObjectURL(blob);
  root.style.setProperty("--editor-bg-image", `url("${host.backgroundUrl}")`);
}

const FIT_VARS = ["--editor-bg-size", "--editor-bg-repeat", "--cm-bg", "--cm-gutter-bg"] as const;

/** The picture's size for a fit. */
export function backgroundSize(fit: BgFit): string {
  return fit === "contain" ? "contain" : fit === "tile" ? "auto" : "cover";
}

/** Puts the background in place, or takes it away: the editor and its gutter turn see-through over it. */
export function applyBackground(host: LooksHost): void {
  const root = rootElement();
  const { active, fit } = host.state.background;
  root.classList.toggle("editor-bg", active);
  applyBackgroundScrim(host);
  if (!active) {
    for (const name of FIT_VARS) root.style.removeProperty(name);
    return;
  }
  root.style.setProperty("--editor-bg-size", backgroundSize(fit));
  root.style.setProperty("--editor-bg-repeat", fit === "tile" ? "repeat" : "no-repeat");
  root.style.setProperty("--cm-bg", "transparent");
  root.style.setProperty("--cm-gutter-bg", "transparent");
}

/**
 * At start: the picture named by `bgName` comes back from the store. A picture that cannot
 * be read leaves the background off, and the stored name as it is.
 */
export async function restoreBackground(host: LooksHost): Promise<void> {
  const bg = host.state.background;
  if (bg.name) {
    try {
      const blob = await loadBackgroundImage();
      if (blob) {
        setBackgroundImage(host, blob);
        host.state.background = { ...host.state.background, active: true };
      }
    } catch (error) {
      logError("looks", "读取编辑器背景失败", error);
    }
  }
  applyBackground(host);
}

/**
 * A chosen picture: scaled down, stored, shown. Any failure shows "bg.failed" and leaves the
 * background as it was. Answers whether it was taken.
 */
export async function chooseBackground(host: LooksHost, file: Blob, name: string): Promise<boolean> {
  let blob: Blob;
  try {
    blob = await downscaleBackground(file);
    await storeBackgroundImage(blob);
  } catch (error) {
    logError("looks", "编辑器背景处理失败", `${name}: ${error instanceof Error ? error.message : String(error)}`);
    toast("bg.failed");
    return false;
  }
  setBackgroundImage(host, blob);
  host.state.background = { ...host.state.background, active: true, name };
  applyBackground(host);
  void host.platform.setPref?.("bgName", name);
  return true;
}

/** The image types the picker offers, by extension. */
const IMAGE_TYPES: Readonly<Record<string, string>> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  webp: "image/webp",
  gif: "image/gif",
  bmp: "image/bmp",
};

/**
 * The native open dialog for an image, then the chosen file as the background. A cancelled
 * dialog changes nothing; a file that cannot be read shows "bg.failed".
 */
export async function pickBackground(host: LooksHost): Promise<void> {
  const platform = host.platform;
  if (!platform.openFile) return;
  let opened;
  try {
    opened = await platform.openFile("image");
  } catch (error) {
    logError("looks", "编辑器背景读取失败", error);
    toast("bg.failed");
    return;
  }
  if (!opened) return;
  const extension = opened.file.name.slice(opened.file.name.lastIndexOf(".") + 1).toLowerCase();
  const type = IMAGE_TYPES[extension] ?? "";
  await chooseBackground(host, new Blob([opened.bytes as BlobPart], { type }), opened.file.name);
}

/** Takes the background away and forgets the stored picture. */
export async function clearBackground(host: LooksHost): Promise<void> {
  try {
    await deleteBackgroundImage();
  } catch {
    // The picture is no longer shown or named; a copy left in the store harms nobody.
  }
  setBackgroundImage(host, null);
  host.state.background = { ...host.state.background, active: false, name: null };
  applyBackground(host);
  void host.platform.setPref?.("bgName", "");
}

export function setBackgroundDim(host: LooksHost, dim: number): void {
  const d = Math.min(BG_DIM_MAX, Math.max(0, Number.isFinite(dim) ? dim : 0));
  host.state.background = { ...host.state.background, dim: d };
  applyBackgroundScrim(host);
  void host.platform.setPref?.("bgDim", String(d));
}

export function setBackgroundFit(host: LooksHost, fit: BgFit): void {
  host.state.background = { ...host.state.background, fit };
  applyBackground(host);
  void host.platform.setPref?.("bgFit", fit);
}
