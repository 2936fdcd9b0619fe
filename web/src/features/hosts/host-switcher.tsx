// The top of the sidebar: the engine (or cluster) in use, and the menu that switches it.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { Check, ChevronsUpDown, LoaderCircle, Plus, Settings2, ShipWheel } from "lucide-react";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { runtimeKindLabel } from "../../commands/runtime";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Popover, PopoverContent, PopoverTrigger } from "../../components/ui/popover";
import type { Host } from "../../db/host-service";
import { ROUTES } from "../../lib/routes";
import { cn } from "../../lib/utils";
import { LOCALHOST, LOCALHOST_ID, useAppStore } from "../../stores/app";
import { useSettingsStore } from "../../stores/settings-store";
import { AutoReconnectWatcher } from "./auto-reconnect-watcher";
import { ConnectDialog } from "./connect-dialog";
import { ConnectionFailedDialog } from "./connection-failed-dialog";
import { HostDialog } from "./host-dialog";
import { HostIcon } from "./host-icons";

const KIND_BADGE: Record<string, string> = { docker: "bg-blue-500/15 text-blue-600", podman: "bg-purple-500/15 text-purple-600" };

export const hostAddressLine = (host: Host) => (host.id === LOCALHOST_ID ? host.address : `${host.address}:${host.port}`);

/** The host of the last successful connection: the local one, a stored one, or none when it was deleted. */
export function useActiveHost(): Host | undefined {
  const hosts = useAppStore.use.hosts();
  const id = useSettingsStore((s) => s.lastSelectedHostId);
  if (!id || id === LOCALHOST_ID) return LOCALHOST;
  return hosts.find((h) => h.id === id);
}

