// The tunnels of one container, opened from the container list's row menu.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Globe, LoaderCircle, X } from "lucide-react";
import type { ContainerSummary } from "../../../commands/container";
import { Badge } from "../../../components/ui/badge";
import { Button } from "../../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../components/ui/dialog";
import { WithTooltip } from "../../../components/ui/tooltip";
import { cn } from "../../../lib/utils";
import { useAppStore } from "../../../stores/app";
import type { TunnelEntry } from "../../../stores/app/tunnels";
import { copyTunnelUrl } from "./container-ports-table";
import { ensureCloudflared } from "./ensure-cloudflared";
import { isTunnelablePort, itemOfPort, tunnelPortOf } from "./tunnel-rules";

export function TunnelsDialog({ open, container, onClose }: { open: boolean; container: ContainerSummary | null; onClose: () => void }) {
  const { t } = useTranslation();
  const all = useAppStore.use.tunnels();
  const createTunnels = useAppStore.use.createTunnels();
  const [installing, setInstalling] = useState(false);
  const id = container?.Id ?? "";
  const items = all.filter((x) => x.containerId === id);
  const tunnelable = (container?.Ports ?? []).filter(isTunnelablePort);
  const offered = tunnelable.filter((p) => !itemOfPort(all, id, p));
  const active = items.filter((x) => x.status === "active" && x.url);
  const name = container?.Names?.[0]?.replace(/^\//, "") || id.slice(0, 12);

  const create = async () => {
    if (!(await ensureCloudflared(t, setInstalling))) return;
    void createTunnels(id, offered.map(tunnelPortOf));
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Globe className="size-4" />
            {t("tunnel.tunnels")}
          </DialogTitle>
          <DialogDescription>{name}</DialogDescription>
        </DialogHeader>
        {items.length === 0 ? (
          <p className="text-sm text-muted-foreground">{t("tunnel.noActiveTunnels")}</p>
        ) : (
          <>
            <ul className="flex flex-col gap-2">
              {items.map((item) => (
                <TunnelDialogRow key={`${item.hostIp}:${item.hostPort}`} item={item} />
              ))}
            </ul>
            <p className="text-xs text-muted-foreground">{t("tunnel.httpOnlyNotice")}</p>
          </>
        )}
        <DialogFooter>
          {active.length > 1 && (
            <Button variant="outline" onClick={() => copyTunnelUrl(active.map((x) => x.url).join("\n"), t("tunnel.urlCopied"))}>
              {t("tunnel.copyUrl")}
            </Button>
          )}
          {offered.length > 0 && (
            <Button variant="outline" disabled={installing} onClick={() => void create()}>
              {installing ? <LoaderCircle className="animate-spin" /> : <Globe />}
              {t("tunnel.createTunnel")}
              {tunnelable.length > 1 && <Badge variant="secondary">{offered.length}</Badge>}
            </Button>
          )}
          <Button onClick={onClose}>{t("common.close")}</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function TunnelDialogRow({ item }: { item: TunnelEntry }) {
  const { t } = useTranslation();
  const closeTunnel = useAppStore.use.closeTunnel();
  return (
    <li className="flex items-start justify-between gap-2 rounded-md border p-2">
      <div className="min-w-0 text-sm">
        <div className="font-mono">
          {item.hostPort}:{item.containerPort}
        </div>
        {item.status === "starting" && (
          <div className="flex items-center gap-1 text-xs text-muted-foreground">
            <LoaderCircle className="size-3 animate-spin" />
            {t("tunnel.startingTunnel")}
          </div>
        )}
        {item.status === "closing" && <LoaderCircle className="size-3 animate-spin" />}
        {item.status === "active" && item.url && (
          <button type="button" className="truncate text-xs text-primary hover:underline" onClick={() => copyTunnelUrl(item.url, t("tunnel.urlCopied"))}>
            {item.url}
          </button>
        )}
        {item.status === "error" && <div className="break-words text-xs text-destructive">{item.error}</div>}
      </div>
      <WithTooltip label={t("tunnel.closeTunnel")}>
        <Button
          size="icon"
          variant="ghost"
          className={cn("size-6 shrink-0", item.status === "closing" && "invisible")}
          aria-label={t("tunnel.closeTunnel")}
          onClick={() => void closeTunnel(item.containerId, item.hostIp, item.hostPort).catch(() => {})}
        >
          <X />
        </Button>
      </WithTooltip>
    </li>
  );
}
