const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/// The elements inside `container` that Tab can reach, in document order:
/// links with an address, enabled form controls and elements with a tab
/// index other than -1, provided they are enabled and displayed.
export function focusableElements(container: Element): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => !el.hasAttribute("disabled") && el.getClientRects().length > 0,
  );
}

function focusQuietly(el: HTMLElement): void {
  try {
    el.focus({ preventScroll: true });
  } catch {
    // An element that refuses the focus (detached meanwhile) is not worth failing for.
  }
}

let activeTrap: (() => void) | null = null;

/// Keep the keyboard inside `container` until the returned release is called:
/// the focus moves to its first focusable element (or to the container), Tab
/// and Shift+Tab wrap around inside it, and Escape runs `onEscape` when one is
/// given. Only one trap exists at a time; a new one releases the old. Release
/// gives the focus back to the element that had it before, if it still exists.
export function trapFocus(container: HTMLElement, onEscape?: () => void): () => void {
  activeTrap?.();
  const release = holdKeyboard(container, onEscape, true);
  activeTrap = release;
  return release;
}

/// Watch the keyboard for a dialog that does not trap the focus: Escape runs
/// `onEscape`, and release gives the focus back as `trapFocus` does. The
/// focus itself is left to the caller.
export function watchEscape(container: HTMLElement, onEscape: () => void): () => void {
  return holdKeyboard(container, onEscape, false);
}

function holdKeyboard(container: HTMLElement, onEscape: (() => void) | undefined, trapTab: boolean): () => void {
  const doc = container.ownerDocument;
  const previous = doc.activeElement as HTMLElement | null;

  const onKey = (event: KeyboardEvent) => {
    // Keys that finish an input method composition belong to the composition.
    if (event.isComposing) return;
    if (event.key === "Escape") {
      if (!onEscape) return;
      event.preventDefault();
      event.stopPropagation();
      onEscape();
      return;
    }
    if (event.key !== "Tab" || !trapTab) return;
    const items = focusableElements(container);
    if (items.length === 0) {
      event.preventDefault();
      focusQuietly(container);
      return;
    }
    const first = items[0]!;
    const last = items[items.length - 1]!;
    const active = doc.activeElement;
    const outside = !active || !container.contains(active);
    if (event.shiftKey ? active === first || outside : active === last || outside) {
      event.preventDefault();
      focusQuietly(event.shiftKey ? last : first);
    }
  };

  if (trapTab) {
    if (!container.hasAttribute("tabindex")) container.tabIndex = -1;
    focusQuietly(focusableElements(container)[0] ?? container);
  }
  doc.addEventListener("keydown", onKey, true);

  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    doc.removeEventListener("keydown", onKey, true);
    if (activeTrap === release) activeTrap = null;
    if (previous && previous !== doc.body && previous.isConnected) focusQuietly(previous);
  };
  return release;
}
