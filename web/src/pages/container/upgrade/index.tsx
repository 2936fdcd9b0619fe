// What the container list takes from the upgrade feature: the Image column's badge, the
// row menu's update entries, the header's check button and the dialogs, mounted once.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { ArrowUpCircle, Loader2, RefreshCw, Undo2 } from "lucide-react";
import { Badge } from "../../../components/ui/badge";
import { Button } from "../../../components/ui/button";
import { DropdownMenuItem } from "../../../components/ui/menus";
import { WithTooltip } from "../../../components/ui/tooltip";
import type { ContainerSummary } from "../../../commands/container";
import { useAppStore } from "../../../stores/app";
import { useSettingsStore } from "../../../stores/settings-store";
import { cn } from "../../../lib/utils";
import { useContainerPage } from "../list/container-page-context";
import { RollbackDialog } from "./rollback-dialog";
import { ContainerUpgradeDialog } from "./upgrade-dialog";

/** The update badge after the image text of one row. */
export function UpgradeBadge({ container }: { container: ContainerSummary }) {
  const { t } = useTranslation();
  const status = useAppStore((s) => s.upgradeStatus[container.Id]);
  const { openUpgrade } = useContainerPage();
  switch (status?.state) {
    case "checking":
      return <Loader2 className="size-3 animate-spin text-muted-foreground" aria-label={t("container.checkForUpdate")} />;
    case "up-to-date":
      return <Badge variant="success">{t("container.upgrade.upToDate")}</Badge>;
    case "upgradable":
      return (
        <Badge
          variant="warning"
          role="button"
          tabIndex={0}
          className="cursor-pointer"
          onClick={(e) => {
            e.stopPropagation();
            openUpgrade(container);
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter" || e.key === " ") {
              e.preventDefault();
              e.stopPropagation();
              openUpgrade(container);
            }
          }}
        >
          {t("container.upgrade.updateAvailable")}
        </Badge>
      );
    case "error":
      return (
        <WithTooltip label={status.message}>
          <Badge variant="danger">{t("container.upgrade.failed")}</Badge>
        </WithTooltip>
      );
    default:
      return null;
  }
}

/** "Check for Update", "Upgrade" and "Rollback" entries of one row's menu (menu items of components/ui/menus). */
export function UpgradeRowMenuItems({ container }: { container: ContainerSummary }) {
  const { t } = useTranslation();
  const status = useAppStore((s) => s.upgradeStatus[container.Id]);
  const backup = useAppStore((s) => s.upgradeBackups[container.Id]);
  const rollingBack = useAppStore((s) => !!s.rollingBack[container.Id]);
  const { openUpgrade, openRollback } = useContainerPage();

  const check = async () => {
    if (!container.Id || !container.Image || !container.ImageID) return;
    const store = useAppStore.getState();
    await store.checkContainerUpgrade(container.Id, container.Image, container.ImageID);
    const after = useAppStore.getState().upgradeStatus[container.Id];
    if (after?.state === "error") toast.error(after.message);
  };

  return (
    <>
      <DropdownMenuItem onSelect={() => void check()}>
        <RefreshCw />
        {t("container.checkForUpdate")}
      </DropdownMenuItem>
      {status?.state === "upgradable" && (
        <DropdownMenuItem onSelect={() => openUpgrade(container)}>
          <ArrowUpCircle />
          {t("container.upgrade.upgrade")}
        </DropdownMenuItem>
      )}
      {backup && (
        <DropdownMenuItem disabled={rollingBack} onSelect={() => openRollback(container)}>
          <Undo2 />
          {rollingBack ? t("container.upgrade.rollingBack") : t("container.upgrade.rollback")}
        </DropdownMenuItem>
      )}
    </>
  );
}

/** The header button "Check for Updates" with its automatic check. */
export function CheckUpdatesButton() {
  const { t } = useTranslation();
  const containers = useAppStore.use.containers();
  const hostId = useSettingsStore((s) => s.lastSelectedHostId) ?? "";
  const [busy, setBusy] = useState(false);

  // Once for each host and head of the list; the list's refresh forgets the key.
  const key = `${hostId}:${containers[0]?.Id ?? ""}`;
  const lastKey = useAppStore.use.upgradeAutoCheckKey();
  useEffect(() => {
    if (!containers.length || key === lastKey) return;
    const store = useAppStore.getState();
    store.setUpgradeAutoCheckKey(key);
    void store.autoCheckUpgrades();
  }, [containers, key, lastKey]);

  const checkAll = async () => {
    setBusy(true);
    try {
      await useAppStore.getState().checkAllUpgrades();
    } finally {
      setBusy(false);
    }
  };

  return (
    <Button type="button" variant="outline" size="sm" disabled={busy} onClick={checkAll}>
      <RefreshCw className={cn(busy && "animate-pulse")} />
      {t("container.checkForUpdates")}
    </Button>
  );
}

export interface UpgradeDialogsProps {
  upgrading: ContainerSummary | null;
  rollback: ContainerSummary | null;
  onCloseUpgrade(): void;
  onCloseRollback(): void;
}

/** The upgrade and rollback dialogs, for the container each is open for; mounted once with the page's dialogs. */
export function UpgradeDialogs({ upgrading, rollback, onCloseUpgrade, onCloseRollback }: UpgradeDialogsProps) {
  return (
    <>
      <ContainerUpgradeDialog key={upgrading?.Id ?? "none"} container={upgrading} onClose={onCloseUpgrade} />
      <RollbackDialog container={rollback} onClose={onCloseRollback} />
    </>
  );
}
