// "/host": the stored SSH hosts, their latency, and editing or removing them.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ColumnDef, RowSelectionState } from "@tanstack/react-table";
import { EllipsisVertical, LoaderCircle, Plus, Server, Trash2 } from "lucide-react";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { ACTIONS_COLUMN_ID, DataTable } from "../../components/data-table";
import { PageContainer } from "../../components/page-container";
import { SearchBox } from "../../components/search-box";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../../components/ui/alert-dialog";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../../components/ui/menus";
import { createHostService, type Host } from "../../db/host-service";
import { HostIcon } from "../../features/hosts/host-icons";
import { formatRelativeTime } from "../../lib/format";
import { useAppStore } from "../../stores/app";
import { deleteHosts, latencyText, matchesHostFilter } from "./host-rules";

function service() {
  const db = useAppStore.getState().dbInstance;
  if (!db) throw new Error("the database is not open");
  return createHostService(db);
}

export default function HostsPage() {
  const { t } = useTranslation();
  const hosts = useAppStore.use.hosts();
  const latency = useAppStore.use.hostLatencyMap();
  const [filter, setFilter] = useState("");
  const [selection, setSelection] = useState<RowSelectionState>({});
  const [measuring, setMeasuring] = useState(false);
  const [removing, setRemoving] = useState<Host | undefined>();
  const [busy, setBusy] = useState(false);
  const [batchOpen, setBatchOpen] = useState(false);
  const selected = Object.keys(selection).filter((id) => selection[id]);

  async function measure() {
    setMeasuring(true);
    await useAppStore.getState().fetchHostLatencies();
    setMeasuring(false);
  }
  useEffect(() => {
    if (hosts.length) void measure();
  }, [hosts]);

  async function removeOne() {
    if (!removing) return;
    setBusy(true);
    try {
      await service().deleteHost(removing.id);
      toast.success(t("host.column.deleted"));
      await useAppStore.getState().fetchHosts();
      setRemoving(undefined);
    } catch (error) {
      console.error("Failed to remove host", error);
      toast.error("Failed to remove host", { description: getErrorMessage(error) });
    } finally {
      setBusy(false);
    }
  }

  async function removeSelected() {
    const ids = selected;
    setBatchOpen(false);
    useAppStore.getState().setHosts(hosts.filter((h) => !ids.includes(h.id)));
    setSelection({});
    try {
      await deleteHosts(ids, (id) => service().deleteHost(id));
    } catch (error) {
      // The list shown was trimmed before the deletes: show what the database holds now.
      toast.error("Failed to remove host", { description: getErrorMessage(error) });
      await useAppStore.getState().fetchHosts();
    }
  }

  const columns = useMemo<ColumnDef<Host, any>[]>(
    () => [
      {
        id: "label",
        accessorFn: (h) => h.label,
        header: t("host.column.label"),
        cell: ({ row }) => (
          <span className="inline-flex items-center gap-2">
            <HostIcon icon={row.original.icon} />
            {row.original.label}
          </span>
        ),
      },
      { id: "address", accessorFn: (h) => h.address, header: t("host.column.address") },
      { id: "port", accessorFn: (h) => h.port, header: t("host.column.port") },
      { id: "auth", accessorFn: (h) => h.authMode, header: t("host.column.auth"), cell: ({ row }) => <Badge variant="secondary">{row.original.authMode}</Badge> },
      { id: "created", accessorFn: (h) => Number(h.createdAt) || 0, header: t("host.column.created"), cell: ({ row }) => formatRelativeTime(Number(row.original.createdAt) || 0) },
      {
        id: "latency",
        header: t("host.column.latency"),
        enableSorting: false,
        cell: ({ row }) => latencyText(latency[row.original.id]) ?? <LoaderCircle aria-label="measuring" className="size-4 animate-spin" />,
      },
      {
        id: ACTIONS_COLUMN_ID,
        header: "",
        enableSorting: false,
        cell: ({ row }) => (
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button variant="ghost" size="icon" aria-label="actions">
                <EllipsisVertical className="size-4" />
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent>
              <DropdownMenuItem onSelect={() => useAppStore.getState().openEditHostDialog(row.original)}>
                {t("host.column.edit")} <span className="ml-auto text-xs opacity-60">⌘E</span>
              </DropdownMenuItem>
              <DropdownMenuItem className="text-destructive" onSelect={() => setRemoving(row.original)}>
                {t("host.column.delete")} <span className="ml-auto text-xs opacity-60">⌘⌫</span>
              </DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        ),
      },
    ],
    [t, latency],
  );

  return (
    <PageContainer>
      <div className="mb-3 flex flex-wrap items-center gap-2">
        <SearchBox value={filter} onChange={setFilter} placeholder={t("host.filterPlaceholder")} className="w-64" />
        {selected.length > 0 && (
          <Button variant="destructive" onClick={() => setBatchOpen(true)}>
            <Trash2 className="size-4" />
            {t("common.delete")} ({selected.length})
          </Button>
        )}
        <Button variant="outline" disabled={measuring || !hosts.length} onClick={() => void measure()}>
          {t("host.refreshLatency")}
        </Button>
        <Button onClick={() => useAppStore.getState().openAddHostDialog()} aria-label={t("host.addHost")}>
          <Plus className="size-4" />
        </Button>
      </div>
      <DataTable
        data={hosts.filter((h) => matchesHostFilter(h, filter))}
        columns={columns}
        getRowId={(h) => h.id}
        emptyIcon={Server}
        emptyText={t("host.noHosts")}
        batchMode
        selection={selection}
        onSelectionChange={setSelection}
        initialSorting={[{ id: "label", desc: false }]}
        keepSorted
      />
      <AlertDialog open={!!removing} onOpenChange={(open) => !open && setRemoving(undefined)}>
        <AlertDialogContent>
          <AlertDialogHeader>
            <AlertDialogTitle>{t("host.removeTitle")}</AlertDialogTitle>
            <AlertDialogDescription>
              {t("host.removeConfirm")}
              <b>{removing?.label}</b>
            </AlertDialogDescription>
          </AlertDialogHeader>
          <AlertDialogFooter>
            <AlertDialogCancel>{t("common.cancel")}</AlertDialogCancel>
            <Button variant="destructive" disabled={busy} onClick={() => void removeOne()}>
              {busy ? t("common.removing") : t("common.remove")}
            </Button>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>
      <AlertDialog open={batchOpen} onOpenChange={setBatchOpen}>
        <AlertDialogContent>
          <AlertDialogHeader>
            <AlertDialogTitle>{t("host.batchDelete.title")}</AlertDialogTitle>
            <AlertDialogDescription>{t("host.batchDelete.desc", { count: selected.length })}</AlertDialogDescription>
          </AlertDialogHeader>
          <AlertDialogFooter>
            <AlertDialogCancel>{t("host.batchDelete.cancel")}</AlertDialogCancel>
            <AlertDialogAction onClick={() => void removeSelected()}>{t("host.batchDelete.confirm")}</AlertDialogAction>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>
    </PageContainer>
  );
}
