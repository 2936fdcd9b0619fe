// The selected container's file system as a tree from "/".
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { FileBrowser } from "../../components/file-browser/file-browser";
import { PageContainer } from "../../components/page-container";
import { useSettingsStore } from "../../stores/settings-store";
import { containerFileSource } from "./container-file-source";

export default function FilePage() {
  const { t } = useTranslation();
  const containerId = useSettingsStore((s) => s.lastSelectedContainerId);
  const source = useMemo(() => (containerId ? containerFileSource(containerId) : null), [containerId]);
  return (
    <PageContainer>
      <div className="min-h-0 flex-1 overflow-hidden rounded-lg border">
        <FileBrowser dataSource={source} basePath="/" emptyMessage={t("fileBrowser.selectContainerFirst")} />
      </div>
    </PageContainer>
  );
}
