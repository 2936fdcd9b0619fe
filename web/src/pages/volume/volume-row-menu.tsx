// The action menu at the end of each volume row.
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { EllipsisVertical, FolderOpen, Info, Trash2 } from "lucide-react";
import type { VolumeSummary, VolumeUsage } from "../../commands/volume";
import { Button } from "../../components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuSeparator, DropdownMenuTrigger } from "../../components/ui/menus";
import { ROUTES } from "../../lib/routes";
import { useVolumePage } from "./volume-page-context";
import { inUse } from "./volume-rules";

export const browseRoute = (name: string) => `${ROUTES.volume}/${encodeURIComponent(name)}/browse`;

export function VolumeRowMenu({ volume, usage }: { volume: VolumeSummary; usage: VolumeUsage | undefined }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const page = useVolumePage();
  return (
    <DropdownMenu modal={false}>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="icon" className="size-7" aria-label="open volume actions menu">
          <EllipsisVertical />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="min-w-44">
        <DropdownMenuItem onSelect={() => volume.Name && navigate(browseRoute(volume.Name))}>
          <FolderOpen />
          {t("volume.browse")}
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => page.openInspect(volume)}>
          <Info />
          {t("nav.inspect")}
        </DropdownMenuItem>
        <DropdownMenuSeparator />
        <DropdownMenuItem disabled={inUse(usage)} className="text-destructive focus:text-destructive" onSelect={() => page.openRemove(volume)}>
          <Trash2 />
          {t("common.delete")}
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
