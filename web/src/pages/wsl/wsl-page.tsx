// The own engine's page: its heading, the distribution's resource monitor and the engine's configuration.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { PageContainer } from "../../components/page-container";
import { Button } from "../../components/ui/button";
import { DaemonConfigSection } from "./daemon-config-section";
import { ResourceMonitor } from "./resource-monitor";
import { WslSetupDialog } from "./wsl-setup-dialog";

export default function WslPage() {
  const { t } = useTranslation();
  const [setup, setSetup] = useState(false);
  return (
    <PageContainer>
      <div className="space-y-4 overflow-auto">
        <h1 className="text-xl font-semibold tracking-tight">{t("wslPage.title")}</h1>
        <div className="flex items-center justify-between gap-4 rounded-lg border p-4">
          <p className="text-sm text-muted-foreground">{t("wslPage.description")}</p>
          <Button type="button" variant="outline" onClick={() => setSetup(true)}>
            {t("wsl.manageEngine")}
          </Button>
        </div>
        <ResourceMonitor />
        <DaemonConfigSection />
        <WslSetupDialog open={setup} onClose={() => setSetup(false)} />
      </div>
    </PageContainer>
  );
}
