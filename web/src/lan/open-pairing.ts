import { parseHostPort, pairCodeWindowOpen, pairPageUrl, openPairCodeWindow } from "./pairing";
import type { LanHost } from "./inbox";

/// What opening the pairing dialog needs beyond the routes.
export interface LanPairingHost extends LanHost {
  restartLanInbox(): Promise<void>;
  clearOutbox(): void;
}

/// Tools > LAN > LAN pairing and the running status item: the endpoint on, a new pairing
/// window, the dialog.
export async function openLanPairing(host: LanPairingHost): Promise<void> {
  if (!host.state.lan.running) await host.startLanInbox();
  // The dialog and its QR code encoder are no part of the start: loaded on first opening.
  const { showLanPairingDialog } = await import("./pair-dialog");
  const now = () => (host.now ? host.now() : Date.now());
  host.lanPairCode = openPairCodeWindow(now());
  showLanPairingDialog({
    running: () => host.state.lan.running,
    token: () => host.lanTokenValue,
    addresses: () => host.state.lan.addresses,
    name: () => host.lanName,
    setName: (name) => {
      host.lanName = name;
      void host.platform.setPref?.("lanName", name);
    },
    pageFor: (address) => {
      const target = parseHostPort(address);
      return target ? pairPageUrl({ ...target, token: host.lanTokenValue }) : "";
    },
    shortCode: () => (pairCodeWindowOpen(host.lanPairCode, now()) ? host.lanPairCode.code : null),
    regenerate: () => {
      host.lanTokenValue = host.randomToken();
      void host.platform.setPref?.("lanToken", host.lanTokenValue);
      host.lanPairCode = openPairCodeWindow(now());
      // Phones paired with the old token can no longer reach the inbox and outbox.
      if (host.state.lan.running) void host.restartLanInbox();
    },
    outbox: () => host.state.lan.outbox,
    clearOutbox: () => host.clearOutbox(),
    onClose: () => {
      host.lanPairCode = null;
    },
  });
}
