// Where the own engine is offered (on Windows; here where a `wsl` program was on PATH at
// start) the window starts by choosing its engine: at the first start the user picks an
// engine already installed or the application's own one in WSL 2; a user of the own engine
// whose set-up is gone is led through it again. Only then is the last host connected.
// Nothing of this is shown elsewhere.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Container, Cpu } from "lucide-react";
import { wslCommands, type WslDetectResult } from "../../commands/wsl";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { needsSetup } from "../../pages/wsl/wsl-install";
import { WslSetupDialog } from "../../pages/wsl/wsl-setup-dialog";
import { useAppStore } from "../../stores/app";
import { loadSettings, useSettingsStore } from "../../stores/settings-store";
import { connectAndLoad, engineChoiceAtStart } from "../../stores/start-up";

// Module-wide: a remount of the layout (or a development double effect) does not check again.
let checked = false;

/** The start-up engine check; its outcome opens one of the dialogs or starts the connection. */
export async function checkEngineAtStart(open: { welcome(): void; setup(): void }): Promise<void> {
  await loadSettings();
  const s = useSettingsStore.getState();
  if (!s.onboardingCompleted) return open.welcome();
  if (s.localConnectionType === "wsl2") {
    let detected: WslDetectResult | null = null;
    try {
      detected = await wslCommands.detectWsl();
    } catch {
      // A detection that fails counts as an engine to set up.
    }
    // A stopped distribution or engine is no reason: the connection starts the engine.
    if (needsSetup(detected)) return open.setup();
  }
  await connectAndLoad();
}

function Choice({ icon, title, description, onClick }: { icon: React.ReactNode; title: string; description: string; onClick(): void }) {
  return (
    <button type="button" className="flex w-full items-start gap-4 rounded-lg border p-4 text-left hover:bg-accent" onClick={onClick}>
      <span className="mt-1 [&_svg]:size-6">{icon}</span>
      <span className="space-y-1">
        <span className="block font-medium">{title}</span>
        <span className="block text-sm text-muted-foreground">{description}</span>
      </span>
    </button>
  );
}

export function EngineOnboarding() {
  const { t } = useTranslation();
  // null: closed; dismissible only when reopened through Switch Engine.
  const [welcome, setWelcome] = useState<{ dismissible: boolean } | null>(null);
  const [setup, setSetup] = useState(false);
  const [applies, setApplies] = useState(false);

  useEffect(() => {
    let live = true;
    void engineChoiceAtStart().then((choose) => {
      if (!live || !choose) return;
      setApplies(true);
      useAppStore.getState().setOnSwitchEngine(() => setWelcome({ dismissible: true }));
      if (checked) return;
      checked = true;
      void checkEngineAtStart({ welcome: () => setWelcome({ dismissible: false }), setup: () => setSetup(true) });
    });
    return () => {
      live = false;
      useAppStore.getState().setOnSwitchEngine(null);
    };
  }, []);

  if (!applies) return null;
  const settings = () => useSettingsStore.getState();

  const useExisting = () => {
    const was = settings().localConnectionType;
    settings().setLocalConnectionType("socket");
    settings().setOnboardingCompleted(true);
    setWelcome(null);
    if (was === "wsl2") wslCommands.stopDockerd().catch((error) => console.error("stop_dockerd failed", error));
    void connectAndLoad();
  };
  const useOwnEngine = () => {
    settings().setLocalConnectionType("wsl2");
    settings().setOnboardingCompleted(true);
    setWelcome(null);
    setSetup(true);
  };
  const closeSetup = () => {
    setSetup(false);
    if (settings().localConnectionType === "wsl2") void connectAndLoad();
  };
  const dismissible = welcome?.dismissible ?? false;

  return (
    <>
      <Dialog open={!!welcome} onOpenChange={(next) => !next && dismissible && setWelcome(null)}>
        <DialogContent
          closeButton={false}
          onEscapeKeyDown={(e) => !dismissible && e.preventDefault()}
          onInteractOutside={(e) => !dismissible && e.preventDefault()}
        >
          <DialogHeader>
            <DialogTitle>{t("common.welcome.title")}</DialogTitle>
            <DialogDescription>{t("common.welcome.subtitle")}</DialogDescription>
          </DialogHeader>
          <div className="space-y-3">
            <Choice icon={<Container />} title={t("common.welcome.existingDocker")} description={t("common.welcome.existingDockerDesc")} onClick={useExisting} />
            <Choice icon={<Cpu />} title={t("common.welcome.tarnowickEngine")} description={t("common.welcome.tarnowickEngineDesc")} onClick={useOwnEngine} />
          </div>
        </DialogContent>
      </Dialog>
      <WslSetupDialog open={setup} onClose={closeSetup} />
    </>
  );
}
