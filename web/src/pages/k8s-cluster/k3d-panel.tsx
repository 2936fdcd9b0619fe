// The k3d status beside the page title, with install, update, check, open and uninstall.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { CircleAlert, EllipsisVertical } from "lucide-react";
import { toast } from "sonner";
import { Channel } from "../../bridge";
import { k8sClusterCommands, type K3dInstallProgress } from "../../commands/k8s/cluster";
import { getErrorMessage } from "../../commands/errors";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuSeparator, DropdownMenuTrigger } from "../../components/ui/menus";
import { useAppStore } from "../../stores/app";
import { panelRow, progressBytes, type InstallState, type PanelAction } from "./cluster-texts";

export function K3dPanel() {
  const { t } = useTranslation("kubernetes");
  const status = useAppStore.use.k3dStatus();
  const update = useAppStore.use.k3dUpdateInfo();
  const checkK3dStatus = useAppStore.use.checkK3dStatus();
  const checkK3dUpdate = useAppStore.use.checkK3dUpdate();
  const [install, setInstall] = useState<InstallState>({ kind: "idle" });
  const [checking, setChecking] = useState(false);

  async function runInstall() {
    setInstall({ kind: "downloading", downloaded: 0, total: null });
    const channel = new Channel<K3dInstallProgress>((message) => {
      if (message.type === "downloading") setInstall({ kind: "downloading", downloaded: message.data.downloaded, total: message.data.total });
      else if (message.type === "installing") setInstall({ kind: "installing" });
      else if (message.type === "done") {
        setInstall({ kind: "done", version: message.data });
        void checkK3dStatus();
      } else setInstall({ kind: "error", message: message.data });
    });
    try {
      await k8sClusterCommands.installK3d(channel);
    } catch (error) {
      setInstall({ kind: "error", message: getErrorMessage(error) });
    }
  }

  async function act(action: PanelAction) {
    switch (action) {
      case "install":
      case "update":
        return runInstall();
      case "retry":
        setInstall({ kind: "idle" });
        return runInstall();
      case "checkUpdate": {
        setChecking(true);
        try {
          await checkK3dUpdate(true);
        } finally {
          setChecking(false);
        }
        if (!useAppStore.getState().k3dUpdateInfo?.hasUpdate) toast.success(t("cluster.upToDate"));
        return;
      }
      case "openDir":
        try {
          await k8sClusterCommands.openK3dDir();
        } catch (error) {
          toast.error(getErrorMessage(error));
        }
        return;
      case "uninstall":
        try {
          await k8sClusterCommands.uninstallK3d();
          await checkK3dStatus();
        } catch (error) {
          toast.error(getErrorMessage(error));
        }
        return;
    }
  }

  const row = panelRow(install, status, update);
  const label: Record<PanelAction, string> = {
    install: t("cluster.installK3d"),
    update: t("cluster.update"),
    retry: t("cluster.retry"),
    checkUpdate: checking ? t("cluster.checking") : t("cluster.checkUpdate"),
    openDir: t("cluster.openDir"),
    uninstall: t("cluster.uninstall"),
  };
  const actions = "actions" in row ? row.actions : [];

  return (
    <div className="flex items-center gap-2" data-testid="k3d-panel">
      {row.row === "installing" && <Badge variant="warning">{t("cluster.installing")}</Badge>}
      {row.row === "progress" && (
        <Badge variant="warning">
          {t("cluster.downloadProgress", { percent: row.percent, downloaded: progressBytes(row.downloaded), total: progressBytes(row.total) })}
        </Badge>
      )}
      {row.row === "progressNoTotal" && <Badge variant="warning">{t("cluster.downloadProgressNoTotal", { downloaded: progressBytes(row.downloaded) })}</Badge>}
      {row.row === "done" && <Badge variant="success">{t("cluster.installSuccess", { version: row.version })}</Badge>}
      {row.row === "error" && (
        <Badge variant="danger">
          <CircleAlert />
          {t("cluster.installFailed", { error: row.message })}
        </Badge>
      )}
      {row.row === "notInstalled" && (
        <Badge variant="warning">
          <CircleAlert />
          {t("cluster.k3dNotInstalled")}
        </Badge>
      )}
      {row.row === "installed" && (
        <>
          <Badge variant="secondary">
            {t("cluster.k3dVersion", { version: row.version })}
            {row.system && <span className="text-muted-foreground">({t("cluster.systemK3d")})</span>}
          </Badge>
          {row.latest && <Badge variant="warning">{t("cluster.updateAvailable", { version: row.latest })}</Badge>}
        </>
      )}
      {row.row === "tooOld" && (
        <Badge variant="warning">
          <CircleAlert />
          {t("cluster.k3dVersionTooOld", { version: row.version })}
        </Badge>
      )}
      {actions.length > 0 && (
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button variant="ghost" size="icon" className="size-7" aria-label={t("cluster.k3dActions")}>
              <EllipsisVertical className="size-4" />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="start">
            {actions.map((action, i) => (
              <div key={action}>
                {((action === "checkUpdate" && i > 0) || (action === "uninstall" && i > 0)) && <DropdownMenuSeparator />}
                <DropdownMenuItem
                  disabled={action === "checkUpdate" && checking}
                  className={action === "uninstall" ? "text-destructive" : undefined}
                  onSelect={() => void act(action)}
                >
                  {label[action]}
                </DropdownMenuItem>
              </div>
            ))}
          </DropdownMenuContent>
        </DropdownMenu>
      )}
    </div>
  );
}
