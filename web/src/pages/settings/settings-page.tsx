// One scrolling column of sections, top to bottom in the order users look for them.
import { useTranslation } from "react-i18next";
import { PageContainer } from "../../components/page-container";
import { DockerConnectionSection } from "./docker-connection-section";
import { NotificationsSection } from "./notifications-section";

export default function SettingsPage() {
  const { t } = useTranslation();
  return (
    <PageContainer className="overflow-y-auto">
      <div className="mx-auto w-full max-w-3xl space-y-8 pb-8 pt-1">
        <h1 className="text-xl font-semibold tracking-tight">{t("settings.title")}</h1>
        <DockerConnectionSection />
        <NotificationsSection />
      </div>
    </PageContainer>
  );
}
