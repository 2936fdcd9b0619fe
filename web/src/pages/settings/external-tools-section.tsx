// The scanner the application installs: its status, install, update, removal, folder,
// and the database repository that scans use.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { CheckCircle2, Download, FolderOpen, Loader2, RefreshCw, Shield, Trash2 } from "lucide-react";
import { getErrorMessage } from "../../commands/errors";
import { trivyCommands, type TrivyDownloadProgress, type TrivyStatus } from "../../commands/trivy";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Input, Label } from "../../components/ui/inputs";
import { useSettingsStore } from "../../stores/settings-store";
import { SettingsCard, SettingsSection } from "./settings-layout";
import { installBarValue, installSizeText } from "./trivy-progress";

export function ExternalToolsSection() {
  const { t } = useTranslation();
  const dbRepository = useSettingsStore.use.trivyDbRepository();
  const setDbRepository = useSettingsStore.use.setTrivyDbRepository();
  const [status, setStatus] = useState<TrivyStatus | null>(null);
  const [loading, setLoading] = useState(true);
  const [installing, setInstalling] = useState(false);
  const [removing, setRemoving] = useState(false);
  const [progress, setProgress] = useState<TrivyDownloadProgress | null>(null);

  const refresh = useCallback(async () => {
    setLoading(true);
    try {
      setStatus(await trivyCommands.getTrivyStatus());
    } catch (error) {
      console.error("Failed to fetch trivy status:", error);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  const failed = (error: unknown) => toast.error(`${t("toast.failed")}: ${getErrorMessage(error)}`);

  const install = async (update: boolean) => {
    setInstalling(true);
    setProgress(null);
    try {
      await (update ? trivyCommands.updateTrivy(setProgress) : trivyCommands.installTrivy(setProgress));
      toast.success(t("trivy.trivyInstalled"));
      void refresh();
    } catch (error) {
      failed(error);
    } finally {
      setInstalling(false);
      setProgress(null);
    }
  };

  const remove = async () => {
    setRemoving(true);
    try {
      await trivyCommands.removeTrivy();
      toast.success(t("trivy.trivyRemove"));
      void refresh();
    } catch (error) {
      failed(error);
    } finally {
      setRemoving(false);
    }
  };

  const openDirectory = () => trivyCommands.openTrivyDir().catch(failed);

  const ready = !loading && status !== null;
  const size = progress ? installSizeText(progress) : null;
  return (
    <SettingsSection id="settings-external-tools" title={t("trivy.externalTools")}>
      <SettingsCard>
        <div className="flex items-center gap-2" data-testid="trivy-title">
          <Shield className="size-5 text-muted-foreground" />
          <span className="font-medium">Trivy</span>
          {loading ? (
            <Loader2 className="size-4 animate-spin" aria-label="Loading..." />
          ) : status?.installed ? (
            <Badge variant="success">
              <CheckCircle2 />
              {t("trivy.trivyInstalled")}
            </Badge>
          ) : (
            <Badge variant="outline">{t("trivy.trivyNotInstalled")}</Badge>
          )}
        </div>

        {ready && status.installed && (
          <div className="space-y-1 text-sm">
            {status.current_version !== null && (
              <div>
                {t("trivy.version")}: <span className="font-mono">{status.current_version}</span>
              </div>
            )}
            {status.latest_version !== null && (
              <div className="flex items-center gap-2">
                <span>
                  {t("trivy.latestVersion")}: <span className="font-mono">{status.latest_version}</span>
                </span>
                {status.has_update && <Badge variant="warning">{t("trivy.updateAvailable")}</Badge>}
              </div>
            )}
          </div>
        )}

        {ready && installing && progress && (
          <div className="space-y-1" data-testid="trivy-progress">
            <div className="flex justify-between text-sm">
              <span>{t("trivy.trivyDownloading")}</span>
              {size && <span className="font-mono text-muted-foreground">{size}</span>}
            </div>
            <div className="h-2 w-full overflow-hidden rounded bg-muted" role="progressbar" aria-valuenow={installBarValue(progress)} aria-valuemin={0} aria-valuemax={100}>
              <div className="h-full bg-primary transition-all" style={{ width: `${installBarValue(progress)}%` }} />
            </div>
          </div>
        )}

        {ready && (
          <div className="flex flex-wrap gap-2">
            {!status.installed ? (
              <Button disabled={installing} onClick={() => void install(false)}>
                {installing ? <Loader2 className="animate-spin" /> : <Download />}
                {installing ? t("trivy.trivyDownloading") : t("trivy.installTrivy")}
              </Button>
            ) : (
              <>
                <Button variant="outline" disabled={installing} onClick={() => void refresh()}>
                  <RefreshCw />
                  {t("trivy.checkUpdate")}
                </Button>
                {status.has_update && (
                  <Button disabled={installing} onClick={() => void install(true)}>
                    {installing ? <Loader2 className="animate-spin" /> : <Download />}
                    {t("trivy.trivyUpdate")}
                  </Button>
                )}
                <Button variant="outline" disabled={removing} onClick={() => void remove()}>
                  {removing ? <Loader2 className="animate-spin" /> : <Trash2 />}
                  {t("trivy.trivyRemove")}
                </Button>
                <Button variant="outline" onClick={() => void openDirectory()}>
                  <FolderOpen />
                  {t("trivy.openDirectory")}
                </Button>
              </>
            )}
          </div>
        )}

        <div className="grid gap-1.5">
          <Label htmlFor="trivy-db-repo">{t("trivy.dbRepository")}</Label>
          <Input
            id="trivy-db-repo"
            value={dbRepository}
            placeholder={t("trivy.dbRepositoryPlaceholder")}
            onChange={(e) => setDbRepository(e.target.value)}
          />
          <p className="text-sm text-muted-foreground">{t("trivy.dbRepositoryHint")}</p>
        </div>
      </SettingsCard>
    </SettingsSection>
  );
}
