// Setting up the own engine in three steps: what the machine has (WSL, the VM platform, the
// distribution, the engine), the installation with its log, and the engine's address.
// Each opening starts again with a detection.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Terminal } from "@xterm/xterm";
import { Check, CheckCircle2, Copy, Loader2, RefreshCw, X } from "lucide-react";
import { getErrorMessage } from "../../commands/errors";
import { wslCommands, type WslDetectResult } from "../../commands/wsl";
import { HIDE_CURSOR, TerminalView } from "../../components/terminal-view";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { copyText } from "../../lib/clipboard";
import { cn } from "../../lib/utils";
import { useSettingsStore } from "../../stores/settings-store";
import { runInstall } from "./wsl-install";

type Step = "detect" | "install" | "complete";
const STEPS: Step[] = ["detect", "install", "complete"];
const STEP_KEYS: Record<Step, string> = { detect: "wsl.stepDetect", install: "wsl.stepInstall", complete: "wsl.stepComplete" };
const WSL_INSTALL = "wsl --install --no-distro";
const VM_PLATFORM = "dism.exe /online /enable-feature /featurename:VirtualMachinePlatform /all /norestart";

function CheckLine({ ok, text }: { ok: boolean; text: string }) {
  return (
    <li className={cn("flex items-center gap-2 text-sm", ok ? "text-green-600" : "text-destructive")} data-ok={ok}>
      {ok ? <Check className="size-4" /> : <X className="size-4" />}
      {text}
    </li>
  );
}

function Command({ text }: { text: string }) {
  return (
    <div className="flex items-center gap-2 rounded-md bg-muted p-2 font-mono text-xs">
      <code className="flex-1 break-all">{text}</code>
      <Button type="button" variant="ghost" size="icon" aria-label="Copy" onClick={() => void copyText(text).catch(() => {})}>
        <Copy />
      </Button>
    </div>
  );
}

function Steps({ current }: { current: Step }) {
  const { t } = useTranslation();
  const at = STEPS.indexOf(current);
  return (
    <ol className="flex items-center gap-2 text-sm">
      {STEPS.map((step, i) => (
        <li key={step} className="flex items-center gap-2" aria-current={i === at ? "step" : undefined}>
          <span className={cn("flex size-6 items-center justify-center rounded-full border text-xs", i <= at && "border-primary bg-primary text-primary-foreground")}>{i + 1}</span>
          <span className={cn(i <= at ? "font-medium" : "text-muted-foreground")}>{t(STEP_KEYS[step])}</span>
          {i < STEPS.length - 1 && <span className={cn("h-px w-8 bg-border", i < at && "bg-primary")} />}
        </li>
      ))}
    </ol>
  );
}

