// The Networks page ("/network"): the engine's networks with search, sorting, detail rows,
// batch delete (never of the engine's own networks), and the create, inspect, remove,
// connect and disconnect dialogs.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { RowSelectionState } from "@tanstack/react-table";
import { ListChecks, Network, Plus, Trash2 } from "lucide-react";
import { getErrorMessage } from "../../commands/errors";
import { networkCommands, type NetworkSummary } from "../../commands/network";
import type { BatchAction } from "../../components/batch-action";
import { BatchActionBar } from "../../components/batch-action-bar";
import { DataTable } from "../../components/data-table";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { SearchBox } from "../../components/search-box";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { WithTooltip } from "../../components/ui/tooltip";
import { useAppStore } from "../../stores/app";
import { useStoredColumnSizing } from "../../stores/column-sizing";
import { ConnectContainerDialog, DisconnectContainerDialog } from "./attach-dialogs";
import { networkColumns } from "./network-columns";
import { CreateNetworkDialog, InspectNetworkDialog, PairBadges, refreshNetworks, RemoveNetworkDialog } from "./network-dialogs";
import { NetworkPageContext, type NetworkDialog, type NetworkPageActions } from "./network-page-context";
import { canExpand, isRemovable, itemLabel, matchesSearch, rowId, shortId } from "./network-rules";

function Details({ network }: { network: NetworkSummary }) {
  const { t } = useTranslation();
  const containers = Object.entries(network.Containers ?? {});
  const pools = network.IPAM?.Config ?? [];
  const labels = Object.keys(network.Labels ?? {}).length > 0;
  const heading = (text: string) => <h4 className="mb-1 text-xs font-medium text-muted-foreground">{text}</h4>;
  const badge = (text: string) => (
    <Badge key={text} variant="outline" className="font-mono text-xs">
      {text}
    </Badge>
  );
  return (
    <div className="grid gap-3 px-4 py-3 text-sm">
      {containers.length > 0 && (
        <div>
          {heading(t("network.connectedContainers"))}
          {containers.map(([id, c]) => (
            <div key={id} className="mb-1 flex flex-wrap gap-1">
              {badge(c.Name || shortId(id))}
              {c.IPv4Address && badge(`IPv4: ${c.IPv4Address}`)}
              {c.IPv6Address && badge(`IPv6: ${c.IPv6Address}`)}
              {c.MacAddress && badge(`MAC: ${c.MacAddress}`)}
            </div>
          ))}
        </div>
      )}
      {pools.length > 0 && (
        <div>
          {heading(t("network.ipamConfiguration"))}
          {pools.map((p, i) => (
            <div key={i} className="mb-1 flex flex-wrap gap-1">
              {p.Subnet && badge(`${t("network.fields.subnet")}: ${p.Subnet}`)}
              {p.Gateway && badge(`${t("network.fields.gateway")}: ${p.Gateway}`)}
              {p.IPRange && badge(`${t("network.fields.ipRange")}: ${p.IPRange}`)}
            </div>
          ))}
        </div>
      )}
      {labels && (
        <div>
          {heading(t("container.labels"))}
          <PairBadges map={network.Labels} />
        </div>
      )}
    </div>
  );
}

