// The build page ("/image/build"): the stored builds of the active host with their logs,
// a rebuild from any of them, and the build dialog.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useSearchParams } from "react-router";
import { toast } from "sonner";
import { Hammer, RotateCcw, Trash2 } from "lucide-react";
import { PageContainer } from "../../../components/page-container";
import { RefreshButton } from "../../../components/refresh-button";
import { Badge } from "../../../components/ui/badge";
import { Button } from "../../../components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "../../../components/ui/card";
import { WithTooltip } from "../../../components/ui/tooltip";
import { getInstance } from "../../../db/database";
import { createBuildService, type BuildRecord } from "../../../db/build-service";
import { formatRelativeTime } from "../../../lib/format";
import { cn } from "../../../lib/utils";
import { useSettingsStore } from "../../../stores/settings-store";
import { activeBuildHost } from "./build-host";
import type { BuildLogItem } from "./build-log";
import { BuildImageDialog } from "./build-image-dialog";
import { BuildLogTerminal } from "./build-log-terminal";

const builds = async () => createBuildService(await getInstance());

function StatusBadge({ status }: { status: string }) {
  const { t } = useTranslation();
  const known: Record<string, [string, "default" | "secondary" | "destructive"]> = {
    running: [t("image.build.status.running"), "secondary"],
    success: [t("image.build.status.success"), "default"],
    error: [t("image.build.status.error"), "destructive"],
  };
  const [text, variant] = known[status] ?? [status, "secondary"];
  return <Badge variant={variant}>{text}</Badge>;
}

/** An icon button of a record's row; it acts on its row without selecting it. */
function RowAction({ label, icon, onClick }: { label: string; icon: ReactNode; onClick(): void }) {
  return (
    <WithTooltip label={label}>
      <Button
        variant="ghost"
        size="icon"
        className="size-8"
        aria-label={label}
        onClick={(e) => {
          e.stopPropagation();
          onClick();
        }}
      >
        {icon}
      </Button>
    </WithTooltip>
  );
}

export default function BuildHistoryPage() {
  const { t } = useTranslation();
  const hostId = useSettingsStore((s) => s.lastSelectedHostId);
  const [records, setRecords] = useState<BuildRecord[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [prefill, setPrefill] = useState<Record<string, unknown> | null>(null);
  const [params, setParams] = useSearchParams();
  const selectedRef = useRef(selectedId);
  selectedRef.current = selectedId;

  /** `keep`: the selection stays when its record is still listed; otherwise the first record is selected. */
  const load = useCallback(async (keep: boolean) => {
    try {
      const list = await (await builds()).getBuildRecordsByHostId(activeBuildHost());
      setRecords(list);
      if (keep) setSelectedId(list.some((r) => r.id === selectedRef.current) ? selectedRef.current : null);
      else setSelectedId(list[0]?.id ?? null);
    } catch (error) {
      console.error(error);
      toast.error(t("image.build.fetchFailed"));
    }
  }, [t]);

  useEffect(() => {
    void load(false);
  }, [hostId, load]);

  useEffect(() => {
    if (params.get("open") !== "true") return;
    const next = new URLSearchParams(params);
    next.delete("open");
    setParams(next, { replace: true });
    setPrefill(null);
    setDialogOpen(true);
  }, [params, setParams]);

  const remove = async (record: BuildRecord) => {
    try {
      await (await builds()).deleteBuildRecord(record.id);
      toast.success(t("image.build.deleted"));
      if (selectedRef.current === record.id) setSelectedId(null);
      await load(true);
    } catch (error) {
      console.error(error);
      toast.error(t("image.build.deleteFailed"));
    }
  };

  const selected = records.find((r) => r.id === selectedId);

  return (
    <PageContainer>
      <div className="flex flex-wrap items-center justify-between gap-3 pb-3">
        <h1 className="text-xl font-semibold tracking-tight">{t("image.build.title")}</h1>
        <div className="flex items-center gap-2">
          <RefreshButton onRefresh={() => load(true)} />
          <Button
            size="sm"
            onClick={() => {
              setPrefill(null);
              setDialogOpen(true);
            }}
          >
            <Hammer />
            {t("image.build.buildImage")}
          </Button>
        </div>
      </div>
      <div className="grid min-h-0 flex-1 grid-cols-[minmax(16rem,1fr)_2fr] gap-4">
        <Card className="flex min-h-0 flex-col">
          <CardHeader className="pb-3">
            <CardTitle>{t("image.build.builds")}</CardTitle>
          </CardHeader>
          <CardContent className="min-h-0 flex-1 overflow-y-auto">
            {records.length === 0 ? (
              <p className="py-8 text-center text-sm text-muted-foreground">{t("image.build.noHistory")}</p>
            ) : (
              <ul className="flex flex-col gap-1" aria-label={t("image.build.builds")}>
                {records.map((record) => (
                  <li
                    key={record.id}
                    aria-selected={record.id === selectedId}
                    className={cn("flex cursor-pointer items-center gap-2 rounded-md border px-3 py-2", record.id === selectedId && "bg-accent")}
                    onClick={() => setSelectedId(record.id)}
                  >
                    <div className="min-w-0 flex-1">
                      <div className="truncate font-mono text-sm">{record.imageTag}</div>
                      <div className="flex items-center gap-2 text-xs text-muted-foreground">
                        <StatusBadge status={record.status} />
                        <span>{formatRelativeTime(Number(record.createdAt))}</span>
                      </div>
                    </div>
                    <RowAction
                      label={t("image.build.rebuild")}
                      icon={<RotateCcw />}
                      onClick={() => {
                        setPrefill(record.buildParams);
                        setDialogOpen(true);
                      }}
                    />
                    <RowAction label={t("image.build.delete")} icon={<Trash2 />} onClick={() => void remove(record)} />
                  </li>
                ))}
              </ul>
            )}
          </CardContent>
        </Card>
        <Card className="flex min-h-0 flex-col">
          <CardHeader className="pb-3">
            <CardTitle>{selected ? t("image.build.logTitle", { tag: selected.imageTag }) : t("image.build.logTitleEmpty")}</CardTitle>
            {selected && (
              <div className="flex gap-3 text-xs text-muted-foreground">
                <span>{new Date(Number(selected.createdAt) * 1000).toLocaleString()}</span>
                {selected.durationMs !== undefined && <span>{`${(selected.durationMs / 1000).toFixed(1)}s`}</span>}
              </div>
            )}
          </CardHeader>
          <CardContent className="min-h-0 flex-1">
            {selected ? (
              <BuildLogTerminal items={selected.buildLogs as BuildLogItem[]} recordId={selected.id} />
            ) : (
              <p className="py-8 text-center text-sm text-muted-foreground">{t("image.build.selectRecord")}</p>
            )}
          </CardContent>
        </Card>
      </div>
      <BuildImageDialog
        open={dialogOpen}
        prefill={prefill}
        onClose={() => {
          setDialogOpen(false);
          setPrefill(null);
          void load(true);
        }}
      />
    </PageContainer>
  );
}