export function WslSetupDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation();
  const terminalSettings = useSettingsStore.use.terminalSettings();
  const themeId = useSettingsStore.use.terminalTheme();
  const [step, setStep] = useState<Step>("detect");
  const [detected, setDetected] = useState<WslDetectResult | null>(null);
  const [detecting, setDetecting] = useState(false);
  const [port, setPort] = useState<number | null>(null);
  const [banner, setBanner] = useState<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const [failed, setFailed] = useState(false);
  const terminal = useRef<Terminal | null>(null);
  const [terminalReady, setTerminalReady] = useState(false);
  // The install reads the last detection when it starts, not the one it may cause.
  const detectedRef = useRef(detected);
  detectedRef.current = detected;

  const detect = async () => {
    setDetecting(true);
    try {
      setDetected(await wslCommands.detectWsl());
    } catch {
      // A failed detection leaves what was shown.
    } finally {
      setDetecting(false);
    }
  };

  useEffect(() => {
    if (!open) return;
    setStep("detect");
    setPort(null);
    setBanner(null);
    void detect();
  }, [open]);

  const complete = async () => {
    setBanner(null);
    let started: number;
    try {
      started = await wslCommands.startDockerd();
    } catch (error) {
      setBanner(getErrorMessage(error));
      console.error("start_dockerd failed", error);
      throw error;
    }
    setPort(started);
    await detect();
    useSettingsStore.getState().setLocalConnectionType("wsl2");
    setStep("complete");
  };

  const install = async () => {
    setFailed(false);
    setInstalling(true);
    const print = (line: string) => {
      const term = terminal.current;
      term?.write(`${line}\r\n`, () => term.scrollToBottom());
    };
    const steps = { importDistro: wslCommands.importDistro, setupDockerEngine: wslCommands.setupDockerEngine, complete };
    const ok = await runInstall(detectedRef.current?.distroExists ?? false, steps, print, t);
    setFailed(!ok);
    setInstalling(false);
  };

  const d = detected;
  const detectStep = (
    <div className="space-y-4">
      {!d ? (
        <RefreshCw className={cn("mx-auto size-10 text-muted-foreground", detecting && "animate-spin")} aria-label={t("wsl.redetect")} />
      ) : !d.wslInstalled ? (
        <div className="space-y-2">
          <p className="text-sm text-destructive">{t("wsl.wslNotInstalled")}</p>
          <p className="text-sm">{t("wsl.wslInstallHint")}</p>
          <Command text={WSL_INSTALL} />
          <p className="text-xs text-muted-foreground">{t("wsl.rebootRequired")}</p>
        </div>
      ) : !d.vmPlatformEnabled ? (
        <div className="space-y-2">
          <ul className="space-y-1">
            <CheckLine ok text={t("wsl.wslEnabled")} />
            <CheckLine ok={false} text={t("wsl.vmPlatformEnabled")} />
          </ul>
          <div className="space-y-2 rounded-md border border-yellow-500/50 bg-yellow-500/10 p-3 text-sm">
            <p>{t("wsl.vmPlatformHint")}</p>
            <Command text={VM_PLATFORM} />
          </div>
          <p className="text-xs text-muted-foreground">{t("wsl.rebootRequired")}</p>
        </div>
      ) : (
        <ul className="space-y-1">
          <CheckLine ok={d.wslInstalled} text={t("wsl.wslEnabled")} />
          <CheckLine ok={d.vmPlatformEnabled} text={t("wsl.vmPlatformEnabled")} />
          <CheckLine ok={d.distroExists} text={t("wsl.distroExists")} />
          <CheckLine ok={d.distroRunning} text={t("wsl.distroRunning")} />
          <CheckLine ok={d.dockerdRunning} text={t("wsl.dockerdRunning")} />
          {d.dockerVersion && <CheckLine ok text={`Docker ${d.dockerVersion}`} />}
        </ul>
      )}
      <div className="flex justify-end gap-2">
        <Button type="button" variant="outline" disabled={detecting} onClick={() => void detect()}>
          {t("wsl.redetect")}
        </Button>
        {d?.wslInstalled && d.vmPlatformEnabled && (
          <Button type="button" onClick={() => setStep("install")}>
            {t("wsl.stepInstall")}
          </Button>
        )}
      </div>
    </div>
  );

  const installStep = (
    <div className="space-y-4">
      <p className="text-sm">{t("wsl.installDescription")}</p>
      <TerminalView
        settings={terminalSettings}
        themeId={themeId}
        className="h-64 w-full overflow-hidden rounded-md"
        onReady={(term) => {
          terminal.current = term;
          term.write(HIDE_CURSOR);
          setTerminalReady(true);
        }}
      />
      <div className="flex justify-end gap-2">
        {failed && (
          <Button type="button" variant="outline" disabled={installing} onClick={() => void install()}>
            {t("wsl.retryInstall")}
          </Button>
        )}
        <Button type="button" disabled={installing || !terminalReady} onClick={() => void install()}>
          {installing && <Loader2 className="animate-spin" />}
          {installing ? t("wsl.installing") : t("wsl.startInstall")}
        </Button>
      </div>
    </div>
  );

  const completeStep = (
    <div className="space-y-3 text-center">
      <CheckCircle2 className="mx-auto size-12 text-green-600" />
      <p className="font-medium">{t("wsl.setupComplete")}</p>
      {d?.dockerVersion && <p className="text-sm">Docker: {d.dockerVersion}</p>}
      <p className="text-sm">
        {t("wsl.connectionAddress")}: <code className="rounded bg-muted px-1 font-mono">tcp://127.0.0.1:{port}</code>
      </p>
      <Button type="button" onClick={onClose}>
        {t("wsl.startUsing")}
      </Button>
    </div>
  );

  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent className="max-w-2xl" onInteractOutside={(e) => e.preventDefault()} onEscapeKeyDown={(e) => e.preventDefault()}>
        <DialogHeader>
          <DialogTitle>{t("wsl.setupTitle")}</DialogTitle>
          <DialogDescription>{t("wsl.setupDescription")}</DialogDescription>
        </DialogHeader>
        <Steps current={step} />
        {banner && <p className="rounded-md border border-destructive/50 bg-destructive/10 p-2 text-sm text-destructive">{banner}</p>}
        {step === "detect" ? detectStep : step === "install" ? installStep : completeStep}
      </DialogContent>
    </Dialog>
  );
}
