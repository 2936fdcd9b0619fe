import { useTranslation } from "react-i18next";
import { Copy } from "lucide-react";
import { toast } from "sonner";
import type { EngineEvent } from "../../commands/events";
import { CodeView } from "../../components/code/code-view";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { copyText } from "../../lib/clipboard";
import { displayForm } from "./event-view";

export function EventDetailDialog({ event, open, onOpenChange }: { event: EngineEvent | null; open: boolean; onOpenChange(open: boolean): void }) {
  const { t } = useTranslation();
  if (!event) return null;
  const json = JSON.stringify(displayForm(event), null, 2);
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[85vh] max-w-3xl">
        <DialogHeader>
          <DialogTitle>{t("events.detail.title")}</DialogTitle>
        </DialogHeader>
        <CodeView items={[{ language: "json", filename: "event.json", code: json, lineNumbers: false }]} value="event.json" className="max-h-[60vh] rounded-md border" />
        <div className="flex justify-end">
          <Button variant="outline" size="sm" onClick={() => copyText(json).then(() => toast.success(t("container.copiedToClipboard")), () => {})}>
            <Copy /> {t("events.detail.copy")}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
