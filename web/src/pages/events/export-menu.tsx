// Writes the stored history that the filter selects to a file the user chooses.
import { useTranslation } from "react-i18next";
import { Download } from "lucide-react";
import { toast } from "sonner";
import * as dialog from "../../api/dialog";
import { getErrorMessage } from "../../commands/errors";
import { eventStorageCommands, type EventExportFormat } from "../../commands/event-storage";
import { Button } from "../../components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../../components/ui/menus";
import { useAppStore } from "../../stores/app";
import { exportFileName, exportOptions } from "./event-view";

export function ExportMenu() {
  const { t } = useTranslation();

  async function exportAs(format: EventExportFormat) {
    const filter = useAppStore.getState().filter;
    let path: string | null;
    try {
      path = await dialog.save({
        defaultPath: exportFileName(new Date(), format),
        filters: [{ name: t(format === "json" ? "events.export.jsonFiles" : "events.export.csvFiles"), extensions: [format] }],
      });
    } catch (error) {
      console.error("Failed to export events", error);
      toast.error(t("events.export.failed"), { description: getErrorMessage(error) });
      return;
    }
    if (!path) return;
    const id = toast.loading(t("events.exporting"));
    try {
      await eventStorageCommands.exportEvents(path, format, exportOptions(filter));
      toast.success(t("events.export.success"), { id });
    } catch (error) {
      console.error("Failed to export events", error);
      toast.error(t("events.export.failed"), { id, description: getErrorMessage(error) });
    }
  }

  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="outline" size="sm">
          <Download /> {t("events.export.menu")}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        <DropdownMenuItem onSelect={() => void exportAs("json")}>{t("events.export.json")}</DropdownMenuItem>
        <DropdownMenuItem onSelect={() => void exportAs("csv")}>{t("events.export.csv")}</DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
