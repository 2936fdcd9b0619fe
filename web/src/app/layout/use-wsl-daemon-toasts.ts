// Where the own engine is offered, what its monitor did reaches the user as a toast:
// a restart as a warning with its attempt, giving up as an error. Nothing else happens
// on these events: the connection is neither renewed nor moved to a new port here.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { onWslDaemonFailed, onWslDaemonRestarted } from "../../api/events";
import type { UnlistenFn } from "../../bridge";
import { wslCommands } from "../../commands/wsl";

export function useWslDaemonToasts(): void {
  const { t } = useTranslation();
  useEffect(() => {
    let stops: Promise<UnlistenFn | null>[] = [];
    let unmounted = false;
    void wslCommands.engineOffered().then(
      (offered) => {
        if (!offered || unmounted) return;
        stops = [
          onWslDaemonRestarted((count) => toast.warning(t("wslDaemon.restarted", { count }))),
          onWslDaemonFailed(() => toast.error(t("wslDaemon.failed"))),
        ].map((listening) => listening.catch(() => null));
      },
      () => {},
    );
    return () => {
      unmounted = true;
      for (const stop of stops) void stop.then((unlisten) => unlisten?.());
    };
  }, [t]);
}
