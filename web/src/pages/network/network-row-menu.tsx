// The action menu at the end of each network row.
import { useTranslation } from "react-i18next";
import { EllipsisVertical, Info, Link, Trash2, Unlink } from "lucide-react";
import type { NetworkSummary } from "../../commands/network";
import { Button } from "../../components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuSeparator, DropdownMenuTrigger } from "../../components/ui/menus";
import { useNetworkPage } from "./network-page-context";
import { containerCount, UNDELETABLE_IN_MENU } from "./network-rules";

export function NetworkRowMenu({ network }: { network: NetworkSummary }) {
  const { t } = useTranslation();
  const page = useNetworkPage();
  const attached = containerCount(network) > 0;
  return (
    <DropdownMenu modal={false}>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="icon" className="size-7" aria-label="open network actions menu">
          <EllipsisVertical />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="min-w-48">
        <DropdownMenuItem onSelect={() => page.open("inspect", network)}>
          <Info />
          {t("nav.inspect")}
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => page.open("connect", network)}>
          <Link />
          {t("network.connect.title")}
        </DropdownMenuItem>
        {attached && (
          <DropdownMenuItem onSelect={() => page.open("disconnect", network)}>
            <Unlink />
            {t("network.disconnect.title")}
          </DropdownMenuItem>
        )}
        {!UNDELETABLE_IN_MENU.has(network.Name) && (
          <>
            <DropdownMenuSeparator />
            <DropdownMenuItem disabled={attached} className="text-destructive focus:text-destructive" onSelect={() => page.open("remove", network)}>
              <Trash2 />
              {t("common.delete")}
            </DropdownMenuItem>
          </>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
