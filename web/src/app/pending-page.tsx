// The frame of a page whose subsystem is not part of this build: its title and an
// honest empty state, never invented data.
import { useTranslation } from "react-i18next";
import { ENTRY_ICONS } from "./layout/icons";
import { PageContainer } from "../components/page-container";
import { pageMeta } from "./page-meta";

export function PendingPage({ route }: { route: string }) {
  const meta = pageMeta(route);
  const { t } = useTranslation(meta.ns);
  const { t: tc } = useTranslation();
  const Icon = ENTRY_ICONS[meta.icon] ?? ENTRY_ICONS["layout-dashboard"];
  return (
    <PageContainer>
      <div className="flex items-center justify-between pb-4">
        <h1 className="text-xl font-semibold tracking-tight">{t(meta.titleKey)}</h1>
      </div>
      <div className="flex flex-1 flex-col items-center justify-center rounded-xl border border-dashed bg-muted/20 px-6 py-16 text-center">
        <div className="mb-4 flex size-12 items-center justify-center rounded-xl border bg-background shadow-xs">
          <Icon className="size-5 text-muted-foreground" />
        </div>
        <div className="text-sm font-medium">{tc("common.pageUnavailable")}</div>
        <p className="mt-1.5 max-w-sm text-sm text-muted-foreground">{tc("common.pageUnavailableDesc")}</p>
      </div>
    </PageContainer>
  );
}
