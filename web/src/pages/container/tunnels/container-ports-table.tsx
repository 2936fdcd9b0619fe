// The ports section of the inspect page: every port record, and on a local engine a tunnel column
// with selection, a create button per port and a batch create for the selected rows.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Globe, LoaderCircle, X } from "lucide-react";
import { toast } from "sonner";
import type { ContainerPort } from "../../../commands/container";
import { StickyHeading } from "../../../components/sticky-heading";
import { Button } from "../../../components/ui/button";
import { Checkbox } from "../../../components/ui/inputs";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../../components/ui/table";
import { WithTooltip } from "../../../components/ui/tooltip";
import { copyText } from "../../../lib/clipboard";
import { useAppStore } from "../../../stores/app";
import type { TunnelEntry } from "../../../stores/app/tunnels";
import { useSettingsStore } from "../../../stores/settings-store";
import { ensureCloudflared } from "./ensure-cloudflared";
import { isLocalEngine, isTunnelablePort, itemOfPort, portRowKey, tunnelPortOf } from "./tunnel-rules";

const orDash = (v: string | number | undefined) => (v === undefined || v === "" ? "-" : String(v));

export function copyTunnelUrl(text: string, done: string) {
  void copyText(text).catch(() => {});
  toast.success(done);
}

export function ContainerPortsTable({ containerId, ports }: { containerId: string; ports: ContainerPort[] }) {
  const { t } = useTranslation();
  const local = useSettingsStore((s) => isLocalEngine(s));
  const items = useAppStore.use.tunnels();
  const createTunnels = useAppStore.use.createTunnels();
  const closeTunnel = useAppStore.use.closeTunnel();
  const [installing, setInstalling] = useState(false);
  const [selected, setSelected] = useState<Set<string>>(new Set());

  const offered = ports.filter((p) => isTunnelablePort(p) && !itemOfPort(items, containerId, p));
  const selectable = local && offered.length > 0;
  const chosen = offered.filter((p) => selected.has(portRowKey(p)));
  const allChosen = selectable && offered.every((p) => selected.has(portRowKey(p)));

  const create = async (chosenPorts: ContainerPort[]) => {
    if (!(await ensureCloudflared(t, setInstalling))) return;
    void createTunnels(containerId, chosenPorts.map(tunnelPortOf));
  };
  const batch = () => {
    if (!chosen.length) return;
    setSelected(new Set());
    void create(chosen);
  };

  return (
    <section className="relative">
      <StickyHeading>
        <span className="flex items-center gap-2">
          {t("containerInspect.sections.ports")}
          {local && selected.size > 0 && (
            <Button size="sm" variant="outline" className="h-6 px-2 text-xs" disabled={installing} onClick={batch}>
              {installing ? <LoaderCircle className="animate-spin" /> : <Globe />}
              {t("tunnel.batchCreate")} ({selected.size})
            </Button>
          )}
        </span>
      </StickyHeading>
      <div className="rounded-lg border">
        <Table className="table-fixed">
          <TableHeader>
            <TableRow className="hover:bg-transparent">
              {selectable && (
                <TableHead className="w-10">
                  <Checkbox
                    aria-label="select all"
                    checked={allChosen}
                    onCheckedChange={(on) => setSelected(on ? new Set(offered.map(portRowKey)) : new Set())}
                  />
                </TableHead>
              )}
              <TableHead>{t("containerInspect.ports.ip")}</TableHead>
              <TableHead>{t("containerInspect.ports.privatePort")}</TableHead>
              <TableHead>{t("containerInspect.ports.publicPort")}</TableHead>
              <TableHead>{t("containerInspect.ports.type")}</TableHead>
              {local && <TableHead className="w-1/3">{t("tunnel.tunnel")}</TableHead>}
            </TableRow>
          </TableHeader>
          <TableBody>
            {ports.map((p, i) => {
              const key = portRowKey(p);
              const item = itemOfPort(items, containerId, p);
              const tunnelable = isTunnelablePort(p);
              return (
                <TableRow key={`${key}-${i}`}>
                  {selectable && (
                    <TableCell>
                      {tunnelable && !item && (
                        <Checkbox
                          aria-label={`select ${key}`}
                          checked={selected.has(key)}
                          onCheckedChange={(on) =>
                            setSelected((s) => {
                              const next = new Set(s);
                              if (on) next.add(key);
                              else next.delete(key);
                              return next;
                            })
                          }
                        />
                      )}
                    </TableCell>
                  )}
                  <TableCell className="font-mono text-xs">{orDash(p.IP)}</TableCell>
                  <TableCell className="font-mono text-xs">{orDash(p.PrivatePort)}</TableCell>
                  <TableCell className="font-mono text-xs">{orDash(p.PublicPort)}</TableCell>
                  <TableCell className="font-mono text-xs">{orDash(p.Type)}</TableCell>
                  {local && (
                    <TableCell className="text-xs">
                      <TunnelCell
                        item={item}
                        tunnelable={tunnelable}
                        installing={installing}
                        onCreate={() => void create([p])}
                        onClose={(it) => void closeTunnel(it.containerId, it.hostIp, it.hostPort).catch(() => {})}
                      />
                    </TableCell>
                  )}
                </TableRow>
              );
            })}
          </TableBody>
        </Table>
      </div>
    </section>
  );
}

function TunnelCell({
  item,
  tunnelable,
  installing,
  onCreate,
  onClose,
}: {
  item?: TunnelEntry;
  tunnelable: boolean;
  installing: boolean;
  onCreate: () => void;
  onClose: (item: TunnelEntry) => void;
}) {
  const { t } = useTranslation();
  if (!item) {
    if (!tunnelable) return null;
    return (
      <WithTooltip label={t("tunnel.tooltipCreate")}>
        <Button size="icon" variant="ghost" className="size-6" aria-label={t("tunnel.createTunnel")} disabled={installing} onClick={onCreate}>
          {installing ? <LoaderCircle className="animate-spin" /> : <Globe />}
        </Button>
      </WithTooltip>
    );
  }
  const close = (
    <WithTooltip label={t("tunnel.closeTunnel")}>
      <Button size="icon" variant="ghost" className="size-6" aria-label={t("tunnel.closeTunnel")} onClick={() => onClose(item)}>
        <X />
      </Button>
    </WithTooltip>
  );
  if (item.status === "closing") return <LoaderCircle className="size-4 animate-spin" />;
  if (item.status === "starting")
    return (
      <span className="flex items-center gap-1">
        <LoaderCircle className="size-4 animate-spin" />
        {close}
      </span>
    );
  if (item.status === "error")
    return (
      <span className="flex items-center gap-1">
        <span className="max-w-[200px] truncate text-destructive" title={item.error}>
          {item.error}
        </span>
        {close}
      </span>
    );
  return (
    <span className="flex items-center gap-1">
      <button type="button" className="truncate text-primary underline-offset-2 hover:underline" title={item.url} onClick={() => copyTunnelUrl(item.url, t("tunnel.urlCopied"))}>
        {item.url}
      </button>
      {close}
    </span>
  );
}
