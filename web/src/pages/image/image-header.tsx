// The header of the Images page: title, batch mode, refresh, import, size analysis and prune.
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { BarChart3, KeyRound, ListChecks, Trash2, Upload } from "lucide-react";
import { RefreshButton } from "../../components/refresh-button";
import { Button } from "../../components/ui/button";
import { WithTooltip } from "../../components/ui/tooltip";
import { ROUTES } from "../../lib/routes";
import { useAppStore } from "../../stores/app";
import { importImage } from "./image-actions";
import { useImagePage } from "./image-page-context";
import { useImagePageStore } from "./image-page-store";

export function ImageHeader() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const batchMode = useImagePageStore.use.batchMode();
  const setBatchMode = useImagePageStore.use.setBatchMode();
  const { importing, setImporting, openPrune, openRegistries } = useImagePage();

  return (
    <div className="flex flex-wrap items-center justify-between gap-3 pb-3">
      <h1 className="text-xl font-semibold tracking-tight">{t("images.title")}</h1>
      <div className="flex flex-wrap items-center gap-2">
        <WithTooltip label={t("images.batchMode")}>
          <Button
            variant={batchMode ? "secondary" : "outline"}
            size="icon"
            className="size-8"
            aria-pressed={batchMode}
            aria-label={t("images.batchMode")}
            onClick={() => setBatchMode(!batchMode)}
          >
            <ListChecks />
          </Button>
        </WithTooltip>
        <RefreshButton onRefresh={() => useAppStore.getState().fetchImages()} loading={importing} />
        <Button variant="outline" size="sm" disabled={importing} onClick={() => void importImage(t, setImporting)}>
          <Upload />
          {t("images.import")}
        </Button>
        <Button variant="outline" size="sm" disabled={importing} onClick={() => navigate(ROUTES.imageSize)}>
          <BarChart3 />
          {t("images.analyzeSize")}
        </Button>
        <Button variant="outline" size="sm" onClick={openRegistries}>
          <KeyRound />
          {t("registries.button")}
        </Button>
        <Button variant="outline" size="sm" disabled={importing} onClick={openPrune}>
          <Trash2 />
          {t("images.prune")}
        </Button>
      </div>
    </div>
  );
}