export function HostSwitcher({ iconsOnly = false }: { iconsOnly?: boolean }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const hosts = useAppStore.use.hosts();
  const status = useAppStore.use.hostConnectionStatus();
  const mode = useAppStore.use.currentMode();
  const context = useAppStore.use.currentRuntimeContext();
  const clusters = useAppStore.use.k8sClusters();
  const clusterId = useAppStore.use.currentK8sClusterId();
  const active = useActiveHost();
  const [open, setOpen] = useState(false);
  const [tab, setTab] = useState<"hosts" | "k8s">(mode === "k8s" ? "k8s" : "hosts");
  const store = () => useAppStore.getState();

  useEffect(() => {
    void store().fetchK8sClusters();
  }, []);
  useEffect(() => setTab(mode === "k8s" ? "k8s" : "hosts"), [mode]);

  function choose(host: Host) {
    setOpen(false);
    if (store().currentMode === "k8s") store().setCurrentMode("docker");
    store().setToConnectHost(host);
    store().setIsOpenConnectDialog(true);
  }

  async function chooseCluster(id: string) {
    setOpen(false);
    try {
      await store().connectK8sCluster(id);
      await store().fetchK8sNamespaces();
      void navigate(ROUTES.k8sOverview);
    } catch (error) {
      toast.error(t("host.failedToConnectK8s", { error: getErrorMessage(error) }));
    }
  }

  // The switcher's own texts: no language table holds them, so English shows in every language.
  const addClusterText = t("host.addK8sCluster", { defaultValue: "Add K8s Cluster" });
  const manageClusterText = t("host.manageK8sCluster", { defaultValue: "Manage K8s Cluster" });
  const noClustersText = t("host.noK8sClusters", { defaultValue: "No K8s clusters yet" });

  function addCluster() {
    setOpen(false);
    store().setK8sClusterCreateDialogOpen(true);
    void navigate(ROUTES.k8sCluster);
  }

  const cluster = clusters.find((c) => c.id === clusterId);
  const connecting = status !== "idle";
  let face: React.ReactNode;
  if (connecting) {
    face = (
      <>
        <LoaderCircle className="size-5 animate-spin" />
        {!iconsOnly && (
          <span className="min-w-0 text-left leading-tight">
            <span className="block truncate text-sm font-medium">{active?.label}</span>
            <span className="block truncate text-[11px] opacity-60">{t("host.connecting")}</span>
          </span>
        )}
      </>
    );
  } else if (mode === "k8s") {
    face = (
      <>
        <Badge className="px-1 py-0 text-[10px]">K8s</Badge>
        {!iconsOnly && (
          <span className="min-w-0 text-left leading-tight">
            <span className="block truncate text-sm font-medium">{cluster?.name}</span>
            <span className="block truncate text-[11px] opacity-60" data-testid="host-switcher-cluster-line">
              {cluster ? `${cluster.clusterType}:${cluster.context}` : addClusterText}
            </span>
          </span>
        )}
      </>
    );
  } else {
    face = (
      <>
        {active && <HostIcon icon={active.icon} size={20} />}
        {!iconsOnly && active && (
          <span className="min-w-0 text-left leading-tight">
            <span className="block truncate text-sm font-medium">{active.label}</span>
            <span className="flex items-center gap-1 truncate text-[11px] opacity-60">
              {hostAddressLine(active)}
              {context && (
                <Badge className={cn("px-1 py-0 text-[10px]", KIND_BADGE[context.detectedKind] ?? "bg-muted text-muted-foreground")}>
                  {runtimeKindLabel(context.detectedKind)}
                </Badge>
              )}
            </span>
          </span>
        )}
      </>
    );
  }

  return (
    <>
      <Popover open={open} onOpenChange={setOpen}>
        <PopoverTrigger asChild>
          <Button variant="ghost" disabled={connecting} data-testid="host-switcher" className="mx-2 flex h-auto w-[calc(100%-1rem)] items-center justify-start gap-2 px-2 py-1.5">
            {face}
            {!iconsOnly && !connecting && <ChevronsUpDown className="ml-auto size-4 opacity-50" />}
          </Button>
        </PopoverTrigger>
        <PopoverContent className="w-[320px] p-2" side="right" align="start" sideOffset={4}>
          <div className="mb-2 flex gap-1">
            {(mode === "k8s" ? (["k8s", "hosts"] as const) : (["hosts", "k8s"] as const)).map((id) => (
              <Button key={id} size="sm" variant={tab === id ? "default" : "ghost"} onClick={() => setTab(id)}>
                {id === "hosts" ? t("host.hosts") : "Kubernetes"}
              </Button>
            ))}
          </div>
          {tab === "hosts" ? (
            <>
              <div className="mb-2 flex gap-1">
                <Button size="sm" variant="outline" onClick={() => (setOpen(false), store().openAddHostDialog())}>
                  <Plus className="size-4" />
                  {t("host.addHost")}
                </Button>
                <Button size="sm" variant="outline" onClick={() => (setOpen(false), void navigate(ROUTES.host))}>
                  <Settings2 className="size-4" />
                  {t("host.editHost")}
                </Button>
              </div>
              <ul role="listbox" aria-label={t("host.hosts")}>
                {[LOCALHOST, ...hosts].map((host) => (
                  <li key={host.id}>
                    <button
                      type="button"
                      role="option"
                      aria-selected={mode === "docker" && host.id === active?.id}
                      className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-accent"
                      onClick={() => choose(host)}
                    >
                      <HostIcon icon={host.icon} />
                      <span className="min-w-0 flex-1 leading-tight">
                        <span className="block truncate text-sm">{host.label}</span>
                        <span className="block truncate text-[11px] opacity-60">{hostAddressLine(host)}</span>
                      </span>
                      {mode === "docker" && host.id === active?.id && <Check className="size-4" />}
                    </button>
                  </li>
                ))}
              </ul>
            </>
          ) : (
            <>
              <div className="mb-2 flex gap-1">
                <Button size="sm" variant="outline" onClick={addCluster}>
                  <Plus className="size-4" />
                  {addClusterText}
                </Button>
                <Button size="sm" variant="outline" onClick={() => (setOpen(false), void navigate(ROUTES.k8sCluster))}>
                  <Settings2 className="size-4" />
                  {manageClusterText}
                </Button>
              </div>
              {clusters.length === 0 ? (
                <div className="flex flex-col items-center gap-2 py-6 text-sm text-muted-foreground">
                  <span>{noClustersText}</span>
                  <Button size="sm" onClick={addCluster}>
                    <Plus className="size-4" />
                    {addClusterText}
                  </Button>
                </div>
              ) : (
                <ul role="listbox" aria-label="Kubernetes" className="max-h-[400px] overflow-y-auto">
                  {clusters.map((c) => {
                    const current = mode === "k8s" && c.id === clusterId;
                    return (
                      <li key={c.id}>
                        <button
                          type="button"
                          role="option"
                          aria-selected={current}
                          className={cn("flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-accent", current && "bg-accent")}
                          onClick={() => void chooseCluster(c.id)}
                        >
                          <ShipWheel className="size-4 shrink-0" />
                          <span className="min-w-0 flex-1 leading-tight">
                            <span className="block truncate text-sm">{c.name}</span>
                            <span className="flex items-center gap-1 truncate text-[11px] opacity-60">
                              <span
                                data-testid="cluster-status-dot"
                                className={cn("size-2 shrink-0 rounded-full", c.status === "running" ? "bg-green-500" : "bg-gray-400")}
                              />
                              {`${c.clusterType} · ${c.status}`}
                            </span>
                          </span>
                          {current && <Check className="size-4" />}
                        </button>
                      </li>
                    );
                  })}
                </ul>
              )}
            </>
          )}
        </PopoverContent>
      </Popover>
      <HostDialog />
      <ConnectDialog />
      <ConnectionFailedDialog />
      <AutoReconnectWatcher />
    </>
  );
}
