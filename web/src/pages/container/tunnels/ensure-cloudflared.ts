// Before a create: the tunnel client must be installed; the first time the user agrees to its download.
import { toast } from "sonner";
import type { TFunction } from "i18next";
import { getErrorMessage } from "../../../commands/errors";
import { tunnelCommands } from "../../../commands/tunnel";

/** True when tunnels can be created now; `setInstalling` shows the view's spinner while it downloads. */
export async function ensureCloudflared(t: TFunction, setInstalling: (busy: boolean) => void): Promise<boolean> {
  if (await tunnelCommands.checkCloudflaredInstalled()) return true;
  if (!window.confirm(t("tunnel.downloadRequired"))) return false;
  setInstalling(true);
  try {
    await tunnelCommands.installCloudflared(() => {});
    return true;
  } catch (e) {
    toast.error(getErrorMessage(e));
    return false;
  } finally {
    setInstalling(false);
  }
}
