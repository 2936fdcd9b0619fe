// The action menu at the end of each image row; it also runs an action the command palette
// handed over for this row's image.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { BarChart3, Download, EllipsisVertical, ExternalLink, Info, Loader2, Shield, Tag, Tags, Trash2, CloudUpload } from "lucide-react";
import { openUrl } from "../../api/opener";
import type { ImageSummary } from "../../commands/image";
import { Button } from "../../components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuSeparator, DropdownMenuTrigger } from "../../components/ui/menus";
import { ROUTES } from "../../lib/routes";
import { useAppStore } from "../../stores/app";
import { exportImage, inspectImage } from "./image-actions";
import { useImagePage } from "./image-page-context";
import { registryPageUrl } from "./image-rules";

export function ImageRowMenu({ image }: { image: ImageSummary }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const page = useImagePage();
  const busy = page.busy.has(image.Id);
  const url = registryPageUrl(image);
  const twoTags = (image.RepoTags ?? []).length === 2;
  const pending = useAppStore.use.pendingImageAction();

  const inspect = () => page.runBusy(image.Id, () => inspectImage(image, page.openDetails));

  useEffect(() => {
    if (!pending || pending.imageId !== image.Id) return;
    useAppStore.getState().setPendingImageAction(null);
    if (pending.action === "inspect") void inspect();
    else if (pending.action === "remove") page.openRemove(image);
  }, [pending, image.Id]); // eslint-disable-line react-hooks/exhaustive-deps

  return (
    <DropdownMenu modal={false}>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="icon" className="size-7" aria-label="open image actions menu" disabled={busy}>
          {busy ? <Loader2 className="animate-spin" aria-label="Loading..." /> : <EllipsisVertical />}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="min-w-44">
        <DropdownMenuItem disabled={busy || !url} onSelect={() => url && void openUrl(url)}>
          <ExternalLink />
          {t("images.menu.openInRegistry")}
        </DropdownMenuItem>
        <DropdownMenuItem disabled={busy} onSelect={() => void inspect()}>
          <Info />
          {t("images.menu.inspect")}
        </DropdownMenuItem>
        <DropdownMenuItem disabled={busy} onSelect={() => void page.runBusy(image.Id, () => exportImage(image, t))}>
          <Download />
          {t("images.menu.export")}
        </DropdownMenuItem>
        <DropdownMenuItem disabled={busy} onSelect={() => page.openPush(image)}>
          <CloudUpload />
          {t("push.menu")}
        </DropdownMenuItem>
        <DropdownMenuItem disabled={busy} onSelect={() => page.openScan(image)}>
          <Shield />
          {t("trivy.scan")}
        </DropdownMenuItem>
        <DropdownMenuItem disabled={busy} onSelect={() => navigate(`${ROUTES.imageSize}?id=${encodeURIComponent(image.Id)}`)}>
          <BarChart3 />
          {t("images.menu.analyzeSize")}
        </DropdownMenuItem>
        {twoTags && <DropdownMenuSeparator />}
        <DropdownMenuItem disabled={busy} onSelect={() => page.openTag(image)}>
          <Tag />
          {t("images.menu.tagImage")}
        </DropdownMenuItem>
        {twoTags && (
          <DropdownMenuItem disabled={busy} onSelect={() => page.openRemoveTag(image)}>
            <Tags />
            {t("images.menu.removeTag")}
          </DropdownMenuItem>
        )}
        {twoTags && <DropdownMenuSeparator />}
        <DropdownMenuItem disabled={busy} className="text-destructive focus:text-destructive" onSelect={() => page.openRemove(image)}>
          <Trash2 />
          {t("images.menu.remove")}
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
