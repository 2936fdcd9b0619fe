// What the container list takes from the upgrade feature: the Image column's badge, the
// row menu's update entries, the header's check button and the dialogs, mounted once.
import type { ContainerSummary } from "../../../commands/container";

/** The update badge after the image text of one row. */
export function UpgradeBadge(_props: { container: ContainerSummary }) {
  return null;
}

/** "Check for Update", "Upgrade" and "Rollback" entries of one row's menu (menu items of components/ui/menus). */
export function UpgradeRowMenuItems(_props: { container: ContainerSummary }) {
  return null;
}

/** The header button "Check for Updates" with its automatic check. */
export function CheckUpdatesButton() {
  return null;
}

/** The upgrade and rollback dialogs; mounted once on the container page. */
export function UpgradeDialogs() {
  return null;
}
