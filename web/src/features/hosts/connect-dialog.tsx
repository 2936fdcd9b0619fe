// The connect dialog: one attempt at a time to connect toConnectHost, its progress written
// line by line into a terminal; it closes a second after the engine forwards.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Terminal } from "@xterm/xterm";
import { LoaderCircle } from "lucide-react";
import { runtimeKindLabel } from "../../commands/runtime";
import { colourLine, GREEN, RED, TerminalView } from "../../components/terminal-view";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from "../../components/ui/dialog";
import { LOCALHOST_ID, useAppStore } from "../../stores/app";
import { useSettingsStore } from "../../stores/settings-store";
import { refetchDockerState } from "../../stores/start-up";
import { forwardHost, unforwardHost, type ConnectMessage } from "../../stores/start-up/host-connection";

export const CLOSE_AFTER_FORWARDING_MS = 1000;

const STATUS_LINES: Record<string, [string, string]> = {
  init: ["🚀", "host.statusInit"],
  authenticating: ["🔑", "host.statusAuthenticating"],
  authenticated: ["✅", "host.statusAuthenticated"],
  wsl2_checking: ["🔍", "host.statusWsl2Checking"],
  wsl2_starting: ["⚙️", "host.statusWsl2Starting"],
  wsl2_ready: ["✅", "host.statusWsl2Ready"],
  connecting: ["🔌", "host.statusConnecting"],
  connected: ["✅", "host.statusConnected"],
  forwarding: ["🎉", "host.statusForwarding"],
};

export function ConnectDialog() {
  const { t } = useTranslation();
  const open = useAppStore.use.isOpenConnectDialog();
  const host = useAppStore.use.toConnectHost();
  const closeConnectDialog = useAppStore.use.closeConnectDialog();
  const terminalSettings = useSettingsStore.use.terminalSettings();
  const terminalTheme = useSettingsStore.use.terminalTheme();
  const [busy, setBusy] = useState(false);
  const terminal = useRef<Terminal | null>(null);
  // Messages of an attempt the user left behind are not written.
  const attempt = useRef(0);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const triggerForward = useCallback(async () => {
    const store = useAppStore.getState();
    const target = store.toConnectHost;
    const term = terminal.current;
    const mine = ++attempt.current;
    const write = (text: string) => {
      if (mine === attempt.current) term?.write(text);
    };
    term?.clear();
    term?.reset();
    setBusy(true);
    store.setHostConnectionStatus("connecting");
    write(`${t("host.connectionInfo")}\r\n\r\n`);
    await store.stopEventMonitor().catch((error) => console.error(error));
    if (!target) return;
    const settle = () => {
      if (mine !== attempt.current) return;
      setBusy(false);
      useAppStore.getState().setHostConnectionStatus("idle");
    };
    await forwardHost(target, (m: ConnectMessage) => {
      if (mine !== attempt.current) return;
      if (!m.success) {
        if ("error" in m && m.error) {
          write(colourLine(`error: ${m.error.message}`, RED) + "\r\n");
          if (target.id === LOCALHOST_ID) {
            useAppStore.getState().openConnectionFailedDialog({
              isLocalhost: true,
              isWsl2: useSettingsStore.getState().localConnectionType === "wsl2",
              message: m.error.message,
            });
          }
        }
        settle();
        return;
      }
      const status = m.data?.status ?? "unknown";
      if (status === "closed") {
        write(colourLine(`🔒  ${t("host.statusClosed")}`, RED) + "\r\n\r\n");
        settle();
        return;
      }
      const line = STATUS_LINES[status];
      if (!line) {
        write(colourLine(`ℹ️  ${t("host.statusUnknown", { status })}`, GREEN) + "\r\n\r\n");
        settle();
        return;
      }
      write(colourLine(`${line[0]}  ${t(line[1])}`, GREEN) + "\r\n\r\n");
      if (status !== "forwarding") return;
      settle();
      void useSettingsStore.getState().setLastSelectedHostId(target.id);
      useAppStore
        .getState()
        .startEventMonitor()
        .catch((error) => console.error("Failed to start event monitor:", error));
      refetchDockerState()
        .catch((error) => console.error(error))
        .finally(() => {
          const context = useAppStore.getState().currentRuntimeContext;
          if (context) write("\r\n" + colourLine(`🔧  Runtime: ${runtimeKindLabel(context.detectedKind)}`, GREEN) + "\r\n");
        });
      clearTimeout(closeTimer.current);
      closeTimer.current = setTimeout(() => {
        if (mine === attempt.current) useAppStore.getState().closeConnectDialog();
      }, CLOSE_AFTER_FORWARDING_MS);
    });
  }, [t]);

  useEffect(() => {
    // The action runs only while the dialog is open.
    useAppStore.getState().setTriggerReconnect(() => {
      if (useAppStore.getState().isOpenConnectDialog) void triggerForward();
    });
    return () => useAppStore.getState().setTriggerReconnect(undefined);
  }, [triggerForward]);
  useEffect(() => () => clearTimeout(closeTimer.current), []);

  function close() {
    if (busy && host) {
      unforwardHost(host);
      useAppStore.getState().setHostConnectionStatus("idle");
    }
    attempt.current++;
    setBusy(false);
    closeConnectDialog();
  }

  return (
    <Dialog open={open} onOpenChange={(next) => !next && close()}>
      <DialogContent className="max-w-[600px]" data-testid="connect-dialog" onInteractOutside={(e) => e.preventDefault()}>
        <DialogTitle />
        <DialogDescription className="sr-only">{t("host.connectionInfo")}</DialogDescription>
        <div className="w-[568px]">
          {open && (
            <TerminalView
              settings={terminalSettings}
              themeId={terminalTheme}
              className="h-72"
              onReady={(term) => {
                terminal.current = term;
                void triggerForward();
              }}
            />
          )}
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={close}>
            {t("common.close")}
          </Button>
          <Button disabled={busy} onClick={() => void triggerForward()}>
            {busy ? (
              <>
                <LoaderCircle className="size-4 animate-spin" />
                {t("common.connecting")}
              </>
            ) : (
              t("common.connectionError.reconnect")
            )}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
