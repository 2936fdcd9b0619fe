// What the window says when the engine of a host cannot be reached, and the ways on.
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from "../../components/ui/dialog";
import { ROUTES } from "../../lib/routes";
import { useAppStore } from "../../stores/app";

export function ConnectionFailedDialog() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const open = useAppStore.use.isConnectionFailedDialogOpen();
  const error = useAppStore.use.connectionError();
  const onSwitchEngine = useAppStore.use.onSwitchEngine();
  const s = () => useAppStore.getState();
  const closeBoth = () => {
    s().closeConnectionFailedDialog();
    s().closeConnectDialog();
  };
  return (
    <Dialog open={open} onOpenChange={(next) => !next && s().closeConnectionFailedDialog()}>
      <DialogContent className="max-w-[425px]" data-testid="connection-failed-dialog" onInteractOutside={(e) => e.preventDefault()}>
        <DialogTitle>⚠️ {t("common.connectionError.title")}</DialogTitle>
        <DialogDescription>{error?.isWsl2 ? t("common.connectionError.wsl2Description") : t("common.connectionError.description")}</DialogDescription>
        {error?.message && <pre className="whitespace-pre-wrap break-all rounded-md bg-muted p-3 font-mono text-xs">{error.message}</pre>}
        <DialogFooter>
          <Button variant="outline" onClick={() => s().closeConnectionFailedDialog()}>
            {t("common.close")}
          </Button>
          {error?.isLocalhost && (
            <Button
              variant="outline"
              onClick={() => {
                closeBoth();
                void navigate(ROUTES.settings);
              }}
            >
              {t("common.connectionError.goToSettings")}
            </Button>
          )}
          {error?.isLocalhost && onSwitchEngine && (
            <Button
              variant="outline"
              onClick={() => {
                closeBoth();
                onSwitchEngine();
              }}
            >
              {t("common.connectionError.switchEngine")}
            </Button>
          )}
          <Button
            onClick={() => {
              const reconnect = s().triggerReconnect;
              s().closeConnectionFailedDialog();
              reconnect?.();
            }}
          >
            {t("common.connectionError.reconnect")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