export default function NetworkPage() {
  const { t } = useTranslation();
  const networks = useAppStore.use.networks();
  const pending = useAppStore.use.pendingNetworkAction();
  const [query, setQuery] = useState("");
  const [batchMode, setBatchMode] = useState(false);
  const [selection, setSelection] = useState<RowSelectionState>({});
  const [creating, setCreating] = useState(false);
  const [subject, setSubject] = useState<NetworkSummary | null>(null);
  const [dialog, setDialog] = useState<NetworkDialog | null>(null);

  useEffect(() => {
    void useAppStore.getState().fetchNetworks();
  }, []);

  const actions = useMemo<NetworkPageActions>(
    () => ({
      open: (which, network) => {
        setSubject(network);
        setDialog(which);
      },
    }),
    [],
  );

  // A request of the command palette waits until its network is listed.
  useEffect(() => {
    if (!pending) return;
    const network = networks.find((n) => n.Id === pending.networkId);
    if (!network) return;
    useAppStore.getState().setPendingNetworkAction(null);
    if (pending.action === "inspect" || pending.action === "remove") actions.open(pending.action, network);
  }, [pending, networks, actions]);

  const columns = useMemo(() => networkColumns(t), [t]);
  const rows = useMemo(() => networks.filter((n) => matchesSearch(n, query)), [networks, query]);
  const selected = useMemo(() => rows.filter((n, i) => selection[rowId(n, i)] && isRemovable(n)), [rows, selection]);
  const sizing = useStoredColumnSizing("network");

  const batch = useMemo<BatchAction<NetworkSummary>[]>(
    () => [
      {
        id: "delete",
        label: t("common.delete"),
        icon: <Trash2 />,
        variant: "destructive",
        confirmTitle: t("network.batch.deleteTitle"),
        confirmDescription: (count) => t("network.batch.deleteConfirm", { count }),
        confirmButtonLabel: t("common.delete"),
        workingLabel: t("common.removing"),
        onExecute: (items) =>
          Promise.allSettled(items.filter((n) => (n.Id || n.Name) && isRemovable(n)).map((n) => networkCommands.removeNetwork(n.Id || n.Name))),
        getSuccessMessage: (count) => t("network.batch.deleteSuccess", { count }),
        getPartialFailureMessage: (success, failed) => t("network.batch.partialFailure", { success, failed }),
        getErrorMessage: (error) => getErrorMessage(error) || t("network.batch.actionFailed"),
      },
    ],
    [t],
  );

  const dialogProps = (which: NetworkDialog) => ({ open: dialog === which, network: subject, onClose: () => setDialog(null) });
  const attachProps = (which: NetworkDialog) => ({
    open: dialog === which,
    network: subject,
    onOpenChange: (o: boolean) => !o && setDialog(null),
    onSuccess: refreshNetworks,
  });

  return (
    <NetworkPageContext.Provider value={actions}>
      <PageContainer>
        <div className="flex flex-wrap items-center justify-between gap-3 pb-3">
          <h1 className="text-xl font-semibold tracking-tight">{t("nav.network")}</h1>
          <div className="flex flex-wrap items-center gap-2">
            <WithTooltip label={t("network.batchMode")}>
              <Button
                variant={batchMode ? "secondary" : "outline"}
                size="icon"
                className="size-8"
                aria-pressed={batchMode}
                aria-label={t("network.batchMode")}
                onClick={() => setBatchMode(!batchMode)}
              >
                <ListChecks />
              </Button>
            </WithTooltip>
            <RefreshButton onRefresh={() => useAppStore.getState().fetchNetworks()} label={t("common.refresh")} />
            <Button size="sm" onClick={() => setCreating(true)}>
              <Plus />
              {t("network.createNetwork")}
            </Button>
          </div>
        </div>
        <div className="mb-2 flex items-center gap-1">
          <SearchBox
            value={query}
            onChange={setQuery}
            placeholder={t("network.search.placeholder")}
            clearLabel={t("network.search.clear")}
            className="w-full max-w-sm"
          />
        </div>
        <BatchActionBar
          visible={batchMode}
          selected={selected}
          itemLabel={itemLabel}
          actions={batch}
          selectedText={t("network.batch.selected", { count: selected.length })}
          clearText={t("network.batch.clearSelection")}
          onClearSelection={() => setSelection({})}
        />
        <DataTable
          {...sizing}
          data={rows}
          columns={columns}
          getRowId={rowId}
          emptyIcon={Network}
          emptyText={t("network.noNetworksFound")}
          batchMode={batchMode}
          selection={selection}
          onSelectionChange={setSelection}
          canSelect={isRemovable}
          canExpand={canExpand}
          renderExpanded={(n) => <Details network={n} />}
        />
      </PageContainer>
      <CreateNetworkDialog open={creating} onClose={() => setCreating(false)} />
      <InspectNetworkDialog {...dialogProps("inspect")} />
      <RemoveNetworkDialog {...dialogProps("remove")} />
      <ConnectContainerDialog {...attachProps("connect")} />
      <DisconnectContainerDialog {...attachProps("disconnect")} />
    </NetworkPageContext.Provider>
  );
}
