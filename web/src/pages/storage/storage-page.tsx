// The engine's disk usage: a bar over all kinds, a card per kind, the rows of the chosen
// kind, and a prune of what nothing uses.
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { HardDrive, Trash2 } from "lucide-react";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { Button } from "../../components/ui/button";
import { Skeleton } from "../../components/ui/inputs";
import { useAppStore } from "../../stores/app";
import { dfUsage, KINDS, type DfKind } from "./df-totals";
import { KindCards } from "./kind-cards";
import { PruneDialog } from "./prune-dialog";
import { StorageTable } from "./storage-tables";
import { UsageBar } from "./usage-bar";

function Placeholder() {
  return (
    <div className="space-y-4" aria-busy="true">
      <Skeleton className="h-28 w-full rounded-xl" />
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        {KINDS.map((k) => (
          <Skeleton key={k} className="h-32 rounded-xl" />
        ))}
      </div>
      <Skeleton className="h-64 w-full rounded-lg" />
    </div>
  );
}

export default function StoragePage() {
  const { t } = useTranslation();
  const df = useAppStore.use.systemDf();
  const isLoadingDf = useAppStore.use.isLoadingDf();
  const fetchSystemDf = useAppStore.use.fetchSystemDf();
  const [fetched, setFetched] = useState(false);
  const [selected, setSelected] = useState<DfKind>("images");
  const [pruneOpen, setPruneOpen] = useState(false);
  const tableRef = useRef<HTMLDivElement>(null);
  const usage = useMemo(() => (df ? dfUsage(df) : null), [df]);

  useEffect(() => {
    void fetchSystemDf().finally(() => setFetched(true));
  }, [fetchSystemDf]);

  const chooseCard = (kind: DfKind) => {
    setSelected(kind);
    tableRef.current?.scrollIntoView?.({ behavior: "smooth", block: "nearest" });
  };

  return (
    <PageContainer className="gap-4 overflow-y-auto">
      <div className="flex items-center justify-between pt-1">
        <h1 className="text-xl font-semibold tracking-tight">{t("storage.title")}</h1>
        <div className="flex items-center gap-2">
          <RefreshButton onRefresh={fetchSystemDf} loading={isLoadingDf} />
          <Button variant="outline" size="sm" onClick={() => setPruneOpen(true)} disabled={!usage}>
            <Trash2 /> {t("storage.systemPrune")}
          </Button>
        </div>
      </div>
      {usage && df ? (
        <>
          <UsageBar usage={usage} onSelect={setSelected} />
          <KindCards usage={usage} selected={selected} onSelect={chooseCard} />
          <div ref={tableRef} key={selected} className="flex flex-col animate-in fade-in duration-150" data-testid={`table-${selected}`}>
            <StorageTable kind={selected} df={df} />
          </div>
          <PruneDialog open={pruneOpen} onOpenChange={setPruneOpen} usage={usage} />
        </>
      ) : isLoadingDf || !fetched ? (
        <Placeholder />
      ) : (
        <div className="flex flex-1 flex-col items-center justify-center gap-3 py-16 text-center">
          <HardDrive className="size-10 text-muted-foreground opacity-50" />
          <p className="text-sm text-muted-foreground">{t("storage.loadFailed")}</p>
          <RefreshButton onRefresh={fetchSystemDf} label={t("common.retry")} />
        </div>
      )}
    </PageContainer>
  );
}
