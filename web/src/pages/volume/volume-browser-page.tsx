// The volume browser ("/volume/:volumeName/browse"): the file browser on a helper container
// that mounts the volume at /data, removed again when the page is left.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate, useParams } from "react-router";
import { LoaderCircle } from "lucide-react";
import { FileBrowser } from "../../components/file-browser/file-browser";
import { PageContainer } from "../../components/page-container";
import { Button } from "../../components/ui/button";
import { ROUTES } from "../../lib/routes";
import { useVolumeBrowser } from "./use-volume-browser";
import { volumeFileSource } from "./volume-file-source";

function decoded(param: string | undefined): string {
  if (!param) return "";
  try {
    return decodeURIComponent(param);
  } catch {
    return param;
  }
}

export default function VolumeBrowserPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const volumeName = decoded(useParams().volumeName);
  const browser = useVolumeBrowser(volumeName);
  const source = useMemo(() => (browser.containerId ? volumeFileSource(browser.containerId) : null), [browser.containerId]);
  const back = () => navigate(ROUTES.volume);

  if (browser.isLoading) {
    const p = browser.pullProgress;
    return (
      <PageContainer className="items-center justify-center gap-3">
        <LoaderCircle className="size-8 animate-spin text-muted-foreground" aria-hidden />
        {browser.state === "checking" && <p>{t("volume.checkingImage")}</p>}
        {browser.state === "creating" && <p>{t("volume.creatingContainer")}</p>}
        {browser.state === "pulling" && (
          <div className="grid w-full max-w-md justify-items-center gap-2">
            <p>{t("volume.pullingImage")}</p>
            {p && (
              <p className="text-xs text-muted-foreground">
                {p.status}
                {p.progress ? ` ${p.progress}` : ""}
              </p>
            )}
            {p?.percentage !== undefined && (
              <div className="h-2 w-full overflow-hidden rounded bg-muted" role="progressbar" aria-valuenow={p.percentage} aria-valuemin={0} aria-valuemax={100}>
                <div className="h-full bg-primary transition-[width]" style={{ width: `${p.percentage}%` }} />
              </div>
            )}
          </div>
        )}
        <Button
          variant="outline"
          size="sm"
          onClick={() => {
            browser.cancel();
            back();
          }}
        >
          {t("common.cancel")}
        </Button>
      </PageContainer>
    );
  }

  if (browser.error || !source) {
    return (
      <PageContainer className="items-center justify-center gap-3">
        <p className="text-destructive">{browser.error || t("volume.browserError")}</p>
        <Button variant="outline" size="sm" onClick={back}>
          {t("common.back")}
        </Button>
      </PageContainer>
    );
  }

  return (
    <PageContainer>
      <div className="min-h-0 flex-1 overflow-hidden rounded-lg border">
        <FileBrowser
          dataSource={source}
          basePath={browser.basePath}
          title={`Volume: ${volumeName}`}
          onBack={back}
          basePathHint={t("volume.mountPointHint")}
        />
      </div>
    </PageContainer>
  );
}
