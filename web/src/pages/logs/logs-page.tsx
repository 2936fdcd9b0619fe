// The selected container's log.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { LogViewer } from "../../components/log-viewer/log-viewer";
import { PageContainer } from "../../components/page-container";
import { useSettingsStore } from "../../stores/settings-store";
import { containerLogSource } from "./container-log-source";

export default function LogsPage() {
  const { t } = useTranslation();
  const containerId = useSettingsStore((s) => s.lastSelectedContainerId);
  const source = useMemo(() => (containerId ? containerLogSource(containerId) : null), [containerId]);
  return (
    <PageContainer>
      {source ? (
        <LogViewer key="viewer" source={source} header={containerId?.slice(0, 12)} />
      ) : (
        <div className="flex h-full items-center justify-center text-muted-foreground">{t("logs.selectContainerFirst")}</div>
      )}
    </PageContainer>
  );
}
