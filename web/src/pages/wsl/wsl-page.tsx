// The own engine's page: its heading, the distribution's resource monitor and the engine's configuration.
import { useTranslation } from "react-i18next";
import { PageContainer } from "../../components/page-container";
import { DaemonConfigSection } from "./daemon-config-section";
import { ResourceMonitor } from "./resource-monitor";

export default function WslPage() {
  const { t } = useTranslation();
  return (
    <PageContainer>
      <div className="space-y-4 overflow-auto">
        <h1 className="text-xl font-semibold tracking-tight">{t("wslPage.title")}</h1>
        <p className="rounded-lg border p-4 text-sm text-muted-foreground">{t("wslPage.description")}</p>
        <ResourceMonitor />
        <DaemonConfigSection />
      </div>
    </PageContainer>
  );
}
